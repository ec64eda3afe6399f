#include "platform/machine/file_machine.h"

#include <memory>

namespace volsum::machine {

std::unique_ptr<FileMachine> FileMachine::load(const std::string& path, std::string& refusal) {
  MachineFileRead read = readMachineFile(path);
  if (!read.model) {
    refusal = read.refusal;
    return nullptr;
  }
  return std::unique_ptr<FileMachine>(new FileMachine(path, std::move(*read.model), read.stamp));
}

FileMachine::FileMachine(std::string path, MachineModel model, FileStamp stamp)
    : path_(std::move(path)), model_(std::move(model)), stamp_(stamp) {}

void FileMachine::refresh() {
  const FileStamp now = fileStampOf(path_);
  if (now == stamp_) return;
  MachineFileRead read = readMachineFile(path_);
  // Remember the version read whatever its fate, so that a refused one is reported only once;
  // a file that was still changing is read again at the next refresh.
  stamp_ = read.stamp.exists ? read.stamp : now;
  if (!read.model) {
    // The model stays as it was: the last good file's figures, drive for drive. Whoever shows
    // the model reports the refusal (the dialog may own the terminal stderr writes to).
    lastRefusal_ = read.refusal;
    ++refusals_;
    return;
  }
  lastRefusal_.clear();
  model_ = std::move(*read.model);
}

bool FileMachine::sourceChanged() { return fileStampOf(path_) != stamp_; }

const FileDrive* FileMachine::fileDrive(char letter) const {
  if (letter < 'C' || letter > 'Z') return nullptr;
  const auto& slot = model_.drives[static_cast<std::size_t>(letter - 'A')];
  return slot ? &*slot : nullptr;
}

std::vector<std::string> FileMachine::mapLines() const {
  return {"Machine file: " + model_.info.description};
}

const Drive* FileMachine::drive(char letter) const {
  const FileDrive* d = fileDrive(letter);
  return d ? &d->drive : nullptr;
}

AllocationAnswer FileMachine::allocation(char letter) {
  const FileDrive* d = fileDrive(letter);
  if (d == nullptr) return AllocationAnswer{Fault::noDrive(), Geometry{}};
  if (d->allocFault) return AllocationAnswer{d->allocFault, Geometry{}};
  return AllocationAnswer{Fault{}, d->geometry};
}

}  // namespace volsum::machine

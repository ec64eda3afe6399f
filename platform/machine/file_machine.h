#pragma once
// The machine model read from a machine file, re-read when the file changes.

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "platform/machine/machine.h"
#include "platform/machine/machine_file.h"

namespace volsum::machine {

/// A Machine over a machine file. Construct with load(); refresh() re-reads the file when its
/// stamp (size, times, inode) changed, keeping the last good model if the new one is refused.
class FileMachine final : public Machine {
 public:
  /// Reads path. On refusal returns nullptr and sets refusal to the one line to report.
  static std::unique_ptr<FileMachine> load(const std::string& path, std::string& refusal);

  void refresh() override;
  /// The file's stamp is not the one last read (a refused version counts as read).
  bool sourceChanged() override;
  const MachineInfo& info() const override { return model_.info; }
  const Drive* drive(char letter) const override;
  AllocationAnswer allocation(char letter) override;
  /// One line: "Machine file: " and the file's description.
  std::vector<std::string> mapLines() const override;
  /// Each version of the file counts once.
  int refusals() const override { return refusals_; }
  std::string lastRefusal() const override { return lastRefusal_; }

 private:
  FileMachine(std::string path, MachineModel model, FileStamp stamp);
  const FileDrive* fileDrive(char letter) const;

  std::string path_;
  MachineModel model_;
  FileStamp stamp_;  ///< the version last read, good or refused
  std::string lastRefusal_;
  int refusals_ = 0;
};

}  // namespace volsum::machine

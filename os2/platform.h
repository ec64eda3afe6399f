#pragma once
// What the PM program runs on, wired in one place: the device its window system opens, its
// resources, where its beeps go, what it shows beside the dialog after each survey, and the
// machine its calls answer from. The start builds the program's own (os2/program_start.cpp); a
// test builds its own (a memory device, a beep counter, a machine file of its own).

#include <functional>
#include <memory>

#include "os2/pm_program.h"
#include "platform/doscalls/doscalls.h"
#include "platform/pm/templates/dialog_template.h"
#include "platform/pm/window_system/device.h"

namespace volsum::machine {
class Machine;  // a pointer to it is all the program holds: the calls use it
}

namespace volsum::os2 {

/// Every process-wide hook the PM program is started with. A field left empty is the
/// stand-ins' own default.
struct Platform {
  /// Opens the device of each window system the program starts (nullptr from it: WinInitialize
  /// fails); empty: a silent memory device.
  std::function<std::unique_ptr<pm::Device>()> device;
  /// The program's dialogs and icon; nullptr: none, every dialog fails to load.
  const pm::ResourceSet* resources = nullptr;
  /// Where DosBeep's tones go; nullptr: BEL to the controlling terminal.
  doscalls::BeepSink beep = nullptr;
  /// Called after every survey (the desktop's drive map); nullptr: nothing.
  RefreshObserver afterRefresh = nullptr;
  /// The machine the calls answer from; nullptr: the process's (VOLSUM_MACHINE, else the
  /// host). It must outlive its use.
  machine::Machine* machine = nullptr;
};

/// Puts every hook of platform in place for the process, replacing the ones there.
void installPlatform(const Platform& platform);

/// A platform installed for the object's lifetime; the stand-ins' defaults again after it.
class ScopedPlatform {
 public:
  explicit ScopedPlatform(const Platform& platform) { installPlatform(platform); }
  ~ScopedPlatform() { installPlatform(Platform{}); }
  ScopedPlatform(const ScopedPlatform&) = delete;
  ScopedPlatform& operator=(const ScopedPlatform&) = delete;
};

/// A device factory that gives device to the first window system and none after it.
std::function<std::unique_ptr<pm::Device>()> deviceOnce(std::unique_ptr<pm::Device> device);

}  // namespace volsum::os2

#pragma once
// Test support: the PM program's main function run on a memory device over a machine file,
// with a script of keys and checks, as a person at the screen would use it.

#include <gtest/gtest.h>

#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "os2/platform.h"
#include "platform/pm/memory/memory_device.h"

namespace volsum::os2::testing {

/// Makes the process's machine file hold `path` (relative to the source tree); the next survey
/// reads it. The first call points VOLSUM_MACHINE at a scratch copy.
void useMachine(const std::string& path);
/// Appends text to the scratch machine file (a change the next Refresh sees).
void appendToMachine(const std::string& text);

/// A golden screen: compared with os2/testdata/<name>.txt; VOLSUM_UPDATE_GOLDEN=1 rewrites it.
void expectGolden(const std::string& name, const std::string& screen);

/// Where the dialog's lines over and under the list box leave its columns, on a screen of the
/// office machine (examples/office.toml) scrolled sideways or not: "" when the free-space
/// title ends over the free-space figures of C: and of the grand total, and the ruler has its
/// marks over the dashes of the list's first separator line.
std::string misplacedColumns(const std::string& screen);

/// Runs volsumMain on a cols x rows memory device.
class ProgramTest : public ::testing::Test {
 protected:
  /// The office machine at cols x 24: Ctrl+Right scrolls the list with its titles, ruler and
  /// total; Ctrl+Left and a Refresh bring back the first screen exactly. The scrolled screen
  /// is compared with the golden screen `golden`.
  void expectScrollingSideways(int cols, const std::string& golden);
  void SetUp() override;
  void TearDown() override;
  /// Prepares the device; queue keys and checks on `device` before run().
  void start(int cols = 132, int rows = 43);
  /// Runs the main function with these arguments (after the program name); returns its code.
  int run(std::vector<std::string> args = {});
  /// Queues terminal bytes.
  void keys(std::string_view bytes) { device->pushBytes(bytes); }
  /// Queues a check that runs when the script reaches it.
  void then(std::function<void()> step) { device->then(std::move(step)); }
  /// The screen now (inside a check).
  std::string screen() const { return device->text(); }
  /// The rows of the screen now that contain `needle`.
  int countRows(const std::string& needle) const;

  /// Beeps rung (DosBeep) since start().
  int beepsRung() const;

  volsum::pm::MemoryDevice* device = nullptr;

 private:
  /// The test's platform: its memory device, the program's resources, a beep counter.
  std::optional<ScopedPlatform> platform_;
};

}  // namespace volsum::os2::testing

#pragma once
// Test support: a window system on a memory device, dialog templates to build from, and a
// dialog procedure that records what reaches it.

#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

#include "platform/pm/memory/memory_device.h"
#include "platform/pm/window_system/pm.h"

namespace volsum::pm::testing {

/// What the recording procedure saw, as short texts ("INITDLG", "COMMAND 102", "HELP", ...).
extern std::vector<std::string> gLog;
/// A handler the recording procedure asks first; true means handled with `result`.
using Handler = std::function<bool(HWND, ULONG, MPARAM, MPARAM, MRESULT& result)>;
extern Handler gHandler;

/// Records WM_INITDLG, WM_COMMAND, WM_HELP, WM_CLOSE, WM_CONTROL and WM_DRAWITEM, asks
/// gHandler, and leaves the rest to WinDefDlgProc.
MRESULT EXPENTRY recordingProc(HWND hwnd, ULONG msg, MPARAM mp1, MPARAM mp2);

/// A push button control.
ControlTemplate pushButton(USHORT id, const char* text, SHORT x, SHORT y, ULONG extra = 0);
/// A static text line.
ControlTemplate textLine(USHORT id, const char* text, SHORT x, SHORT y, SHORT cx, ULONG extra = 0);
/// A dialog with a title bar, a system menu and a minimise button around `controls`.
DialogTemplate dialog(USHORT id, SHORT cx, SHORT cy, std::vector<ControlTemplate> controls,
                      ULONG frameFlags = FCF_TITLEBAR | FCF_SYSMENU | FCF_MINBUTTON);

/// Compares a screen text with platform/pm/window_system/testdata/<name>; VOLSUM_UPDATE_GOLDEN=1
/// rewrites it.
void compareGolden(const std::string& screen, const std::string& name);

/// The fixture: resources to fill before start(), a memory device, an anchor block.
class PmTest : public ::testing::Test {
 protected:
  void SetUp() override;
  void TearDown() override;
  /// Starts the window system on a cols x rows memory device.
  void start(int cols = 100, int rows = 30);
  /// Ends the window system that start() began (nothing if none), so that a test may start
  /// it again.
  void stop();
  /// Queues terminal bytes.
  void keys(std::string_view bytes) { device->pushBytes(bytes); }
  /// Queues a check to run when the script reaches it.
  void then(std::function<void()> step) { device->then(std::move(step)); }
  /// Runs dialog `id` modally with the recording procedure.
  ULONG run(USHORT id, HWND owner = HWND_DESKTOP);
  /// The screen row that contains `text` (-1 if none).
  int rowOf(const std::string& text) const;
  /// The screen column where `text` starts in row `row` (-1 if absent), counted in characters.
  int colOf(int row, const std::string& text) const;

  ResourceSet resources;
  MemoryDevice* device = nullptr;
  HAB hab = 0;
  HMQ hmq = 0;
};

}  // namespace volsum::pm::testing

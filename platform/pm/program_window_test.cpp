// What a desktop outside the window system is told of the program: its main window's title,
// as characters rather than the window's code-page bytes.
#include "platform/pm/program_window.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "platform/pm/memory_device.h"
#include "platform/pm/pm.h"
#include "platform/pm/test_dialogs.h"

namespace volsum::pm {
namespace {

class LookDevice : public MemoryDevice {
 public:
  using MemoryDevice::MemoryDevice;
  void setLook(const std::string& title, const IconImage*) override { titles.push_back(title); }
  std::vector<std::string> titles;
};

TEST(ProgramWindow, TheTitleReachesTheDesktopAsUtf8) {
  ResourceSet resources;
  resources.dialogs[1] = testing::dialog(1, 80, 40, {testing::pushButton(DID_OK, "~Ok", 2, 2)});
  setProgramResources(&resources);
  auto device = std::make_unique<LookDevice>(80, 25);
  LookDevice* look = device.get();
  setNextDevice(std::move(device));
  const HAB hab = WinInitialize(0);
  ASSERT_NE(hab, 0u);
  const HMQ hmq = WinCreateMsgQueue(hab, 0);
  const HWND dialog = WinLoadDlg(HWND_DESKTOP, HWND_DESKTOP, nullptr, NULLHANDLE, 1, nullptr);
  ASSERT_NE(dialog, 0u);
  WinSetWindowText(dialog,
                   "\x81"
                   "ber");  // "über" in code page 850
  SWCNTRL entry{};
  entry.hwnd = dialog;
  WinAddSwitchEntry(&entry);
  std::vector<std::string> seen;
  look->then([&] { seen = look->titles; });
  WinProcessDlg(dialog);  // the script ends: the dialog gives up
  WinDestroyWindow(dialog);
  WinDestroyMsgQueue(hmq);
  WinTerminate(hab);
  setProgramResources(nullptr);
  ASSERT_FALSE(seen.empty());
  EXPECT_EQ(seen.back(),
            "\xC3\xBC"
            "ber");
}

}  // namespace
}  // namespace volsum::pm

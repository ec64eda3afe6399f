// The PM program over a platform a test builds: its own device, machine, beep sink and
// observer, wired through one record and taken back when the record's scope ends.

#include "os2/platform.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "core/disk_survey.h"
#include "core/test_support.h"
#include "os2/pm_program.h"
#include "platform/machine/fake_machine.h"
#include "platform/pm/memory/memory_device.h"
#include "platform/pm/window_system/system.h"
#include "resources/program_resources.h"

namespace volsum::os2 {
namespace {

int gBeeps = 0;
void countBeep(ULONG, ULONG) { ++gBeeps; }

std::vector<std::string> gMapSeen;
void recordMap() { gMapSeen = doscalls::callsMachine().mapLines(); }

TEST(Platform, TheProgramRunsOnTheRecordATestBuilds) {
  machine::testing::FakeMachine model;
  machine::Drive& c = model.addLocal('C', {512, 8, 100000, 25000});
  c.fs = "HPFS";
  c.label = "FAKEDISK";
  model.lines = {"the test's own machine"};
  auto memory = std::make_unique<pm::MemoryDevice>(132, 43);
  pm::MemoryDevice* device = memory.get();
  gBeeps = 0;
  gMapSeen.clear();

  Platform platform;
  platform.device = deviceOnce(std::move(memory));
  platform.resources = &resources::volsumProgramResources();
  platform.beep = countBeep;
  platform.afterRefresh = recordMap;
  platform.machine = &model;
  {
    const ScopedPlatform installed(platform);
    device->pushBytes("\x1b");  // Esc beeps
    device->then([&] {
      EXPECT_NE(device->text().find("FAKEDISK"), std::string::npos) << device->text();
      EXPECT_EQ(gBeeps, 1);
    });
    device->pushBytes("\x1bq");  // Alt+Q: Quit
    volsum::testing::restoreStoredTexts();
    char name[] = "volsum";
    char* argv[] = {name, nullptr};
    EXPECT_EQ(volsumMain(1, argv), 0);
  }
  EXPECT_GE(model.refreshes, 1) << "the survey asked the record's machine";
  EXPECT_EQ(gMapSeen, model.lines) << "the observer ran after the survey";

  // Out of the scope the stand-ins' defaults are back: dialogs have no resources, and a window
  // system gets the silent 80 x 25 memory device.
  EXPECT_EQ(pm::programResources(), nullptr);
  const std::unique_ptr<pm::Device> next = pm::takeDevice();
  ASSERT_NE(next, nullptr);
  ASSERT_NE(next->cellScreen(), nullptr);
  EXPECT_EQ(next->cellScreen()->size().col, 80);
}

// Over another machine the window's title (the frame's text, the window manager's title) and
// the switch list's entry name it in place of the words after the program's name; over this
// host or a machine file the program's own title stays.
TEST(Platform, TheTitleNamesAnotherMachine) {
  struct Case {
    std::string machine;
    std::string title;    // the frame's text
    std::string switch_;  // the switch list's entry (thirty characters at most)
  } cases[] = {
      {"", "VOLSUM  - Disk free space", "VOLSUM  - Disk free space"},
      {"web1:9100", "VOLSUM  - web1:9100", "VOLSUM  - web1:9100"},
      {"storage-7.example.org:9100", "VOLSUM  - storage-7.example.org:9100",
       "VOLSUM  - storage-7.example.or"},
  };
  for (const Case& c : cases) {
    machine::testing::FakeMachine model;
    model.addLocal('C', {512, 8, 100000, 25000}).fs = "EXT4";
    model.machineName = c.machine;
    auto memory = std::make_unique<pm::MemoryDevice>(132, 43);
    pm::MemoryDevice* device = memory.get();
    Platform platform;
    platform.device = deviceOnce(std::move(memory));
    platform.resources = &resources::volsumProgramResources();
    platform.beep = countBeep;
    platform.machine = &model;
    std::string title, entry, screen;
    {
      const ScopedPlatform installed(platform);
      device->then([&] {
        char buffer[80] = {};
        WinQueryWindowText(theDiskSurvey->dialogWindow, sizeof buffer, buffer);
        title = buffer;
        entry = pm::currentSystem()->shell().switches().back().data.szSwtitle;
        screen = device->text();
      });
      device->pushBytes("\x1bq");  // Alt+Q: Quit
      volsum::testing::restoreStoredTexts();
      char name[] = "volsum";
      char* argv[] = {name, nullptr};
      EXPECT_EQ(volsumMain(1, argv), 0);
    }
    EXPECT_EQ(title, c.title) << c.machine;
    EXPECT_EQ(entry, c.switch_) << c.machine;
    EXPECT_NE(screen.find(c.title), std::string::npos) << screen;
  }
}

TEST(Platform, TheTitleKeepsTheProgramsNameBeforeTheMachine) {
  EXPECT_EQ(mainWindowTitle("VOLSUM16- Disk free space", "nas:9100"), "VOLSUM16- nas:9100");
  EXPECT_EQ(mainWindowTitle("VOLSUM16- Disk free space", ""), "VOLSUM16- Disk free space");
  EXPECT_EQ(mainWindowTitle("A title without a dash", "nas:9100"),
            "A title without a dash - nas:9100");
}

TEST(Platform, ADeviceOnceIsGivenOnce) {
  auto factory = deviceOnce(std::make_unique<pm::MemoryDevice>(80, 25));
  const auto copy = factory;  // copies share the one device
  EXPECT_NE(copy(), nullptr);
  EXPECT_EQ(factory(), nullptr);
}

}  // namespace
}  // namespace volsum::os2

#include "os2/program_test_support.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdlib>
#include <fstream>
#include <memory>
#include <sstream>

#include "core/test_support.h"
#include "os2/platform.h"
#include "os2/pm_program.h"
#include "platform/doscalls/doscalls.h"
#include "platform/pm/window_system/device.h"
#include "resources/program_resources.h"
#include "tests/support/golden.h"

namespace volsum::os2::testing {
namespace {

const std::string& scratchMachine() {
  static const std::string path = [] {
    char name[] = "/tmp/volsum-os2-pm-XXXXXX";
    const int fd = mkstemp(name);
    close(fd);
    setenv("VOLSUM_MACHINE", name, 1);
    return std::string(name);
  }();
  return path;
}

// Every change moves the file's time on, so that the machine re-reads it even within a second.
void touchMachine() {
  static long stamp = 1000;
  ++stamp;
  const timespec times[2] = {{stamp, 0}, {stamp, 0}};
  utimensat(AT_FDCWD, scratchMachine().c_str(), times, 0);
}

int gBeeps = 0;
void countBeep(ULONG, ULONG) { ++gBeeps; }

}  // namespace

void useMachine(const std::string& path) {
  std::ifstream in(std::string(VOLSUM_SOURCE_DIR) + "/" + path);
  ASSERT_TRUE(in.good()) << path;
  std::ofstream(scratchMachine(), std::ios::trunc) << in.rdbuf();
  touchMachine();
}

void appendToMachine(const std::string& text) {
  std::ofstream(scratchMachine(), std::ios::app) << text;
  touchMachine();
}

void expectGolden(const std::string& name, const std::string& screen) {
  volsum::testing::expectGolden("os2/testdata/" + name + ".txt", screen);
}

void ProgramTest::SetUp() { gBeeps = 0; }

void ProgramTest::TearDown() { platform_.reset(); }

void ProgramTest::start(int cols, int rows) {
  auto memory = std::make_unique<volsum::pm::MemoryDevice>(cols, rows);
  device = memory.get();
  Platform platform;
  platform.device = deviceOnce(std::move(memory));
  platform.resources = &volsum::resources::volsumProgramResources();
  platform.beep = countBeep;
  platform_.emplace(platform);
}

int ProgramTest::run(std::vector<std::string> args) {
  volsum::testing::restoreStoredTexts();  // as loaded: the main function decodes the table
  args.insert(args.begin(), "volsum");
  std::vector<char*> argv;
  for (std::string& a : args) argv.push_back(a.data());
  argv.push_back(nullptr);
  return volsumMain(static_cast<int>(args.size()), argv.data());
}

int ProgramTest::beepsRung() const { return gBeeps; }

int ProgramTest::countRows(const std::string& needle) const {
  std::istringstream in(screen());
  int count = 0;
  for (std::string line; std::getline(in, line);) {
    if (line.find(needle) != std::string::npos) ++count;
  }
  return count;
}

}  // namespace volsum::os2::testing

/*
 * Runs the main function in-process against a scratch machine file and a memory device, then
 * judges the text screens it leaves. A test picks the machine, calls start() to install the
 * platform, queues keys and checks on the device, and calls run(), which works through that
 * script. Screens come back as UTF-8 text; column checks decode them first. The scratch path and
 * the beep count are shared by the whole process, so one test's machine stays until another
 * replaces it.
 */
#include "os2/program_test_support.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdlib>
#include <fstream>
#include <memory>
#include <sstream>
#include <vector>

#include "core/test_support.h"
#include "os2/platform.h"
#include "os2/pm_program.h"
#include "platform/doscalls/doscalls.h"
#include "platform/pm/window_system/cell_grid.h"
#include "platform/pm/window_system/device.h"
#include "resources/program_resources.h"
#include "tests/support/golden.h"

namespace volsum::os2::testing {
namespace {

const std::string& scratchMachine() {
  static const std::string path = [] {
    char name[] = "/tmp/volsum-os2-pm-XXXXXX";
    // mkstemp fills in the X's of `name` in place, so the name is final only after this call.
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

// Decoded to code points so that an index is a screen column: a box-drawing bar is one element
// here but three bytes in UTF-8.
std::vector<std::u32string> screenRows(const std::string& screen) {
  std::vector<std::u32string> rows;
  std::istringstream in(screen);
  for (std::string line; std::getline(in, line);) rows.push_back(volsum::pm::decodeUtf8(line));
  return rows;
}

// The first row holding `needle` at or below `from`, and the column just after it there.
struct Found {
  std::size_t row = std::string::npos, end = std::string::npos;
};
Found findIn(const std::vector<std::u32string>& rows, const std::u32string& needle,
             std::size_t from = 0) {
  for (std::size_t r = from; r < rows.size(); ++r) {
    const std::size_t at = rows[r].find(needle);
    if (at != std::u32string::npos) return Found{r, at + needle.size()};
  }
  return Found{};
}

int gBeeps = 0;
void countBeep(ULONG, ULONG) { ++gBeeps; }

}  // namespace

void useMachine(const std::string& path) {
  std::ifstream in(std::string(VOLSUM_SOURCE_DIR) + "/" + path);
  // A failed assertion leaves this function before the scratch file is truncated; the calling test
  // itself runs on.
  ASSERT_TRUE(in.good()) << path;
  // The temporary stream closes at the end of this statement, so its last write cannot overwrite
  // the time set next.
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

std::string misplacedColumns(const std::string& screen) {
  const std::vector<std::u32string> rows = screenRows(screen);
  const Found title = findIn(rows, U"Free space");
  if (title.row == std::string::npos) return "no free-space title";
  // Searching starts at the title's row, so the same digits higher up the screen are not taken.
  const Found drive = findIn(rows, U"048,000", title.row);
  const Found total = findIn(rows, U"576,000", title.row);
  if (drive.row == std::string::npos || total.row == std::string::npos) return "no free figures";
  std::ostringstream faults;
  if (drive.end != title.end) {
    faults << "C:'s free space ends at column " << drive.end << ", its title at " << title.end
           << "; ";
  }
  if (total.end != title.end) {
    faults << "the total's free space ends at column " << total.end << ", its title at "
           << title.end << "; ";
  }
  // Under the titles: the ruler, the lines of C: and D:, then a separator line.
  const std::size_t separatorRow = title.row + 4;
  // This bound covers the ruler's row too, which lies three rows higher.
  if (separatorRow >= rows.size()) return "no separator line";
  const std::u32string& ruler = rows[title.row + 1];
  const std::u32string& separator = rows[separatorRow];
  const std::size_t left = separator.find(U'│') + 1;
  const std::size_t right = separator.rfind(U'│');  // the scroll bar is just before it
  // Stops short of the scroll bar: with bars at columns 0 and 79, columns 1 to 77 are compared.
  for (std::size_t col = left; col + 1 < right && col < ruler.size(); ++col) {
    // Only blank against non-blank counts, since the two lines may use different characters for
    // their marks.
    if ((ruler[col] == U' ') != (separator[col] == U' ')) {
      faults << "the ruler leaves the separator at column " << col << "; ";
      break;
    }
  }
  return faults.str();
}

void ProgramTest::expectScrollingSideways(int cols, const std::string& golden) {
  SCOPED_TRACE(std::to_string(cols) + " columns");
  useMachine("examples/office.toml");
  start(cols, 24);
  // The queued steps capture these by reference and fill them during run(), so they are compared
  // only after it returns.
  std::string first, scrolled, back, refreshed;
  then([&] { first = screen(); });
  keys("\x1b[1;5C");  // Ctrl+Right
  then([&] { scrolled = screen(); });
  keys("\x1b[1;5D");  // Ctrl+Left
  then([&] { back = screen(); });
  // Scrolls away again first, so that the Refresh has a sideways position to undo.
  keys("\x1b[1;5C\r");  // Ctrl+Right, then Enter: Refresh
  then([&] { refreshed = screen(); });
  keys("\x1bq");
  EXPECT_EQ(run(), 0);
  EXPECT_EQ(misplacedColumns(first), "") << first;
  EXPECT_NE(scrolled, first);
  EXPECT_EQ(findIn(screenRows(scrolled), U"Drive").row, std::string::npos)
      << "the titles did not move:\n"
      << scrolled;
  EXPECT_EQ(misplacedColumns(scrolled), "") << scrolled;
  EXPECT_EQ(back, first);
  EXPECT_EQ(refreshed, first);
  expectGolden(golden, scrolled);
}

void ProgramTest::SetUp() { gBeeps = 0; }

void ProgramTest::TearDown() { platform_.reset(); }

void ProgramTest::start(int cols, int rows) {
  auto memory = std::make_unique<volsum::pm::MemoryDevice>(cols, rows);
  // Taken before the move hands ownership over; the fixture needs it to queue input and read the
  // screen.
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
  // These point into the strings of `args`, which must not change from here on.
  for (std::string& a : args) argv.push_back(a.data());
  // Ends argv but is not counted: one argument gives argc 2 and three pointers.
  argv.push_back(nullptr);
  return volsumMain(static_cast<int>(args.size()), argv.data());
}

int ProgramTest::beepsRung() const { return gBeeps; }

// Counts rows, not occurrences: a row holding `needle` twice adds one.
int ProgramTest::countRows(const std::string& needle) const {
  std::istringstream in(screen());
  int count = 0;
  for (std::string line; std::getline(in, line);) {
    if (line.find(needle) != std::string::npos) ++count;
  }
  return count;
}

}  // namespace volsum::os2::testing

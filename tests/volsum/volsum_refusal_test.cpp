// A machine file that changes under the running dialog: a version that is refused at Refresh
// leaves the last good figures on the screen and says so on the desktop, its line reaches
// stderr only once the dialog has given the terminal back, and the next good version is drawn
// exactly as a fresh start draws it.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <functional>
#include <ostream>
#include <string>
#include <vector>

#include "tests/support/tmux_session.h"

namespace {

using volsum::testing::TmuxSession;

const std::string kSource = VOLSUM_SOURCE_DIR;
const std::string kOffice = kSource + "/examples/office.toml";
const std::string kServer = kSource + "/examples/big-server.toml";

struct Breakage {
  const char* name;
  std::function<void(const std::string& path)> apply;
  std::string refusal;  ///< after "machine file PATH"
};

const Breakage kBreakages[] = {
    {"UnknownKey",
     [](const std::string& path) {
       std::ofstream(path, std::ios::trunc) << "[machine]\nbogus = 1\n";
     },
     ":2: machine.bogus: unknown key"},
    {"Deleted", [](const std::string& path) { std::filesystem::remove(path); },
     ": No such file or directory"},
    {"ADirectory",
     [](const std::string& path) {
       std::filesystem::remove(path);
       std::filesystem::create_directory(path);
     },
     ": not a regular file"},
};

struct Case {
  const char* program;
  bool stderrIsTheTerminal;
  const Breakage* breakage;
};
void PrintTo(const Case& c, std::ostream* os) { *os << c.program << " " << c.breakage->name; }

std::vector<Case> cases() {
  std::vector<Case> all;
  for (const char* program : {VOLSUM_PATH, VOLSUM16_PATH}) {
    for (const Breakage& b : kBreakages) all.push_back({program, true, &b});
  }
  // stderr elsewhere than the dialog's terminal: the line is written at once.
  all.push_back({VOLSUM_PATH, false, &kBreakages[0]});
  return all;
}

void copyFile(const std::string& from, const std::string& to) {
  std::filesystem::remove_all(to);
  std::filesystem::copy_file(from, to);
}

// The rows from the dialog's top border down (the desktop's lines above it left out).
// The dialog is drawn in the box characters of a UTF-8 locale, which every start here names.
std::string dialogRows(const std::string& screen) {
  const std::size_t at = screen.find("\u250c");
  return at == std::string::npos ? screen : screen.substr(screen.rfind('\n', at) + 1);
}

class RefusedAtRefresh : public ::testing::TestWithParam<Case> {};

TEST_P(RefusedAtRefresh, KeepsTheLastGoodFiguresAndWritesNothingOverTheDialog) {
  VOLSUM_SKIP_WITHOUT_TMUX();
  const Case& c = GetParam();
  // A clean start over the file that comes last: the picture to end with.
  std::string clean;
  {
    TmuxSession s({.cols = 80, .rows = 24});
    ASSERT_TRUE(s.start({c.program},
                        {"VOLSUM_MACHINE=" + kServer, "TERM=xterm-256color", "LC_ALL=C.UTF-8"}))
        << s.error();
    ASSERT_TRUE(s.waitFor("backup:/export/nightly")) << s.capture();
    clean = s.capture();
    s.keys("M-q");
    ASSERT_EQ(s.exitStatus(), 0);
  }

  TmuxSession s({.cols = 80, .rows = 24});
  const std::string path = s.dir() + "/m.toml";
  copyFile(kOffice, path);
  const std::vector<std::string> env = {"VOLSUM_MACHINE=" + path, "TERM=xterm-256color",
                                        "LC_ALL=C.UTF-8"};
  // stderr on the pane's terminal, as where a person starts the program from a shell.
  ASSERT_TRUE(c.stderrIsTheTerminal ? s.start({"sh", "-c", "exec \"$0\" 2>&1", c.program}, env)
                                    : s.start({c.program}, env))
      << s.error();
  ASSERT_TRUE(s.waitFor("SERVER1")) << s.capture();
  const std::string good = s.capture();

  c.breakage->apply(path);
  s.keys("Enter");  // Refresh
  const std::string line = "machine file " + path + c.breakage->refusal;
  ASSERT_TRUE(s.waitFor("Refused at Refresh")) << s.capture();
  ASSERT_TRUE(s.waitFor(line)) << s.capture();
  const std::string refused = s.capture();
  // The office figures stand, and nothing but the desktop's lines changed.
  EXPECT_EQ(dialogRows(refused), dialogRows(good)) << refused;
  EXPECT_NE(refused.find("Local 2,264,113,152"), std::string::npos) << refused;
  if (!c.stderrIsTheTerminal) {
    EXPECT_EQ(s.errors(), line + "\n");
  }

  std::filesystem::remove_all(path);
  copyFile(kServer, path);
  s.keys("Enter");
  ASSERT_TRUE(s.waitFor("backup:/export/nightly")) << s.capture();
  ASSERT_TRUE(s.waitGone("Refused at Refresh")) << s.capture();
  EXPECT_EQ(s.capture(), clean);

  s.keys("M-q");
  EXPECT_EQ(s.exitStatus(), 0);
  EXPECT_EQ(s.settingsAfter(), s.settingsBefore());
  if (c.stderrIsTheTerminal) {
    // Once, after the dialog: the only text the program left on the terminal.
    const std::string after = s.capture();
    const std::size_t at = after.find(line);
    EXPECT_NE(at, std::string::npos) << after;
    EXPECT_EQ(after.find(line, at + 1), std::string::npos) << after;
    EXPECT_EQ(after.find("Disk free space"), std::string::npos) << after;
  } else {
    EXPECT_EQ(s.errors(), line + "\n");
  }
}

INSTANTIATE_TEST_SUITE_P(Table, RefusedAtRefresh, ::testing::ValuesIn(cases()),
                         [](const auto& param) {
                           const Case& c = param.param;
                           std::string name =
                               c.program == std::string(VOLSUM_PATH) ? "volsum" : "volsum16";
                           name += std::string("_") + c.breakage->name;
                           if (!c.stderrIsTheTerminal) name += "_StderrElsewhere";
                           return name;
                         });

}  // namespace

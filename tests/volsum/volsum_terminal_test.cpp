// volsum and volsum16 in a real terminal: the dialog by keys, as a person uses it, and the
// terminal given back as it was.
#include <gtest/gtest.h>
#include <signal.h>

#include <fstream>
#include <iterator>
#include <ostream>
#include <string>
#include <vector>

#include "tests/support/tmux_session.h"

namespace {

using volsum::testing::shellQuoted;
using volsum::testing::TmuxSession;

const std::string kSource = VOLSUM_SOURCE_DIR;
const std::string kOffice = "VOLSUM_MACHINE=" + kSource + "/examples/office.toml";

struct Program {
  const char* path;
  const char* title;
  bool gauge;
};
// Test names and messages show the program, not the structure's bytes.
void PrintTo(const Program& p, std::ostream* os) { *os << p.path; }
const Program kPrograms[] = {{VOLSUM_PATH, "VOLSUM  - Disk free space", true},
                             {VOLSUM16_PATH, "VOLSUM16- Disk free space", false}};

class PmProgram : public ::testing::TestWithParam<Program> {};

TEST_P(PmProgram, RefreshHelpEscAndQuitByKeysAt80x24) {
  VOLSUM_SKIP_WITHOUT_TMUX();
  const Program& p = GetParam();
  TmuxSession s({.cols = 80, .rows = 24});
  ASSERT_TRUE(s.start({p.path}, {kOffice, "TERM=xterm-256color"})) << s.error();
  ASSERT_TRUE(s.waitFor(p.title)) << s.capture();
  ASSERT_TRUE(s.waitFor("Refresh")) << s.capture();
  const std::string first = s.capture();
  // The whole dialog on an 80 x 24 screen: the listing, both totals, all three buttons.
  for (const char* shown : {"Help", "Quit", "Refresh", "C:", "L:", "Total", "Capacity"}) {
    EXPECT_NE(first.find(shown), std::string::npos) << shown << "\n" << first;
  }
  EXPECT_EQ(first.find("100") != std::string::npos, p.gauge) << first;  // the gauge's scale
  EXPECT_NE(first.find("F1 Help"), std::string::npos) << first;

  s.keys("Enter");  // Refresh, the default button: the same listing again
  EXPECT_TRUE(s.waitFor("L:")) << s.capture();
  s.keys("F1");
  EXPECT_TRUE(s.waitFor("dectected")) << s.capture();
  s.keys("Escape");
  EXPECT_TRUE(s.waitGone("dectected")) << s.capture();
  s.keys("Escape");  // the main dialog only beeps
  EXPECT_TRUE(s.waitFor(p.title)) << s.capture();
  s.keys("M-q");
  EXPECT_EQ(s.exitStatus(), 0);
  EXPECT_EQ(s.settingsAfter(), s.settingsBefore());
  EXPECT_EQ(s.errors(), "");
}

// Where on the screen a text ends: its row and the cell just after it, counted in characters;
// the first row holding it at or below `from`, none (-1) when no row does.
struct Place {
  int row = -1, end = -1;
};
Place placeOf(const std::string& screen, const std::string& text, int from = 0) {
  int row = 0;
  std::size_t start = 0;
  while (start <= screen.size()) {
    std::size_t stop = screen.find('\n', start);
    if (stop == std::string::npos) stop = screen.size();
    const std::string line = screen.substr(start, stop - start);
    const std::size_t at = line.find(text);
    if (row >= from && at != std::string::npos) {
      int cells = 0;  // characters before the end: UTF-8 lead bytes
      for (std::size_t k = 0; k < at + text.size(); ++k) {
        if ((static_cast<unsigned char>(line[k]) & 0xC0) != 0x80) ++cells;
      }
      return Place{row, cells};
    }
    start = stop + 1;
    ++row;
  }
  return Place{};
}

// On a terminal narrower than the listing, Ctrl+Right and Ctrl+Left scroll the list from
// anywhere in the dialog (the focus is on Refresh), and the column titles, the ruler and the
// total move with it: "Free space" stays over the free space of C: and of the total.
TEST_P(PmProgram, CtrlArrowsScrollTheListAndItsTitlesTogetherAt60And80Columns) {
  VOLSUM_SKIP_WITHOUT_TMUX();
  const Program& p = GetParam();
  for (const int cols : {60, 80}) {
    SCOPED_TRACE(std::to_string(cols) + " columns");
    TmuxSession s({.cols = cols, .rows = 24});
    ASSERT_TRUE(s.start({p.path}, {kOffice, "TERM=xterm-256color"})) << s.error();
    ASSERT_TRUE(s.waitFor("Refresh")) << s.capture();
    ASSERT_TRUE(s.waitFor("Ctrl+Left/Right Scroll")) << s.capture();
    const std::string first = s.capture();
    s.keys("C-Right");
    ASSERT_TRUE(s.waitGone("Drive ")) << s.capture();
    ASSERT_TRUE(TmuxSession::waitUntil([&] { return placeOf(s.capture(), "576,000").row >= 0; }))
        << s.capture();
    const std::string scrolled = s.capture();
    const Place title = placeOf(scrolled, "Free space");
    const Place drive = placeOf(scrolled, "048,000", title.row);  // C:
    const Place total = placeOf(scrolled, "576,000", title.row);
    ASSERT_GE(title.row, 0) << scrolled;
    EXPECT_LT(title.end, placeOf(first, "Free space").end) << scrolled;
    EXPECT_EQ(drive.end, title.end) << scrolled;
    EXPECT_EQ(total.end, title.end) << scrolled;
    s.keys("C-Left");
    ASSERT_TRUE(s.waitFor("Drive ")) << s.capture();
    EXPECT_TRUE(TmuxSession::waitUntil([&] { return s.capture() == first; })) << "first:\n"
                                                                              << first << "now:\n"
                                                                              << s.capture();
    s.keys("M-q");
    EXPECT_EQ(s.exitStatus(), 0);
    EXPECT_EQ(s.settingsAfter(), s.settingsBefore());
  }
}

TEST_P(PmProgram, ABadOptionPrintsTheUsageAndStillOpensTheDialog) {
  VOLSUM_SKIP_WITHOUT_TMUX();
  const Program& p = GetParam();
  TmuxSession s({.cols = 100, .rows = 30});
  ASSERT_TRUE(s.start({p.path, "/x"}, {kOffice, "TERM=xterm-256color"})) << s.error();
  ASSERT_TRUE(s.waitFor(p.title)) << s.capture();
  s.keys("M-q");
  EXPECT_EQ(s.exitStatus(), 0);
  // The usage lines stay on the terminal once the dialog has given it back.
  const std::string after = s.captureHistory(200);
  EXPECT_NE(after.find("/k"), std::string::npos) << after;
}

TEST_P(PmProgram, AltF4ClosesAndTheDesktopNamesTheMachine) {
  VOLSUM_SKIP_WITHOUT_TMUX();
  const Program& p = GetParam();
  TmuxSession s({.cols = 132, .rows = 43});
  ASSERT_TRUE(s.start({p.path}, {kOffice, "TERM=xterm-256color"})) << s.error();
  ASSERT_TRUE(s.waitFor(p.title)) << s.capture();
  EXPECT_NE(s.capture().find("An office desktop"), std::string::npos) << s.capture();
  s.keys("M-F4");
  EXPECT_EQ(s.exitStatus(), 0);
  EXPECT_EQ(s.settingsAfter(), s.settingsBefore());
}

// /T asks for the plain listing: typed at a terminal, it is printed there and no dialog
// opens; the usage lines say so. Asked for the dialog by name (VOLSUM_SYSTEM=os2), /T is an
// option the dialog does not know: the usage lines, and the dialog still opens.
TEST_P(PmProgram, SlashTAtATerminalPrintsThePlainListingInsteadOfTheDialog) {
  VOLSUM_SKIP_WITHOUT_TMUX();
  const Program& p = GetParam();
  {
    TmuxSession s({.cols = 100, .rows = 40});
    ASSERT_TRUE(s.start({p.path, "/T"}, {kOffice, "TERM=xterm-256color", "NO_COLOR"})) << s.error();
    EXPECT_EQ(s.exitStatus(), 0);
    const std::string shown = s.captureHistory(200);
    EXPECT_EQ(shown.find(p.title), std::string::npos) << shown;
    for (const char* line : {"C:", "L:", "Local", "Total"}) {
      EXPECT_NE(shown.find(line), std::string::npos) << line << "\n" << shown;
    }
    EXPECT_EQ(shown.find("Usage:"), std::string::npos) << shown;
    EXPECT_EQ(shown.find('\x1b'), std::string::npos) << shown;
    EXPECT_EQ(s.captureHistory(200, true).find("\x1b[3"), std::string::npos)
        << "a colour on screen";
    EXPECT_EQ(s.settingsAfter(), s.settingsBefore());
  }
  {
    TmuxSession s({.cols = 100, .rows = 30});
    ASSERT_TRUE(s.start({p.path, "/T"}, {kOffice, "TERM=xterm-256color", "VOLSUM_SYSTEM=os2"}))
        << s.error();
    ASSERT_TRUE(s.waitFor(p.title)) << s.capture();
    s.keys("M-q");
    EXPECT_EQ(s.exitStatus(), 0);
    const std::string after = s.captureHistory(200);
    EXPECT_NE(after.find("/T  print the listing as plain text on standard output"),
              std::string::npos)
        << after;
  }
}

/// The state of a process from /proc/PID/stat: 'T' stopped, 'S' sleeping, '?' gone.
char processState(pid_t pid) {
  std::ifstream stat("/proc/" + std::to_string(pid) + "/stat");
  std::string text((std::istreambuf_iterator<char>(stat)), std::istreambuf_iterator<char>());
  const std::size_t paren = text.rfind(')');
  return paren != std::string::npos && paren + 2 < text.size() ? text[paren + 2] : '?';
}

/// The first child of pid, or pid itself when it has none (a shell that ran its command in
/// its own place).
pid_t childOrSelf(pid_t pid) {
  const std::string p = std::to_string(pid);
  std::ifstream children("/proc/" + p + "/task/" + p + "/children");
  long first = 0;
  return children >> first && first > 0 ? static_cast<pid_t>(first) : pid;
}

/// The job an interactive bash started: sh, and the program it runs.
struct ShellJob {
  pid_t sh = 0;
  pid_t program = 0;
  bool stopped() const { return processState(sh) == 'T' && processState(program) == 'T'; }
  std::string states() const {
    return std::string("sh ") + processState(sh) + ", program " + processState(program);
  }
};

// An interactive bash on the pane runs `sh -c program` (the shell's settings saved first, the
// program's stderr to a file); the dialog is up. sh and program are the two stopped by Ctrl+Z.
void startUnderAShell(TmuxSession& s, const Program& p, ShellJob* job) {
  ASSERT_TRUE(
      s.startShell({"/bin/bash", "--norc", "--noprofile", "-i"}, {kOffice, "TERM=xterm-256color"}))
      << s.error();
  const std::string d = s.dir();
  s.typeLine("stty -g > " + shellQuoted(d + "/before") + "; sh -c " + shellQuoted(p.path) + " 2> " +
             shellQuoted(d + "/err"));
  ASSERT_TRUE(s.waitFor(p.title)) << s.capture();
  job->sh = s.shellChild();
  ASSERT_GT(job->sh, 0);
  job->program = childOrSelf(job->sh);
}

// Quit from the dialog: the shell has its terminal back with the settings it had before.
void quitAndCompareTheShellsSettings(TmuxSession& s, const Program& p) {
  s.keys("M-q");
  EXPECT_TRUE(s.waitGone(p.title)) << s.capture();
  const std::string d = s.dir();
  s.typeLine("stty -g > " + shellQuoted(d + "/after") + "; echo done > " + shellQuoted(d + "/rc"));
  EXPECT_EQ(s.waitForFile("rc"), "done\n");
  EXPECT_EQ(s.settingsAfter(), s.settingsBefore());
  EXPECT_FALSE(s.settingsBefore().empty());
  EXPECT_EQ(s.errors(), "");
}

// Started by a shell that an interactive bash runs (sh -c), the program is in the job's process
// group beside that sh: Ctrl+Z stops both at once, and bash takes the terminal back as soon as
// sh has stopped, perhaps before the program has given back the terminal's modes. Every fg
// must find it running and drawn again, and the terminal as it was at the end. Twenty rounds:
// the race was lost about one time in six.
TEST_P(PmProgram, CtrlZAndFgResumeEveryTimeUnderAShellThatStartedIt) {
  VOLSUM_SKIP_WITHOUT_TMUX();
  const Program& p = GetParam();
  TmuxSession s({.cols = 80, .rows = 24});
  ShellJob job;
  ASSERT_NO_FATAL_FAILURE(startUnderAShell(s, p, &job));
  constexpr int kRounds = 20;
  int resumed = 0;
  for (int round = 1; round <= kRounds; ++round) {
    SCOPED_TRACE("round " + std::to_string(round));
    s.keys("C-z");
    // Both stopped: what is typed now waits for bash (whose "Stopped" line may have gone to
    // the dialog's screen, when bash wrote it before the program had given the screen back).
    ASSERT_TRUE(TmuxSession::waitUntil([&] { return job.stopped(); })) << job.states() << "\n"
                                                                       << s.capture();
    s.typeLine("clear; fg");
    const bool running = TmuxSession::waitUntil(
        [&] {
          return processState(job.program) != 'T' && s.capture().find(p.title) != std::string::npos;
        },
        TmuxSession::Timeout(3000));
    if (!running) {
      ADD_FAILURE() << "still stopped (" << processState(job.program) << ") after fg\n"
                    << s.capture();
      kill(job.program, SIGCONT);  // let the rounds go on, to count them all
      ASSERT_TRUE(s.waitFor(p.title)) << s.capture();
      continue;
    }
    ++resumed;
  }
  EXPECT_EQ(resumed, kRounds);
  quitAndCompareTheShellsSettings(s, p);
}

// Continued in the background (bg) the program must not take the terminal from the shell: the
// job stops again on the terminal's modes, the shell keeps its settings and its prompt, and
// the next fg draws the dialog again.
TEST_P(PmProgram, BgLeavesTheTerminalToTheShellAndFgTakesItBack) {
  VOLSUM_SKIP_WITHOUT_TMUX();
  const Program& p = GetParam();
  TmuxSession s({.cols = 80, .rows = 24});
  ShellJob job;
  ASSERT_NO_FATAL_FAILURE(startUnderAShell(s, p, &job));
  const std::string d = s.dir();
  s.keys("C-z");
  ASSERT_TRUE(TmuxSession::waitUntil([&] { return job.stopped(); })) << job.states();
  s.typeLine("clear; bg");
  ASSERT_TRUE(s.waitFor("[1]+")) << s.capture();  // bash names the job it continued
  // Both stopped again, by the terminal's modes (bash tells at its next prompt).
  EXPECT_TRUE(TmuxSession::waitUntil([&] { return job.stopped(); })) << job.states();
  s.typeLine("stty -g > " + shellQuoted(d + "/background") + "; echo shell > " +
             shellQuoted(d + "/shell"));
  EXPECT_EQ(s.waitForFile("shell"), "shell\n") << s.capture();
  EXPECT_NE(s.capture().find("Stopped"), std::string::npos) << s.capture();
  EXPECT_EQ(s.file("background"), s.settingsBefore());
  EXPECT_EQ(s.capture().find(p.title), std::string::npos) << s.capture();
  s.typeLine("fg");
  EXPECT_TRUE(s.waitFor(p.title)) << s.capture();
  s.keys("Enter");  // Refresh: it takes keys again
  quitAndCompareTheShellsSettings(s, p);
}

INSTANTIATE_TEST_SUITE_P(Both, PmProgram, ::testing::ValuesIn(kPrograms), [](const auto& param) {
  return std::string(param.param.gauge ? "volsum" : "volsum16");
});

}  // namespace

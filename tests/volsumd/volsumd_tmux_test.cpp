// volsumd in a real terminal: tmux runs it, capture-pane shows where the colours went.
#include <gtest/gtest.h>

#include <chrono>
#include <sstream>
#include <string>
#include <vector>

#include "tests/support/tmux_session.h"

namespace {

using volsum::testing::TmuxSession;

const std::string kSource = VOLSUM_SOURCE_DIR;

// One private tmux server with one pane (100 x 30 unless asked) running sh.
class TmuxPane : public TmuxSession {
 public:
  explicit TmuxPane(volsum::testing::TmuxSize size = {.cols = 100, .rows = 30})
      : TmuxSession(size) {
    ok_ = startShell({"sh"}, {"PS1=$ ", "TERM=xterm-256color",
                              "VOLSUM_MACHINE=" + kSource + "/tests/machines/dos-office.toml"});
  }
  bool ok() const { return ok_; }

  // Types a command line and waits (at most 10 s) until marker shows in the pane.
  bool run(const std::string& line, const std::string& marker) {
    typeLine(line);
    return waitUntil([&] { return captureHistory().find(marker) != std::string::npos; },
                     std::chrono::seconds(10));
  }
  /// The screen with 200 lines of history.
  std::string captureHistory() const { return TmuxSession::captureHistory(200); }

 private:
  bool ok_ = false;
};

std::vector<std::string> lines(const std::string& text) {
  std::vector<std::string> out;
  std::stringstream s(text);
  for (std::string line; std::getline(s, line);) out.push_back(line);
  return out;
}

std::size_t indexWith(const std::vector<std::string>& all, const std::string& needle) {
  std::size_t k = 0;
  while (k < all.size() && all[k].find(needle) == std::string::npos) ++k;
  return k;
}

std::string lineWith(const std::string& text, const std::string& needle) {
  for (const std::string& l : lines(text)) {
    if (l.find(needle) != std::string::npos) return l;
  }
  return {};
}

TEST(VolsumdTerminal, ColoursWhereTheyBelongAndTheTerminalGivenBack) {
  VOLSUM_SKIP_WITHOUT_TMUX();
  TmuxPane pane;
  if (!pane.ok()) GTEST_SKIP() << "tmux cannot start a server here";
  ASSERT_TRUE(pane.run("clear; " + std::string(VOLSUMD_PATH) + "; echo DONE-$((40+2))", "DONE-42"));
  const std::string screen = pane.captureWithEscapes();
  const std::string yellow = "\033[93m";
  const std::string white = "\033[97m";
  // Header lines in 7 on 1.
  EXPECT_NE(screen.find("\033[37m\033[44m====="), std::string::npos) << screen;
  // The scale line from column 21 in 15 on 0.
  const std::string scale = lineWith(screen, "all sizes in bytes");
  EXPECT_EQ(scale.rfind(std::string(20, ' ') + white + "\033[40m", 0), 0u) << scale;
  // C: neither largest nor freest: the leading digits of both cells in white.
  const std::string c = lineWith(screen, "SYSTEM");
  EXPECT_NE(c.find(white + "  134," + "\033[37m" + "193,152"), std::string::npos) << c;
  // D: both largest and freest: its letter and both cells in yellow, no '>' marks.
  const std::string d = lineWith(screen, "PROJECTS");
  EXPECT_NE(d.find(yellow + "D:"), std::string::npos) << d;
  EXPECT_NE(d.find(yellow + "  983,040,000 "), std::string::npos) << d;
  EXPECT_NE(d.find(yellow + "  737,280,000 "), std::string::npos) << d;
  EXPECT_EQ(d.find('>'), std::string::npos);
  // The grand totals: words from position 40 in yellow.
  const std::string total = lineWith(screen, "Total");
  EXPECT_NE(total.find(yellow), std::string::npos) << total;
  // Afterwards the shell writes in the terminal's own colours, with line wrap on.
  const std::string done = lineWith(screen, "DONE-42");
  EXPECT_EQ(done.find("\033[4"), done.find("\033[49m")) << "no background left set: " << done;
  ASSERT_TRUE(pane.run("echo READY-$((1+2))", "READY-3"));
  const std::string ready = lineWith(pane.captureWithEscapes(), "READY-3");
  EXPECT_EQ(ready, "READY-3");
  EXPECT_EQ(pane.display("#{wrap_flag}"), "1");
}

TEST(VolsumdTerminal, StartedOnTheLastRowTheListingScrollsIntoTheScrollback) {
  VOLSUM_SKIP_WITHOUT_TMUX();
  TmuxPane pane;
  if (!pane.ok()) GTEST_SKIP() << "tmux cannot start a server here";
  ASSERT_TRUE(pane.run("clear; seq 101 160; " + std::string(VOLSUMD_PATH) + "; echo DONE-$((40+2))",
                       "DONE-42"));
  const std::vector<std::string> all = lines(pane.captureHistory());
  std::size_t k = 0;
  while (k < all.size() && all[k] != "160") ++k;
  ASSERT_LT(k + 8, all.size());
  // The listing follows the last line of seq without a gap or an overwritten line.
  EXPECT_NE(all[k + 1].find("all sizes in bytes"), std::string::npos) << all[k + 1];
  EXPECT_EQ(all[k + 2].rfind("=====", 0), 0u);
  EXPECT_EQ(all[k + 3].rfind("Drive", 0), 0u);
  EXPECT_NE(all[k + 5].find("SYSTEM"), std::string::npos);
  EXPECT_NE(all[k + 6].find("PROJECTS"), std::string::npos);
  EXPECT_EQ(all[k - 1], "159");
}

TEST(VolsumdTerminal, KeysTypedAheadReachTheNextProgram) {
  VOLSUM_SKIP_WITHOUT_TMUX();
  TmuxPane pane;
  if (!pane.ok()) GTEST_SKIP() << "tmux cannot start a server here";
  // The keys arrive while sleep runs, before volsumd starts: they are the shell read's. The
  // echoed command line must not hold "got[" itself, or the wait below ends on it.
  pane.typeLine("clear; sleep 1; " + std::string(VOLSUMD_PATH) + "; read x; echo \"go\"\"t[$x]\"");
  pane.typeLine("typed-ahead");
  ASSERT_TRUE(TmuxSession::waitUntil(
      [&] { return pane.captureHistory().find("got[") != std::string::npos; },
      std::chrono::seconds(10)))
      << "read still waits: the keys were eaten\n"
      << pane.captureHistory();
  EXPECT_NE(pane.captureHistory().find("got[typed-ahead]"), std::string::npos)
      << pane.captureHistory();
  // With input waiting the terminal was not asked: the listing went up from the bottom row
  // (and nothing of an answer was left for the shell to print).
  EXPECT_EQ(pane.captureHistory().find("^[["), std::string::npos) << pane.captureHistory();
  EXPECT_NE(pane.captureHistory().find("Total"), std::string::npos);
}

TEST(VolsumdTerminal, RedirectedOutputGetsThePlainListing) {
  VOLSUM_SKIP_WITHOUT_TMUX();
  TmuxPane pane;
  if (!pane.ok()) GTEST_SKIP() << "tmux cannot start a server here";
  const std::string file = pane.dir() + "/listing.txt";
  const std::string volsumd = VOLSUMD_PATH;
  ASSERT_TRUE(pane.run("clear; " + volsumd + " > " + file + "; echo \"status-$?\"; " + volsumd +
                           " /T > " + file + ".t; echo \"piped-$(" + volsumd +
                           " | grep -c PROJECTS)-$((1+1))\"",
                       "-2"));
  const std::string screen = pane.captureHistory();
  EXPECT_NE(screen.find("status-0"), std::string::npos) << screen;
  EXPECT_NE(screen.find("piped-1-2"), std::string::npos) << screen;
  EXPECT_EQ(screen.find("Total"), std::string::npos) << "nothing drawn on the terminal\n" << screen;
  const std::string written = pane.file("listing.txt");
  const std::string plain = pane.file("listing.txt.t");
  EXPECT_NE(written.find("PROJECTS"), std::string::npos) << written;
  EXPECT_EQ(written, plain) << "the same listing as /T";
  EXPECT_EQ(written.find('\033'), std::string::npos);
}

TEST(VolsumdTerminal, HighlightsEndAtTheRightEdgeOfANarrowTerminal) {
  VOLSUM_SKIP_WITHOUT_TMUX();
  TmuxPane pane({.cols = 30, .rows = 30});
  if (!pane.ok()) GTEST_SKIP() << "tmux cannot start a server here";
  ASSERT_TRUE(pane.run("clear; " + std::string(VOLSUMD_PATH) + "; echo DONE-$((40+2))", "DONE-42"));
  // The words of the grand line (from column 40) are not drawn into column 30.
  EXPECT_EQ(lineWith(pane.captureHistory(), "Total"), "Total 3,264,684,032  2,377,728")
      << pane.captureHistory();
}

TEST(VolsumdTerminal, TheGrandTotalWordsAreYellowToTheirEnd) {
  VOLSUM_SKIP_WITHOUT_TMUX();
  TmuxPane pane;
  if (!pane.ok()) GTEST_SKIP() << "tmux cannot start a server here";
  ASSERT_TRUE(pane.run("clear; " + std::string(VOLSUMD_PATH) + "; echo DONE-$((40+2))", "DONE-42"));
  const std::string total = lineWith(pane.captureWithEscapes(), "Total");
  const std::string yellow = "\033[93m";
  const std::size_t from = total.find(yellow);
  ASSERT_NE(from, std::string::npos) << total;
  const std::size_t words = total.find_first_not_of(' ', from + yellow.size());
  const std::string run = total.substr(words, total.find('\033', words) - words);
  EXPECT_EQ(run, "CDs and removables not counted") << "the whole phrase in yellow";
  EXPECT_EQ(lineWith(pane.captureHistory(), "Total").size(), 76u) << "up to column 76";
}

TEST(VolsumdTerminal, TheNextOutputFollowsRightBelowTheListing) {
  VOLSUM_SKIP_WITHOUT_TMUX();
  for (const std::string before : {"clear", "clear; seq 101 160"}) {
    TmuxPane pane;
    if (!pane.ok()) GTEST_SKIP() << "tmux cannot start a server here";
    ASSERT_TRUE(
        pane.run(before + "; " + std::string(VOLSUMD_PATH) + "; echo DONE-$((40+2))", "DONE-42"));
    const std::vector<std::string> all = lines(pane.captureHistory());
    const std::size_t closing = indexWith(all, "counted local drive");
    ASSERT_LT(closing + 1, all.size()) << before;
    EXPECT_EQ(all[closing + 1], "DONE-42") << before << "\n" << pane.captureHistory();
  }
}

}  // namespace

// volsumd in a real terminal: tmux runs it, capture-pane shows where the colours went.
#include <gtest/gtest.h>
#include <unistd.h>

#include <chrono>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "tests/support/tmux_session.h"

namespace {

using volsum::testing::TmuxSession;

const std::string kSource = VOLSUM_SOURCE_DIR;

// One private tmux server with one 100 x 30 pane running sh.
class TmuxPane {
 public:
  TmuxPane() : session_({.cols = 100, .rows = 30}) {
    ok_ = session_.startShell({"sh"},
                              {"PS1=$ ", "TERM=xterm-256color",
                               "VOLSUM_MACHINE=" + kSource + "/tests/machines/dos-office.toml"});
  }
  bool ok() const { return ok_; }

  // Types a command line and waits (at most 10 s) until marker shows in the pane.
  bool run(const std::string& line, const std::string& marker) {
    session_.typeLine(line);
    return TmuxSession::waitUntil(
        [&] { return session_.captureHistory(200).find(marker) != std::string::npos; },
        std::chrono::seconds(10));
  }
  std::string captureWithEscapes() const { return session_.captureWithEscapes(); }
  std::string captureHistory() const { return session_.captureHistory(200); }
  std::string display(const std::string& format) const { return session_.display(format); }

 private:
  TmuxSession session_;
  bool ok_ = false;
};

std::vector<std::string> lines(const std::string& text) {
  std::vector<std::string> out;
  std::stringstream s(text);
  for (std::string line; std::getline(s, line);) out.push_back(line);
  return out;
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

}  // namespace

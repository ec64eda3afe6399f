// The programs over a remote machine served by a small HTTP server of the test's own on
// 127.0.0.1: what they list, how they refuse bad answers at start (one line, status 2, within
// the deadline) and at Refresh (the last figures stay, the refusal shown on the desktop and
// written to stderr after the dialog), that a URL's userinfo is never shown, and that the HTTP
// helper ends with the program however that ends.

#include <dirent.h>
#include <fcntl.h>
#include <gtest/gtest.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <fstream>
#include <mutex>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "tests/support/command.h"
#include "tests/support/loopback.h"
#include "tests/support/tmux_session.h"

namespace {

using std::chrono::milliseconds;
using std::chrono::steady_clock;
using volsum::testing::CommandResult;
using volsum::testing::compressedText;
using volsum::testing::Compression;
using volsum::testing::nodeFileSystem;
using volsum::testing::runArgv;
using volsum::testing::TmuxSession;

using TestServer = volsum::testing::LoopbackServer;

// The last two values are size and available bytes. The sizes without the tmpfs give the total the
// listing test expects: 487,286,128 + 1,073,741,824 + 2,147,483,648 = 3,708,511,600.
const std::string kFirst =
    "# HELP node_filesystem_size_bytes Filesystem size in bytes.\n"
    "# TYPE node_filesystem_size_bytes gauge\n" +
    nodeFileSystem("/dev/sda2", "ext4", "/", "4.87286128e+08", "2.01326592e+08") +
    nodeFileSystem("/dev/sdb1", "xfs", "/srv/data", "1.073741824e+09", "9.58398464e+08") +
    nodeFileSystem("tmpfs", "tmpfs", "/run", "1.6777216e+07", "1.6777216e+07") +
    nodeFileSystem("nas:/export/home", "nfs4", "/home", "2.147483648e+09", "1.073741824e+09");
// The free bytes of "/" fall from 201,326,592 to 100,663,296, so the new figure on the screen
// proves that this answer was taken.
const std::string kSecond =
    nodeFileSystem("/dev/sda2", "ext4", "/", "4.87286128e+08", "1.00663296e+08") +
    nodeFileSystem("/dev/sdb1", "xfs", "/srv/data", "1.073741824e+09", "9.58398464e+08") +
    nodeFileSystem("nas:/export/home", "nfs4", "/home", "2.147483648e+09", "1.073741824e+09");

const std::string kHtmlPage = "<!DOCTYPE html>\n<html>Sign in</html>\n";
// Status 200 and a correct length (37), so the refusal has to come from the content. kHtmlPage
// must stay above, as constants of one file are initialized in order.
const std::string kHtml = "HTTP/1.1 200 OK\r\nContent-Type: text/html\r\nContent-Length: " +
                          std::to_string(kHtmlPage.size()) + "\r\nConnection: close\r\n\r\n" +
                          kHtmlPage;

/// kFirst gzip-compressed with the stream cut after its first lines (at a line end), sent whole
/// as far as HTTP can tell: the length it announces is the length it has.
std::string cutGzipAnswer() {
  const std::string cut = compressedText(kFirst, Compression::Gzip, kFirst.find("node_", 200));
  return "HTTP/1.1 200 OK\r\nContent-Type: text/plain; version=0.0.4\r\nContent-Encoding: "
         "gzip\r\nContent-Length: " +
         std::to_string(cut.size()) + "\r\nConnection: close\r\n\r\n" + cut;
}

/// The rows from the dialog's top border down (the desktop's lines above it left out).
std::string dialogRows(const std::string& screen) {
  // With the corner in the first row rfind gives npos, and npos + 1 is 0, the start of the text.
  const std::size_t at = screen.find("\u250c");
  return at == std::string::npos ? screen : screen.substr(screen.rfind('\n', at) + 1);
}

TEST(RemoteMachine, ConsoleListingAndDriveMap) {
  TestServer server;
  server.metrics(kFirst);
  server.start();
  const std::string url = "http://admin:s3cret@" + server.hostPort() + "/metrics";
  const CommandResult listing = runArgv({VOLSUMD_PATH, "/T"}, {"VOLSUM_MACHINE=" + url});
  ASSERT_EQ(listing.exitCode, 0) << listing.describe();
  // C: "/", D: /home, E: /srv/data; the tmpfs has no letter; the NFS export is a network
  // drive.
  for (const char* line :
       {"  C:    487,286,128    201,326,592  EXT4 ", "  E: >1,073,741,824  > 958,398,464  XFS ",
        "  D:  2,147,483,648  1,073,741,824  NETWORK  nas:/export/home",
        "Total 3,708,511,600  2,233,466,880 "}) {
    EXPECT_NE(listing.out.find(line), std::string::npos) << line << "\n" << listing.out;
  }
  const CommandResult map = runArgv({VOLSUM_DRIVEMAP}, {"VOLSUM_MACHINE=" + url});
  ASSERT_EQ(map.exitCode, 0) << map.describe();
  // Compared whole, so a row for the tmpfs would fail here. The letters do not follow the answer's
  // order: /home comes last in kFirst and gets D:.
  EXPECT_EQ(map.out, "Machine: " + server.hostPort() +
                         "\n"
                         "C:  /  EXT4  /dev/sda2  ready\n"
                         "D:  /home  NFS  nas:/export/home  ready\n"
                         "E:  /srv/data  XFS  /dev/sdb1  ready\n");
  for (const CommandResult* r : {&listing, &map}) {
    EXPECT_EQ(r->out.find("s3cret"), std::string::npos) << r->out;
    EXPECT_EQ(r->out.find("admin"), std::string::npos) << r->out;
  }
}

TEST(RemoteMachine, DriveMapListsTheMountsLeftOutAsForThisHost) {
  TestServer server;
  server.metrics(nodeFileSystem("/dev/sda2", "ext4", "/", "4.87286128e+08", "2.01326592e+08") +
                 nodeFileSystem("/dev/loop0", "squashfs", "/snap/core", "6.5536e+07", "0") +
                 nodeFileSystem("/srv/fat.img", "fuse.fusefat", "/mnt/fat", "8192", "4096") +
                 nodeFileSystem("tmpfs", "tmpfs", "/run", "1.6777216e+07", "1.6777216e+07"));
  server.start();
  const CommandResult map =
      runArgv({VOLSUM_DRIVEMAP}, {"VOLSUM_MACHINE=http://" + server.hostPort() + "/metrics"});
  ASSERT_EQ(map.exitCode, 0) << map.describe();
  EXPECT_EQ(map.out, "Machine: " + server.hostPort() +
                         "\n"
                         "C:  /  EXT4  /dev/sda2  ready\n"
                         "--  /mnt/fat  FUSEFAT  /srv/fat.img  left out: no device behind it\n"
                         "--  /snap/core  SQUASHFS  /dev/loop0  left out: an image file system\n");
}

TEST(RemoteMachine, BadAnswersAreRefusedAtStartInOneLineWithinTheDeadline) {
  struct Case {
    const char* name;
    std::string reply;  // "": the server never answers; "dead": nobody listens
    std::string reason;
  };
  const std::vector<Case> cases = {
      {"an HTML page", kHtml, "an HTML page, not metrics"},
      // The page is read in parts as it comes: its first byte that is not a blank may come in
      // any of them, and a NUL byte is a first byte like any other.
      {"an HTML page sent as text after many blank lines",
       "HTTP/1.1 200 OK\r\nContent-Type: text/plain\r\nConnection: close\r\n\r\n" +
           std::string(300000, '\n') + kHtmlPage,
       "an HTML page, not metrics"},
      {"a NUL byte before what looks like HTML",
       "HTTP/1.1 200 OK\r\nContent-Type: text/plain\r\nConnection: close\r\n\r\n" +
           std::string(1, '\0') + std::string(300000, ' ') + kHtmlPage,
       "line 1: a NUL byte (allowed only in label values, HELP texts and comments)"},
      {"a cut answer",
       "HTTP/1.1 200 OK\r\nContent-Type: text/plain\r\nContent-Length: 4000\r\n\r\n" + kFirst,
       "transfer closed with"},
      {"a cut answer without a length",
       "HTTP/1.1 200 OK\r\nContent-Type: text/plain\r\nConnection: close\r\n\r\n" +
           kFirst.substr(0, 300),
       "line 5: the last line has no line feed (a cut answer)"},
      {"not found", "HTTP/1.1 404 Not Found\r\nContent-Length: 0\r\n\r\n",
       "the server answered HTTP 404"},
      {"a cut gzip answer", cutGzipAnswer(),
       "the answer was cut short: its compressed data ends before its end"},
      {"silent", "", "no answer within 700 ms"},
      {"dead", "dead", "the connection was refused"},
  };
  for (const Case& c : cases) {
    TestServer server;
    if (c.reply == "dead") {
      server.stop();
    } else if (!c.reply.empty()) {
      server.reply(c.reply);
      server.start();
    }
    const std::string url = "http://u:s3cret@" + server.hostPort() + "/metrics";
    for (const char* program : {VOLSUMD_PATH, VOLSUM_PATH}) {
      const auto start = steady_clock::now();
      const CommandResult r =
          runArgv({program, "/T"}, {"VOLSUM_MACHINE=" + url, "VOLSUM_DEADLINE_MS=700", "DISPLAY"});
      const auto took = steady_clock::now() - start;
      const std::string programName = std::string(program).substr(std::string(program).rfind('/'));
      EXPECT_EQ(r.exitCode, 2) << c.name << programName << r.describe();
      EXPECT_EQ(r.out, "") << c.name;
      EXPECT_EQ(r.err.rfind("machine http://" + server.hostPort() + "/metrics: ", 0), 0u)
          << c.name << ": " << r.err;
      EXPECT_NE(r.err.find(c.reason), std::string::npos) << c.name << ": " << r.err;
      EXPECT_EQ(r.err.find('\n'), r.err.size() - 1) << c.name << ": " << r.err;
      EXPECT_EQ(r.err.find("s3cret"), std::string::npos) << r.err;
      EXPECT_LT(took, milliseconds(700 + 600)) << c.name << programName;
    }
    const CommandResult map =
        runArgv({VOLSUM_DRIVEMAP}, {"VOLSUM_MACHINE=" + url, "VOLSUM_DEADLINE_MS=700"});
    EXPECT_EQ(map.exitCode, 2) << c.name << map.describe();
    EXPECT_NE(map.err.find(c.reason), std::string::npos) << c.name << ": " << map.err;
  }
}

class RemoteDialog : public ::testing::TestWithParam<const char*> {};

TEST_P(RemoteDialog, NamesTheMachineAndKeepsTheLastFiguresWhenRefused) {
  VOLSUM_SKIP_WITHOUT_TMUX();
  const char* program = GetParam();
  TestServer server;
  server.metrics(kFirst);
  server.start();
  const std::string url = "http://admin:s3cret@" + server.hostPort() + "/metrics";
  TmuxSession s({.cols = 80, .rows = 24});
  // stderr on the pane's terminal, as where a person starts the program from a shell.
  ASSERT_TRUE(
      s.start({"sh", "-c", "exec \"$0\" 2>&1", program},
              {"VOLSUM_MACHINE=" + url, "TERM=xterm-256color", "LC_ALL=C.UTF-8", "DISPLAY"}))
      << s.error();
  ASSERT_TRUE(s.waitFor("Machine: " + server.hostPort())) << s.capture();
  ASSERT_TRUE(s.waitFor("nas:/export/home")) << s.capture();
  const std::string good = s.capture();
  EXPECT_NE(good.find("C:  /  EXT4  /dev/sda2  ready"), std::string::npos) << good;
  EXPECT_NE(good.find("201,326,592"), std::string::npos) << good;
  // The title names the machine as well (its user name and password never).
  EXPECT_NE(good.find("- " + server.hostPort()), std::string::npos) << good;

  const std::string head = "machine http://" + server.hostPort() + "/metrics: ";
  server.reply(kHtml);
  s.keys("Enter");  // Refresh
  ASSERT_TRUE(s.waitFor("Refused at Refresh")) << s.capture();
  ASSERT_TRUE(s.waitFor(head + "an HTML page, not metrics")) << s.capture();
  const std::string refused = s.capture();
  EXPECT_EQ(dialogRows(refused), dialogRows(good)) << refused;

  // A compressed answer cut short is refused as well, the figures kept.
  server.reply(cutGzipAnswer());
  s.keys("Enter");
  ASSERT_TRUE(s.waitFor(head + "the answer was cut short")) << s.capture();
  const std::string cut = s.capture();
  EXPECT_EQ(dialogRows(cut), dialogRows(good)) << cut;

  server.metrics(kSecond);
  s.keys("Enter");
  ASSERT_TRUE(s.waitGone("Refused at Refresh")) << s.capture();
  ASSERT_TRUE(s.waitFor("100,663,296")) << s.capture();

  server.stop();  // the machine goes away
  s.keys("Enter");
  ASSERT_TRUE(s.waitFor(head + "the connection was refused")) << s.capture();
  const std::string gone = s.capture();
  EXPECT_NE(gone.find("100,663,296"), std::string::npos) << gone;
  for (const std::string* screen : {&good, &refused, &cut, &gone}) {
    EXPECT_EQ(screen->find("s3cret"), std::string::npos) << *screen;
  }

  s.keys("M-q");
  EXPECT_EQ(s.exitStatus(), 0);
  EXPECT_EQ(s.settingsAfter(), s.settingsBefore());
  // The three refusals, once each, after the dialog: the only text left on the terminal.
  const std::string after = s.capture();
  for (const std::string reason :
       {"an HTML page, not metrics", "the answer was cut short", "the connection was refused"}) {
    const std::size_t at = after.find(head + reason);
    EXPECT_NE(at, std::string::npos) << reason << "\n" << after;
    EXPECT_EQ(after.find(head + reason, at + 1), std::string::npos) << reason << "\n" << after;
  }
  EXPECT_EQ(after.find("Disk free space"), std::string::npos) << after;
  EXPECT_EQ(after.find("s3cret"), std::string::npos) << after;
}

/// The pid of parent's child called name, waited for up to 5 s; -1 when none comes.
pid_t childCalled(pid_t parent, const std::string& name) {
  const auto due = steady_clock::now() + milliseconds(5000);
  do {
    DIR* proc = ::opendir("/proc");
    if (proc == nullptr) return -1;
    pid_t found = -1;
    while (const dirent* entry = ::readdir(proc)) {
      std::ifstream stat(std::string("/proc/") + entry->d_name + "/stat");
      std::string line;
      if (!std::getline(stat, line)) continue;
      // "pid (comm) state ppid ...": comm may hold blanks and parentheses, the last ')' ends it.
      const std::size_t open = line.find('(');
      const std::size_t close = line.rfind(')');
      if (open == std::string::npos || close == std::string::npos) continue;
      std::istringstream rest(line.substr(close + 2));
      char state = 0;
      pid_t ppid = 0;
      rest >> state >> ppid;
      if (ppid == parent && line.substr(open + 1, close - open - 1) == name) {
        found = static_cast<pid_t>(std::stol(line));
      }
    }
    ::closedir(proc);
    if (found > 0) return found;
    std::this_thread::sleep_for(milliseconds(20));
  } while (steady_clock::now() < due);
  return -1;
}

/// True when pid has ended within limit: gone, or a zombie its new parent has not reaped.
bool endsWithin(pid_t pid, milliseconds limit) {
  const auto due = steady_clock::now() + limit;
  do {
    std::ifstream stat("/proc/" + std::to_string(pid) + "/stat");
    std::string line;
    if (!std::getline(stat, line)) return true;
    const std::size_t close = line.rfind(')');
    if (close != std::string::npos && close + 2 < line.size() && line[close + 2] == 'Z') {
      return true;
    }
    std::this_thread::sleep_for(milliseconds(20));
  } while (steady_clock::now() < due);
  return false;
}

/// Starts argv with these environment changes, its output to /dev/null, and the signals the
/// test sends at their default action (a test runner may have started the tests with some
/// ignored).
pid_t startWithDefaultSignals(const std::vector<std::string>& argv,
                              const std::vector<std::string>& env) {
  std::vector<std::string> args = argv;
  std::vector<std::string> environment = volsum::testing::environmentWith(env);
  std::vector<char*> argp;
  for (std::string& a : args) argp.push_back(a.data());
  argp.push_back(nullptr);
  std::vector<char*> envp;
  for (std::string& e : environment) envp.push_back(e.data());
  envp.push_back(nullptr);
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_addopen(&actions, 0, "/dev/null", O_RDONLY, 0);
  posix_spawn_file_actions_addopen(&actions, 1, "/dev/null", O_WRONLY, 0);
  posix_spawn_file_actions_addopen(&actions, 2, "/dev/null", O_WRONLY, 0);
  posix_spawnattr_t attributes;
  posix_spawnattr_init(&attributes);
  sigset_t signals;
  sigemptyset(&signals);
  for (const int sig : {SIGTERM, SIGINT, SIGHUP}) sigaddset(&signals, sig);
  posix_spawnattr_setsigdefault(&attributes, &signals);
  sigemptyset(&signals);
  posix_spawnattr_setsigmask(&attributes, &signals);
  posix_spawnattr_setflags(&attributes, POSIX_SPAWN_SETSIGDEF | POSIX_SPAWN_SETSIGMASK);
  pid_t pid = -1;
  const int spawned =
      ::posix_spawn(&pid, args[0].c_str(), &actions, &attributes, argp.data(), envp.data());
  posix_spawn_file_actions_destroy(&actions);
  posix_spawnattr_destroy(&attributes);
  return spawned == 0 ? pid : -1;
}

// The dialog follows the host's mounts and a machine file by itself, but another machine is
// asked at Refresh only: while the dialog stands open its server hears nothing.
TEST_P(RemoteDialog, AsksTheServerAtRefreshOnly) {
  VOLSUM_SKIP_WITHOUT_TMUX();
  TestServer server;
  server.metrics(kFirst);
  server.start();
  TmuxSession s({.cols = 80, .rows = 24});
  ASSERT_TRUE(s.start({GetParam()}, {"VOLSUM_MACHINE=http://" + server.hostPort() + "/metrics",
                                     "TERM=xterm-256color", "LC_ALL=C.UTF-8", "DISPLAY"}))
      << s.error();
  ASSERT_TRUE(s.waitFor("nas:/export/home")) << s.capture();
  ASSERT_TRUE(s.waitFor("Refresh")) << s.capture();
  const int atStart = server.requests();
  EXPECT_EQ(atStart, 1);
  // Long enough for several of the dialog's looks at its machine.
  std::this_thread::sleep_for(milliseconds(1500));
  EXPECT_EQ(server.requests(), atStart);
  server.metrics(kSecond);
  s.keys("Enter");  // Refresh
  EXPECT_TRUE(s.waitFor("100,663,296")) << s.capture();
  EXPECT_EQ(server.requests(), atStart + 1);
  std::this_thread::sleep_for(milliseconds(1000));
  EXPECT_EQ(server.requests(), atStart + 1);
  s.keys("M-q");
  EXPECT_EQ(s.exitStatus(), 0);
}

TEST(RemoteMachine, TheHelperEndsWithTheProgram) {
  // A server that takes the connection and never answers, and a deadline of a minute: only
  // the program's end can end its helper sooner.
  volsum::testing::LoopbackListener silent;
  struct Case {
    std::vector<std::string> argv;
    int sig;
  };
  const Case cases[] = {
      {{VOLSUMD_PATH, "/T"}, SIGTERM}, {{VOLSUMD_PATH}, SIGINT},
      {{VOLSUM_DRIVEMAP}, SIGHUP},     {{VOLSUM_DRIVEMAP}, SIGTERM},
      {{VOLSUM_PATH, "/T"}, SIGTERM},  {{VOLSUM_PATH, "/T"}, SIGINT},
      {{VOLSUM16_PATH, "/T"}, SIGHUP}, {{VOLSUMD_PATH, "/T"}, SIGKILL},
  };
  for (const Case& c : cases) {
    const std::string name = c.argv[0].substr(c.argv[0].rfind('/') + 1) + " " +
                             (c.argv.size() > 1 ? c.argv[1] : "") + " " + strsignal(c.sig);
    const pid_t program = startWithDefaultSignals(
        c.argv, {"VOLSUM_MACHINE=" + silent.url(), "VOLSUM_DEADLINE_MS=60000", "DISPLAY"});
    ASSERT_GT(program, 0) << name;
    const pid_t helper = childCalled(program, "volsum-fetch");
    EXPECT_GT(helper, 0) << name << ": no helper started";
    ::kill(program, c.sig);
    int status = 0;
    ASSERT_EQ(::waitpid(program, &status, 0), program) << name;
    EXPECT_TRUE(WIFSIGNALED(status) && WTERMSIG(status) == c.sig) << name << ": " << status;
    if (helper > 0 && !endsWithin(helper, milliseconds(2000))) {
      ADD_FAILURE() << name << ": the helper runs on";
      ::kill(helper, SIGKILL);  // the program's child, still running: ended here
    }
  }
}

TEST_P(RemoteDialog, EndedByASignalDuringARefreshItsHelperEndsToo) {
  VOLSUM_SKIP_WITHOUT_TMUX();
  const char* program = GetParam();
  for (const int sig : {SIGTERM, SIGINT, SIGHUP}) {
    TestServer server;
    server.metrics(kFirst);
    server.start();
    TmuxSession s({.cols = 80, .rows = 24});
    ASSERT_TRUE(s.start({program}, {"VOLSUM_MACHINE=http://" + server.hostPort() + "/metrics",
                                    "VOLSUM_DEADLINE_MS=60000", "TERM=xterm-256color",
                                    "LC_ALL=C.UTF-8", "DISPLAY"}))
        << s.error();
    ASSERT_TRUE(s.waitFor("nas:/export/home")) << s.capture();
    server.silence(true);
    s.keys("Enter");  // Refresh: the helper waits for an answer that never comes
    const pid_t shown = s.pid();
    ASSERT_GT(shown, 0) << strsignal(sig);
    const pid_t helper = childCalled(shown, "volsum-fetch");
    ASSERT_GT(helper, 0) << strsignal(sig);
    ::kill(shown, sig);
    EXPECT_EQ(s.exitStatus(), 128 + sig) << strsignal(sig);
    EXPECT_EQ(s.settingsAfter(), s.settingsBefore()) << strsignal(sig);
    if (!endsWithin(helper, milliseconds(2000))) {
      ADD_FAILURE() << strsignal(sig) << ": the helper runs on";
      ::kill(helper, SIGKILL);  // the program's child, still running: ended here
    }
  }
}

INSTANTIATE_TEST_SUITE_P(Programs, RemoteDialog, ::testing::Values(VOLSUM_PATH, VOLSUM16_PATH),
                         [](const auto& param) {
                           // Compared as strings, not as pointers. The test name is spelled out
                           // because a path's slashes are not allowed in one.
                           return std::string(param.param) == VOLSUM_PATH ? "volsum" : "volsum16";
                         });

}  // namespace

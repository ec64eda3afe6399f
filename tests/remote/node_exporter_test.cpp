// Another machine's drives from a real node exporter. The exporter runs in a mount and PID
// namespace of its own (it reads the mounts of PID 1, which there is the inner half of this
// test), with loop volumes mounted only there, and listens on 127.0.0.1; the programs run
// outside that namespace, where those volumes do not exist, and list them from the metrics.

#include <arpa/inet.h>
#include <fcntl.h>
#include <gtest/gtest.h>
#include <netinet/in.h>
#include <signal.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <iterator>
#include <map>
#include <memory>
#include <optional>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "tests/remote/exporter_support.h"
#include "tests/support/command.h"
#include "tests/support/inner_half.h"
#include "tests/support/loopback.h"
#include "tests/support/scratch_mounts.h"

namespace {

using std::chrono::milliseconds;
using std::chrono::steady_clock;
using volsum::testing::CommandResult;
using volsum::testing::runArgv;

constexpr const char* kExporter = "/usr/bin/prometheus-node-exporter";
constexpr const char* kStateVariable = "VOLSUM_TEST_EXPORTER_STATE";
constexpr const char* kPortVariable = "VOLSUM_TEST_EXPORTER_PORT";

using volsum::testing::freeLoopbackPort;
using volsum::testing::loopbackPortAnswers;
using volsum::testing::notBelow;

std::string readFile(const std::string& path) { return volsum::testing::readWholeFile(path); }
int freePort() { return freeLoopbackPort(); }
bool portAnswers(int port) { return loopbackPortAnswers(port); }

/// Why this machine cannot run the test ("" when it can).
std::string exporterUnavailable() {
  return volsum::testing::exporterTestUnavailable(
      {std::string(kExporter) + " prometheus-node-exporter"});
}

/// The inner half, run under unshare as PID 1 of its namespaces, with its output in a file.
class InnerHalfProcess {
 public:
  InnerHalfProcess(const std::string& state, int port) {
    int input[2];
    if (::pipe2(input, O_CLOEXEC) != 0) return;
    input_ = input[1];
    process_ = std::make_unique<volsum::testing::Background>(
        std::vector<std::string>{"unshare", "-m", "-p", "-f", "--mount-proc", "--propagation",
                                 "private", "--kill-child", volsum::testing::selfPath(),
                                 "--gtest_filter=InnerNodeExporter.ServesItsVolumes"},
        std::vector<std::string>{"VOLSUM_TEST_INNER_HALF=1",
                                 std::string(kStateVariable) + "=" + state,
                                 std::string(kPortVariable) + "=" + std::to_string(port)},
        state + "/inner.log", input[0]);
    ::close(input[0]);
  }
  ~InnerHalfProcess() { finish(milliseconds(1)); }
  InnerHalfProcess(const InnerHalfProcess&) = delete;
  InnerHalfProcess& operator=(const InnerHalfProcess&) = delete;

  bool started() const { return process_ != nullptr && process_->started(); }
  /// True while it runs.
  bool running() { return process_ != nullptr && process_->running(); }
  /// Tells it to end (its standard input closes) and waits for it, killing it after limit
  /// (unshare; --kill-child takes the namespace's PID 1 with it). Its exit status, -1 when it
  /// had to be killed.
  int finish(milliseconds limit) {
    if (input_ >= 0) ::close(input_);
    input_ = -1;
    return process_ == nullptr ? -1 : process_->finish(limit, 0);
  }

 private:
  int input_ = -1;
  std::unique_ptr<volsum::testing::Background> process_;
};

/// A listing cell as the plain listing writes a byte count: 12,345,678.
std::string grouped(std::uint64_t n) {
  std::string digits = std::to_string(n);
  for (int i = static_cast<int>(digits.size()) - 3; i > 0; i -= 3) {
    digits.insert(static_cast<std::size_t>(i), ",");
  }
  return digits;
}

std::vector<std::string> wordsOf(const std::string& line) {
  std::istringstream in(line);
  std::vector<std::string> words;
  for (std::string w; in >> w;) {
    if (w != ">") words.push_back(w);
  }
  return words;
}

TEST(NodeExporterMachine, ListsTheVolumesOfAnotherNamespaceToTheByte) {
  if (const std::string why = exporterUnavailable(); !why.empty()) GTEST_SKIP() << why;
  char pattern[] = "/tmp/volsum-exporter-state-XXXXXX";
  ASSERT_NE(::mkdtemp(pattern), nullptr);
  const std::string state = pattern;
  struct RemoveState {
    std::string dir;
    ~RemoveState() {
      for (const char* name : {"/df", "/ready", "/inner.log"}) ::unlink((dir + name).c_str());
      ::rmdir(dir.c_str());
    }
  } removeState{state};
  const int port = freePort();
  ASSERT_NE(port, 0);
  const std::string url = "http://127.0.0.1:" + std::to_string(port) + "/metrics";
  const std::vector<std::string> env = {"VOLSUM_MACHINE=" + url, "VOLSUM_DEADLINE_MS=5000",
                                        "LC_ALL=C.UTF-8"};
  std::string log;
  std::string directory;  // the inner half's scratch directory
  {
    InnerHalfProcess inner(state, port);
    ASSERT_TRUE(inner.started());
    // The inner half writes "ready" once the exporter runs; then the port answers.
    const auto due = steady_clock::now() + milliseconds(60000);
    while (inner.running() && steady_clock::now() < due &&
           !(readFile(state + "/ready") == "ready\n" && portAnswers(port))) {
      std::this_thread::sleep_for(milliseconds(50));
    }
    ASSERT_TRUE(inner.running()) << readFile(state + "/inner.log");
    ASSERT_TRUE(portAnswers(port)) << readFile(state + "/inner.log");

    // What df -B1 said inside: "mountpoint size avail" a line, for the two volumes.
    std::map<std::string, std::pair<std::uint64_t, std::uint64_t>> df;
    std::istringstream in(readFile(state + "/df"));
    in >> directory;
    for (std::string mount; in >> mount;) in >> df[mount].first >> df[mount].second;
    ASSERT_EQ(df.size(), 2u) << readFile(state + "/df");
    // Those volumes do not exist in this namespace.
    for (const auto& [mount, sizes] : df) {
      struct stat st {};
      EXPECT_NE(::stat(mount.c_str(), &st) == 0 && S_ISDIR(st.st_mode) &&
                    runArgv({"mountpoint", "-q", mount}).ok(),
                true)
          << mount;
    }

    // drivemap names the machine and the mount points: the two volumes, the second mount of
    // the first left out (one letter a device), the tmpfs too.
    const CommandResult map = runArgv({VOLSUM_DRIVEMAP}, env);
    ASSERT_EQ(map.exitCode, 0) << map.describe();
    std::vector<std::string> lines;
    std::istringstream mapLines(map.out);
    for (std::string line; std::getline(mapLines, line);) lines.push_back(line);
    ASSERT_EQ(lines.size(), 3u) << map.out;
    EXPECT_EQ(lines[0], "Machine: 127.0.0.1:" + std::to_string(port));
    std::map<std::string, std::string> letterOf;  // mount point -> "C:"
    for (std::size_t i = 1; i < lines.size(); ++i) {
      const std::vector<std::string> words = wordsOf(lines[i]);
      ASSERT_EQ(words.size(), 5u) << lines[i];
      EXPECT_EQ(words[2], "EXT4") << lines[i];
      EXPECT_EQ(words[3].rfind("/dev/loop", 0), 0u) << lines[i];
      EXPECT_EQ(words[4], "ready") << lines[i];
      letterOf[words[1]] = words[0];
    }
    EXPECT_EQ(letterOf[directory + "/a"], "C:") << map.out;
    EXPECT_EQ(letterOf[directory + "/b"], "D:") << map.out;

    // The listing outside shows each volume with exactly df's bytes, and their sums.
    const CommandResult listing = runArgv({VOLSUMD_PATH, "/T"}, env);
    ASSERT_EQ(listing.exitCode, 0) << listing.describe();
    EXPECT_NE(listing.out.find("all sizes in bytes"), std::string::npos) << listing.out;
    std::uint64_t totalSize = 0;
    std::uint64_t totalAvail = 0;
    for (const auto& [mount, sizes] : df) {
      const std::string letter = letterOf[mount];
      const std::size_t at = listing.out.find("  " + letter + "  ");
      ASSERT_NE(at, std::string::npos) << letter << "\n" << listing.out;
      const std::vector<std::string> words =
          wordsOf(listing.out.substr(at, listing.out.find('\n', at) - at));
      ASSERT_GE(words.size(), 4u);
      EXPECT_EQ(words[1], grouped(sizes.first)) << mount << "\n" << listing.out;
      EXPECT_EQ(words[2], grouped(sizes.second)) << mount << "\n" << listing.out;
      EXPECT_EQ(words[3], "EXT4");
      totalSize += sizes.first;
      totalAvail += sizes.second;
    }
    const std::size_t total = listing.out.find("\nTotal ");
    ASSERT_NE(total, std::string::npos) << listing.out;
    const std::vector<std::string> sums =
        wordsOf(listing.out.substr(total + 1, listing.out.find('\n', total + 1) - total - 1));
    ASSERT_GE(sums.size(), 3u);
    EXPECT_EQ(sums[1], grouped(totalSize)) << listing.out;
    EXPECT_EQ(sums[2], grouped(totalAvail)) << listing.out;

    EXPECT_EQ(inner.finish(milliseconds(30000)), 0) << readFile(state + "/inner.log");
    log = readFile(state + "/inner.log");
  }
  // Nothing is left: the exporter has gone with its namespace, the loop devices with their
  // mounts, the images with the scratch directory.
  EXPECT_FALSE(portAnswers(port));
  struct stat st {};
  EXPECT_NE(::stat(directory.c_str(), &st), 0) << directory;
  const CommandResult loops = runArgv({"losetup", "-a"});
  EXPECT_EQ(loops.out.find(directory), std::string::npos) << loops.out;
  EXPECT_NE(log.find("[  PASSED  ] 1 test"), std::string::npos) << log;
}

TEST(NodeExporterMachine, NotBelowMatchesEverythingElse) {
  // The exclusion the exporter is given, checked with grep -P over a few paths.
  const std::string pattern = notBelow("/tmp/ab");
  for (const auto& [path, excluded] :
       std::vector<std::pair<std::string, bool>>{{"/", true},
                                                 {"/tmp", true},
                                                 {"/tmp/a", true},
                                                 {"/tmp/ab", true},
                                                 {"/tmp/abc/x", true},
                                                 {"/tmq/ab/x", true},
                                                 {"/tmp/ab/", false},
                                                 {"/tmp/ab/x", false},
                                                 {"/tmp/ab/x/y", false}}) {
    volsum::testing::Command grep{.argv = {"grep", "-qP", pattern}, .input = path + "\n"};
    EXPECT_EQ(volsum::testing::run(grep).exitCode == 0, excluded) << path << " " << pattern;
  }
}

/// The inner half: mounts the volumes, writes what df says, runs the exporter until its
/// standard input closes, then ends it and undoes the mounts.
class InnerNodeExporter : public volsum::testing::InnerHalf {};

TEST_F(InnerNodeExporter, ServesItsVolumes) {
  const char* state = std::getenv(kStateVariable);
  const char* port = std::getenv(kPortVariable);
  ASSERT_TRUE(state != nullptr && port != nullptr);
  volsum::testing::ScratchMounts scratch("volsum-exporter");
  const std::string dir = scratch.dir();
  ASSERT_FALSE(dir.empty());
  if (const std::string why = volsum::testing::loopDevicesUnusable(dir); !why.empty()) {
    GTEST_SKIP() << why;
  }
  std::string why;
  const std::string a = scratch.makeDir("a");
  const std::string b = scratch.makeDir("b");
  ASSERT_TRUE(scratch.mountExt4({.label = "ALPHA", .size = "24M"}, a, why)) << why;
  ASSERT_TRUE(scratch.mountExt4({.label = "BRAVO", .size = "40M"}, b, why)) << why;
  std::ofstream(b + "/filler") << std::string(3000000, 'x');
  // The first volume once more (a bind mount) and a memory file system: no letters.
  ASSERT_TRUE(scratch.mount({"--bind", a}, scratch.makeDir("c-bind"), why)) << why;
  ASSERT_TRUE(scratch.mount({"-t", "tmpfs", "tmpfs"}, scratch.makeDir("t"), why)) << why;
  ::sync();

  std::string df = dir + "\n";
  for (const std::string& mount : {a, b}) {
    const auto [size, avail] = volsum::testing::dfBytes(mount);
    df += mount + " " + std::to_string(size) + " " + std::to_string(avail) + "\n";
  }
  std::ofstream(std::string(state) + "/df") << df;

  const pid_t exporter = volsum::testing::startInBackground(
      {kExporter, std::string("--web.listen-address=127.0.0.1:") + port,
       "--collector.disable-defaults", "--collector.filesystem",
       "--collector.filesystem.mount-points-exclude=" + notBelow(dir)});
  ASSERT_GT(exporter, 0);
  std::ofstream(std::string(state) + "/ready") << "ready\n";
  // Until the outer half is done with it.
  char byte = 0;
  while (::read(0, &byte, 1) > 0) {
  }
  ::kill(exporter, SIGTERM);
  int status = 0;
  ::waitpid(exporter, &status, 0);
}

}  // namespace

// A fleet through a real metrics server: two real node exporters, each in a mount and PID
// namespace of its own with loop volumes mounted only there, scraped by a real server with a
// configuration, storage and port of this test, all on 127.0.0.1. The programs ask the server
// about each machine by name and list exactly what df shows inside that machine's namespace.

#include <arpa/inet.h>
#include <fcntl.h>
#include <gtest/gtest.h>
#include <netinet/in.h>
#include <signal.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <iterator>
#include <map>
#include <memory>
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

constexpr const char* kServer = "/usr/bin/prometheus";
constexpr const char* kExporter = "/usr/bin/prometheus-node-exporter";
constexpr const char* kStateVariable = "VOLSUM_TEST_FLEET_STATE";
constexpr const char* kPortVariable = "VOLSUM_TEST_FLEET_PORT";
constexpr const char* kSizesVariable = "VOLSUM_TEST_FLEET_SIZES";

using volsum::testing::freeLoopbackPort;
using volsum::testing::loopbackPortAnswers;
using volsum::testing::notBelow;

std::string readFile(const std::string& path) { return volsum::testing::readWholeFile(path); }
int freePort() { return freeLoopbackPort(); }
bool portAnswers(int port) { return loopbackPortAnswers(port); }

/// Why this machine cannot run the test ("" when it can).
std::string fleetUnavailable() {
  return volsum::testing::exporterTestUnavailable(
      {std::string(kServer) + " prometheus", std::string(kExporter) + " prometheus-node-exporter"});
}

using volsum::testing::Background;

/// One machine: the inner half under unshare as PID 1 of its namespaces, with volumes of
/// the given sizes and an exporter on port. It ends when its standard input closes.
class Machine {
 public:
  Machine(const std::string& state, int port, const std::string& sizes)
      : state_(state), port_(port) {
    ::mkdir(state.c_str(), 0700);
    int input[2] = {-1, -1};
    if (::pipe2(input, O_CLOEXEC) != 0) return;
    input_ = input[1];
    process_ = std::make_unique<Background>(
        std::vector<std::string>{"unshare", "-m", "-p", "-f", "--mount-proc", "--propagation",
                                 "private", "--kill-child", volsum::testing::selfPath(),
                                 "--gtest_filter=InnerFleetMachine.ServesItsVolumes"},
        std::vector<std::string>{"VOLSUM_TEST_INNER_HALF=1",
                                 std::string(kStateVariable) + "=" + state,
                                 std::string(kPortVariable) + "=" + std::to_string(port),
                                 std::string(kSizesVariable) + "=" + sizes},
        state + "/inner.log", input[0]);
    ::close(input[0]);
  }
  ~Machine() { stop(); }

  /// Until the exporter answers (60 s at most): true when it does.
  bool waitReady() {
    const auto due = steady_clock::now() + milliseconds(60000);
    while (process_->running() && steady_clock::now() < due) {
      if (readFile(state_ + "/ready") == "ready\n" && portAnswers(port_)) return true;
      std::this_thread::sleep_for(milliseconds(50));
    }
    return false;
  }
  /// Closes its input: the exporter ends, the volumes are unmounted. Its exit status.
  int stop() {
    if (input_ >= 0) ::close(input_);
    input_ = -1;
    if (!process_) return -1;
    const int status = process_->finish(milliseconds(30000), 0);
    process_.reset();
    return status;
  }
  std::string log() const { return readFile(state_ + "/inner.log"); }
  /// "mount size avail" lines as df -B1 gave them inside, and the scratch directory.
  std::map<std::string, std::pair<std::uint64_t, std::uint64_t>> df(std::string& directory) const {
    std::map<std::string, std::pair<std::uint64_t, std::uint64_t>> sizes;
    std::istringstream in(readFile(state_ + "/df"));
    in >> directory;
    for (std::string mount; in >> mount;) in >> sizes[mount].first >> sizes[mount].second;
    return sizes;
  }
  std::string hostPort() const { return "127.0.0.1:" + std::to_string(port_); }
  int port() const { return port_; }

 private:
  std::string state_;
  int port_;
  int input_ = -1;
  std::unique_ptr<Background> process_;
};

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

/// Runs check every 200 ms until it is true or limit has passed: true when it became so.
bool eventually(const std::function<bool()>& check, milliseconds limit) {
  const auto due = steady_clock::now() + limit;
  while (steady_clock::now() < due) {
    if (check()) return true;
    std::this_thread::sleep_for(milliseconds(200));
  }
  return check();
}

TEST(PrometheusFleet, ListsEachMachineOfARealServerToTheByte) {
  if (const std::string why = fleetUnavailable(); !why.empty()) GTEST_SKIP() << why;
  char pattern[] = "/tmp/volsum-fleet-XXXXXX";
  ASSERT_NE(::mkdtemp(pattern), nullptr);
  const std::string state = pattern;
  struct RemoveState {
    std::string dir;
    ~RemoveState() { std::filesystem::remove_all(dir); }
  } removeState{state};

  const int serverPort = freePort();
  const int portA = freePort();
  const int portB = freePort();
  ASSERT_TRUE(serverPort != 0 && portA != 0 && portB != 0);
  ASSERT_TRUE(serverPort != portA && serverPort != portB && portA != portB);
  std::string directoryA;
  std::string directoryB;
  std::string serverLog;
  {
    Machine a(state + "/a", portA, "24M,40M");
    Machine b(state + "/b", portB, "32M");
    ASSERT_TRUE(a.waitReady()) << a.log();
    ASSERT_TRUE(b.waitReady()) << b.log();

    std::ofstream(state + "/server.yml")
        << "global:\n  scrape_interval: 1s\n  scrape_timeout: 900ms\n"
        << "scrape_configs:\n  - job_name: node\n    static_configs:\n      - targets: ['"
        << a.hostPort() << "', '" << b.hostPort() << "']\n";
    Background server({kServer, "--config.file=" + state + "/server.yml",
                       "--storage.tsdb.path=" + state + "/data",
                       "--web.listen-address=127.0.0.1:" + std::to_string(serverPort)},
                      {}, state + "/server.log");
    const std::string base = "prometheus+http://127.0.0.1:" + std::to_string(serverPort) + "/";
    const auto env = [&](const std::string& url) {
      return std::vector<std::string>{"VOLSUM_MACHINE=" + url, "VOLSUM_DEADLINE_MS=5000",
                                      "LC_ALL=C.UTF-8"};
    };

    // drivemap lists both machines once the server has scraped them.
    CommandResult fleet;
    ASSERT_TRUE(eventually(
        [&] {
          fleet = runArgv({VOLSUM_DRIVEMAP}, env(base));
          return fleet.ok() && fleet.out.find(a.hostPort()) != std::string::npos &&
                 fleet.out.find(b.hostPort()) != std::string::npos;
        },
        milliseconds(60000)))
        << fleet.describe() << readFile(state + "/server.log");
    {
      std::istringstream lines(fleet.out);
      std::map<std::string, std::vector<std::string>> byMachine;
      for (std::string line; std::getline(lines, line);)
        byMachine[wordsOf(line)[0]] = wordsOf(line);
      ASSERT_EQ(byMachine.size(), 2u) << fleet.out;
      const std::vector<std::string> lineA = byMachine[a.hostPort()];
      const std::vector<std::string> lineB = byMachine[b.hostPort()];
      // instance, job, the file systems (the memory one too), the last scrape
      ASSERT_EQ(lineA.size(), 9u) << fleet.out;
      EXPECT_EQ(lineA[1], "node");
      EXPECT_EQ(lineA[2] + " " + lineA[3] + " " + lineA[4], "3 file systems") << fleet.out;
      EXPECT_EQ(lineA[5], "scraped") << fleet.out;
      ASSERT_GE(lineB.size(), 5u) << fleet.out;
      EXPECT_EQ(lineB[2] + " " + lineB[3] + " " + lineB[4], "2 file systems") << fleet.out;
    }

    for (Machine* machine : {&a, &b}) {
      std::string directory;
      const auto df = machine->df(directory);
      (machine == &a ? directoryA : directoryB) = directory;
      ASSERT_EQ(df.size(), machine == &a ? 2u : 1u) << directory;
      const std::string url = base + "?instance=" + machine->hostPort() + "&job=node";
      // Through the server as through the machine's own exporter: the same letters.
      const CommandResult map = runArgv({VOLSUM_DRIVEMAP}, env(url));
      ASSERT_EQ(map.exitCode, 0) << map.describe();
      const CommandResult direct =
          runArgv({VOLSUM_DRIVEMAP}, env("http://" + machine->hostPort() + "/metrics"));
      EXPECT_EQ(map.out, direct.out) << direct.describe();
      EXPECT_EQ(map.out.rfind("Machine: " + machine->hostPort() + "\n", 0), 0u) << map.out;

      // volsumd shows each volume with exactly the bytes df showed inside.
      const CommandResult listing = runArgv({VOLSUMD_PATH, "/T"}, env(url));
      ASSERT_EQ(listing.exitCode, 0) << listing.describe();
      std::istringstream mapLines(map.out);
      std::map<std::string, std::string> letterOf;
      for (std::string line; std::getline(mapLines, line);) {
        const std::vector<std::string> words = wordsOf(line);
        if (words.size() >= 2 && words[0].size() == 2 && words[0][1] == ':') {
          letterOf[words[1]] = words[0];
        }
      }
      for (const auto& [mount, sizes] : df) {
        const std::string letter = letterOf[mount];
        ASSERT_FALSE(letter.empty()) << mount << "\n" << map.out;
        const std::size_t at = listing.out.find("  " + letter + "  ");
        ASSERT_NE(at, std::string::npos) << letter << "\n" << listing.out;
        const std::vector<std::string> words =
            wordsOf(listing.out.substr(at, listing.out.find('\n', at) - at));
        ASSERT_GE(words.size(), 4u);
        EXPECT_EQ(words[1], grouped(sizes.first)) << mount << "\n" << listing.out;
        EXPECT_EQ(words[2], grouped(sizes.second)) << mount << "\n" << listing.out;
        EXPECT_EQ(words[3], "EXT4");
      }
    }

    // A machine the server does not know.
    const CommandResult unknown =
        runArgv({VOLSUMD_PATH, "/T"}, env(base + "?instance=127.0.0.1:1"));
    EXPECT_EQ(unknown.exitCode, 2) << unknown.describe();
    EXPECT_EQ(unknown.err,
              "machine 127.0.0.1:1 at " + base + ": the server knows no such machine\n")
        << unknown.describe();

    // The second machine's exporter stops: once the server has seen a scrape fail, the
    // machine is refused as not scraped, and the fleet says so.
    EXPECT_EQ(b.stop(), 0) << b.log();
    EXPECT_FALSE(portAnswers(portB));
    const std::string urlB = base + "?instance=" + b.hostPort();
    CommandResult refused;
    ASSERT_TRUE(eventually(
        [&] {
          refused = runArgv({VOLSUMD_PATH, "/T"}, env(urlB));
          return refused.exitCode == 2;
        },
        milliseconds(30000)))
        << refused.describe();
    const std::string head =
        "machine " + b.hostPort() + " at " + base + ": the server's last scrape of it failed ";
    EXPECT_EQ(refused.err.rfind(head, 0), 0u) << refused.describe();
    EXPECT_NE(refused.err.find(" ago (up is 0)\n"), std::string::npos) << refused.describe();
    EXPECT_EQ(std::count(refused.err.begin(), refused.err.end(), '\n'), 1) << refused.err;
    const CommandResult after = runArgv({VOLSUM_DRIVEMAP}, env(base));
    EXPECT_NE(after.out.find(b.hostPort() + "  node  2 file systems  last scrape failed"),
              std::string::npos)
        << after.describe();

    EXPECT_EQ(server.finish(milliseconds(20000)), 0);
    serverLog = readFile(state + "/server.log");
    EXPECT_EQ(a.stop(), 0) << a.log();
  }
  // Nothing is left: no server, no exporter, no loop device of the test.
  EXPECT_FALSE(portAnswers(serverPort));
  EXPECT_FALSE(portAnswers(portA));
  const CommandResult loops = runArgv({"losetup", "-a"});
  for (const std::string& directory : {directoryA, directoryB}) {
    ASSERT_FALSE(directory.empty());
    EXPECT_EQ(loops.out.find(directory), std::string::npos) << loops.out;
    struct stat st {};
    EXPECT_NE(::stat(directory.c_str(), &st), 0) << directory;
  }
}

/// The inner half: mounts its volumes, writes what df says, runs the exporter until its
/// standard input closes, then ends it and undoes the mounts.
class InnerFleetMachine : public volsum::testing::InnerHalf {};

TEST_F(InnerFleetMachine, ServesItsVolumes) {
  const char* state = std::getenv(kStateVariable);
  const char* port = std::getenv(kPortVariable);
  const char* sizes = std::getenv(kSizesVariable);
  ASSERT_TRUE(state != nullptr && port != nullptr && sizes != nullptr);
  volsum::testing::ScratchMounts scratch("volsum-fleet");
  const std::string dir = scratch.dir();
  ASSERT_FALSE(dir.empty());
  if (const std::string why = volsum::testing::loopDevicesUnusable(dir); !why.empty()) {
    GTEST_SKIP() << why;
  }
  std::string df = dir + "\n";
  std::istringstream list(sizes);
  int n = 0;
  for (std::string size; std::getline(list, size, ',');) {
    const std::string target = scratch.makeDir("v" + std::to_string(n));
    std::string why;
    ASSERT_TRUE(scratch.mountExt4({.label = "V" + std::to_string(n), .size = size}, target, why))
        << why;
    std::ofstream(target + "/filler")
        << std::string(1000000 * static_cast<std::size_t>(n + 1), 'x');
    ++n;
  }
  // A memory file system too: no letter, no volume of the listing.
  std::string why;
  ASSERT_TRUE(scratch.mount({"-t", "tmpfs", "tmpfs"}, scratch.makeDir("t"), why)) << why;
  ::sync();
  for (int i = 0; i < n; ++i) {
    const std::string mount = dir + "/v" + std::to_string(i);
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
  char byte = 0;
  while (::read(0, &byte, 1) > 0) {
  }
  ::kill(exporter, SIGTERM);
  int status = 0;
  ::waitpid(exporter, &status, 0);
}

}  // namespace

/*
 * Starts this test binary again as a child with a filter for one test, and turns the child's
 * outcome into that of the calling test. A variable in the child's environment tells it that it is
 * the inner half. For tests that mount, the same command line is put behind unshare, after a probe
 * that this works here. The fatal checks and skips return only from the helper they stand in, so a
 * caller's later statements still run.
 */
#include "tests/support/inner_half.h"

#include <unistd.h>

#include <cstdlib>

#include "tests/support/command.h"

namespace volsum::testing {
namespace {

constexpr const char* kInnerHalfVariable = "VOLSUM_TEST_INNER_HALF";

void runAndReport(std::vector<std::string> argv, const std::string& test, const InnerRun& how) {
  // rfind with start 0 matches at the beginning only, so a prefix further into the name does not
  // count.
  ASSERT_EQ(test.rfind(kInnerSuitePrefix, 0), 0u)
      << test << ": an inner half's suite name begins with " << kInnerSuitePrefix
      << ", or ctest lists it too";
  const std::string self = selfPath();
  ASSERT_FALSE(self.empty());
  // Whatever argv holds already becomes a wrapper: unshare and its options come first, then this
  // binary and the filter as the program they run.
  argv.push_back(self);
  argv.push_back("--gtest_filter=" + test);
  std::vector<std::string> env = how.env;
  // Added after the caller's own changes, so the mark is there whatever they set.
  env.push_back(std::string(kInnerHalfVariable) + "=1");
  const CommandResult inner = run({.argv = argv, .env = env, .timeout = how.timeout});
  ASSERT_TRUE(inner.started) << inner.err;
  EXPECT_FALSE(inner.timedOut) << inner.describe();
  EXPECT_EQ(inner.exitCode, 0) << inner.describe();
  // A filter that selects nothing passes as well: make sure the inner half did run.
  EXPECT_NE(inner.out.find("[ RUN      ] " + test), std::string::npos)
      << "no test " << test << " in " << self << "\n"
      << inner.out;
  // The child exits with 0 when its test was skipped, so the skip can be seen only in its output.
  if (inner.out.find("[  SKIPPED ]") != std::string::npos) GTEST_SKIP() << inner.out;
}

}  // namespace

// Being set is enough; the value is not read.
bool isInnerHalf() { return std::getenv(kInnerHalfVariable) != nullptr; }

std::string selfPath() {
  char path[4096];
  // readlink writes no terminating NUL, so the string is built from the returned length.
  const ssize_t n = ::readlink("/proc/self/exe", path, sizeof path - 1);
  return n > 0 ? std::string(path, static_cast<std::size_t>(n)) : std::string();
}

void runInnerHalf(const std::string& test, const InnerRun& how) { runAndReport({}, test, how); }

std::string privateNamespaceUnavailable() {
  if (::geteuid() != 0) return "mounting needs root";
  // Root alone is not enough, as in a confined container, so unshare is tried on a program that
  // does nothing.
  if (!runArgv({"unshare", "-m", "true"}, {}, std::chrono::milliseconds(10000)).ok()) {
    return "unshare -m is not available here";
  }
  return "";
}

void runInnerHalfInPrivateNamespace(const std::string& test, const InnerRun& how) {
  if (const std::string why = privateNamespaceUnavailable(); !why.empty()) GTEST_SKIP() << why;
  // Private propagation keeps the mounts made inside from appearing in the namespace outside.
  runAndReport({"unshare", "-m", "--propagation", "private"}, test, how);
}

std::string loopDevicesUnusable(const std::string& scratchDir) {
  const std::string probe = scratchDir + "/probe.img";
  runArgv({"truncate", "-s", "1M", probe});
  const CommandResult loop =
      runArgv({"losetup", "--find", "--show", probe}, {}, std::chrono::milliseconds(20000));
  if (!loop.ok()) return "loop devices cannot be set up here: " + loop.out + loop.err;
  // losetup --show prints the device with a line break, which must go before the name can be
  // passed on to detach it.
  std::string device = loop.out;
  while (!device.empty() && (device.back() == '\n' || device.back() == ' ')) device.pop_back();
  runArgv({"losetup", "-d", device}, {}, std::chrono::milliseconds(20000));
  return "";
}

}  // namespace volsum::testing

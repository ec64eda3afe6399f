#pragma once
// Tests in two halves. The outer half, listed in ctest, runs this test binary again with only
// its inner half selected: in a process of its own, or in a private mount namespace where it may
// mount. Inner halves belong to test suites whose names begin with "Inner" (and no other suite's
// name does); the test discovery leaves those out (volsum_tests), so ctest lists only outer
// halves and a skip there is real.

#include <gtest/gtest.h>

#include <chrono>
#include <string>
#include <vector>

namespace volsum::testing {

/// The prefix of every inner half's test suite name.
inline constexpr const char* kInnerSuitePrefix = "Inner";

/// How the inner half runs.
struct InnerRun {
  std::vector<std::string> env{};  ///< "NAME=value" sets NAME, "NAME" alone removes it
  std::chrono::milliseconds timeout{120000};
};

/// True in a process started by runInnerHalf() or runInnerHalfInPrivateNamespace().
bool isInnerHalf();

/// The path of this test binary.
std::string selfPath();

/// Runs this binary again with only the test `test` ("InnerSuite.Name") selected and reports
/// its outcome in the calling test: its failure fails, its skip skips with the output.
void runInnerHalf(const std::string& test, const InnerRun& how = {});

/// Why this process cannot start an inner half in a private mount namespace ("" when it can):
/// it must be root, and `unshare -m` must work.
std::string privateNamespaceUnavailable();

/// runInnerHalf() under `unshare -m --propagation private`; skips the calling test with the
/// reason when privateNamespaceUnavailable().
void runInnerHalfInPrivateNamespace(const std::string& test, const InnerRun& how = {});

/// Whether a loop device can be attached here (they may exist and still not be attachable, as
/// in a confined container): tries one over a small image in scratchDir. "" when it can, else
/// the reason.
std::string loopDevicesUnusable(const std::string& scratchDir);

/// The fixture of an inner half: skipped when run other than by its outer half.
class InnerHalf : public ::testing::Test {
 protected:
  void SetUp() override {
    if (!isInnerHalf()) GTEST_SKIP() << "the inner half of a test; runs from its outer half only";
  }
};

}  // namespace volsum::testing

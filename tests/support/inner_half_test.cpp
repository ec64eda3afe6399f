// Inner halves: run in a process of their own with the outer half's environment, their failure
// fails the outer half, and in a private mount namespace they see a mount table of their own.

#include "tests/support/inner_half.h"

#include <gtest/gtest-spi.h>
#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>

namespace volsum::testing {
namespace {

std::string mountNamespace() {
  std::error_code error;
  return std::filesystem::read_symlink("/proc/self/ns/mnt", error).string();
}

TEST(TestHalves, RunInAProcessOfTheirOwnWithTheEnvironmentGiven) {
  runInnerHalf("InnerHalfProbe.SeesTheOuterEnvironment",
               {.env = {"VOLSUM_T_OUTER_PID=" + std::to_string(getpid())}});
}

TEST(TestHalves, FailureOfTheInnerHalfFailsTheOuter) {
  EXPECT_NONFATAL_FAILURE(runInnerHalf("InnerHalfProbe.FailsOnPurpose"), "exit status 1");
}

TEST(TestHalves, AnInnerHalfOutsideTheInnerSuitesIsRefused) {
  EXPECT_FATAL_FAILURE(runInnerHalf("HalfProbe.Anything"), "begins with Inner");
}

TEST(TestHalves, InAPrivateNamespaceTheMountTableIsItsOwn) {
  runInnerHalfInPrivateNamespace("InnerHalfProbe.HasAMountNamespaceOfItsOwn",
                                 {.env = {"VOLSUM_T_OUTER_NS=" + mountNamespace()}});
}

class InnerHalfProbe : public InnerHalf {};

TEST_F(InnerHalfProbe, SeesTheOuterEnvironment) {
  const char* outer = std::getenv("VOLSUM_T_OUTER_PID");
  ASSERT_NE(outer, nullptr);
  EXPECT_NE(std::atol(outer), static_cast<long>(getpid()));
}

TEST_F(InnerHalfProbe, FailsOnPurpose) { ADD_FAILURE() << "as the outer half expects"; }

TEST_F(InnerHalfProbe, HasAMountNamespaceOfItsOwn) {
  const char* outer = std::getenv("VOLSUM_T_OUTER_NS");
  ASSERT_NE(outer, nullptr);
  EXPECT_NE(mountNamespace(), outer);
  EXPECT_FALSE(mountNamespace().empty());
}

}  // namespace
}  // namespace volsum::testing

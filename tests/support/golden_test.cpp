/*
 * Runs the golden comparison on a two-row temporary file and catches the failures it is meant to
 * raise. The fixture makes a new file for each test and puts its path in a global, which the
 * failure-catching macros can reach. Tests change the update variable in this process's own
 * environment, so the teardown has to clear it.
 */
#include "tests/support/golden.h"

#include <gtest/gtest-spi.h>
#include <gtest/gtest.h>
#include <stdlib.h>
#include <unistd.h>

#include <fstream>
#include <iterator>

namespace volsum::testing {
namespace {

// The golden file of the running test; the failure checks of gtest-spi take no members.
std::string gPath;

class Golden : public ::testing::Test {
 protected:
  void SetUp() override {
    // A writable array, because mkstemp puts the name it chose in place of the X's.
    char pattern[] = "/tmp/volsum-golden-XXXXXX";
    const int fd = mkstemp(pattern);
    ASSERT_GE(fd, 0);
    close(fd);
    gPath = pattern;
    std::ofstream(gPath, std::ios::binary) << "first\nsecond\n";
  }
  void TearDown() override {
    // Left at 1, the variable would make later comparisons in this process overwrite their golden
    // files and pass.
    unsetenv("VOLSUM_UPDATE_GOLDEN");
    unlink(gPath.c_str());
  }
  std::string contents() const {
    std::ifstream in(gPath, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
  }
};

TEST_F(Golden, TheSameTextPassesAndADifferenceNamesItsFirstRow) {
  expectGolden(gPath, "first\nsecond\n");
  // Row 0 agrees and row 1 is "secont" against "second", so the count from 0 is checked too.
  EXPECT_NONFATAL_FAILURE(expectGolden(gPath, "first\nsecont\n"),
                          "first in row 1 (from 0):\n  got:  \"secont\"\n  want: \"second\"");
  EXPECT_NONFATAL_FAILURE(expectGolden(gPath, "first\n"),
                          "got:  (no such row)\n  want: \"second\"");
  EXPECT_NONFATAL_FAILURE(expectGolden(gPath, "first\nsecond"), "only in the line break");
}

TEST_F(Golden, UpdatingWritesTheFileOnlyWhenAskedWithOne) {
  // Set but not "1" must still compare, so the file keeps its two rows and the text fails in row
  // 0.
  setenv("VOLSUM_UPDATE_GOLDEN", "0", 1);
  EXPECT_NONFATAL_FAILURE(expectGolden(gPath, "new\n"), "first in row 0");
  setenv("VOLSUM_UPDATE_GOLDEN", "1", 1);
  expectGolden(gPath, "new\n");
  EXPECT_EQ(contents(), "new\n");
}

TEST_F(Golden, AMissingFileFailsAndSaysHowToWriteIt) {
  // The teardown unlinks the path again and ignores that it is gone.
  unlink(gPath.c_str());
  EXPECT_FATAL_FAILURE(expectGolden(gPath, "x"), "VOLSUM_UPDATE_GOLDEN=1 writes it");
}

}  // namespace
}  // namespace volsum::testing

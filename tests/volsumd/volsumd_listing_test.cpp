// volsumd as a user runs it: machine files through /T, options, plain fallbacks and refusals.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "tests/support/command.h"
#include "tests/support/golden.h"

namespace {

using volsum::testing::Command;
using volsum::testing::CommandResult;

const std::string kSource = VOLSUM_SOURCE_DIR;

std::string machineFile(const std::string& name) {
  return kSource + "/tests/machines/dos-" + name + ".toml";
}

Command withMachinePath(const std::string& path) { return {.env = {"VOLSUM_MACHINE=" + path}}; }

/// volsumd with args over tests/machines/dos-<machine>.toml (none when machine is "").
CommandResult volsumd(const std::string& machine, const std::vector<std::string>& args,
                      Command command = {}) {
  command.argv = {VOLSUMD_PATH};
  command.argv.insert(command.argv.end(), args.begin(), args.end());
  if (!machine.empty()) command.env.push_back("VOLSUM_MACHINE=" + machineFile(machine));
  return volsum::testing::run(command);
}

std::vector<std::string> lines(const std::string& text) {
  std::vector<std::string> out;
  std::stringstream s(text);
  for (std::string line; std::getline(s, line);) out.push_back(line);
  return out;
}

// The line of a listing that shows drive letter (the letter stands at index 2).
std::string driveLine(const std::string& listing, char letter) {
  for (const std::string& l : lines(listing)) {
    if (l.size() > 4 && l.compare(0, 2, "  ") == 0 && l[2] == letter && l[3] == ':') return l;
  }
  return {};
}

// Whole listings compared with the files in tests/volsumd/golden; VOLSUM_UPDATE_GOLDEN=1
// writes them instead (read them through before committing).
TEST(VolsumdGolden, WholeListings) {
  struct Case {
    const char* machine;
    std::vector<std::string> args;
    const char* golden;
  };
  const Case cases[] = {
      {"office", {"/T"}, "office.txt"},
      {"office", {"/t", "/a"}, "office-all.txt"},
      {"office", {"/T", "/S", "/m"}, "office-single-millions.txt"},
      {"lfn", {"/T"}, "lfn.txt"},
      {"edge", {"/T", "/S"}, "edge-single.txt"},
  };
  for (const Case& c : cases) {
    const CommandResult r = volsumd(c.machine, c.args);
    ASSERT_EQ(r.exitCode, 0) << c.golden << r.err;
    EXPECT_EQ(r.err, "") << c.golden;
    volsum::testing::expectGolden(std::string("tests/volsumd/golden/") + c.golden, r.out);
  }
}

TEST(VolsumdListing, EdgeCasesLineByLine) {
  const CommandResult r = volsumd("edge", {"/T"});
  ASSERT_EQ(r.exitCode, 0);
  EXPECT_EQ(r.out.find("Abort, Retry, Fail?"), std::string::npos);
  EXPECT_EQ(r.err, "") << "the not-ready X: never shows the critical-error prompt";
  struct Case {
    char letter;
    std::string fsAndLabel;  // from index 36 of the shown line: file system, label text
  };
  const Case cases[] = {
      {'C', "FAT      AB          Ser.# DEAD:BEEF"},
      {'D', "FAT      ABCDEFGHIJK Ser.# 0000:0000"},
      {'F', "FAT      TWELVECHARSXSer.# 0000:0000"},
      {'G', "FAT      100%s%n%d   Ser.# 0000:0000"},
      {'J', "         NOMEDIA     Ser.# 0000:0000"},
      {'K', "CDFS     EXPORT"},
      {'N', "NETWORK  \\\\ABCDEFGHIJKLMNOPQRSTUVWXYZ\\012345678"},
  };
  for (const Case& c : cases) {
    const std::string line = driveLine(r.out, c.letter);
    ASSERT_GT(line.size(), 36u) << c.letter;
    const std::string rest = line.substr(36);
    EXPECT_EQ(rest.substr(0, c.fsAndLabel.size()), c.fsAndLabel) << c.letter;
    EXPECT_EQ(rest.find_first_not_of(' ', c.fsAndLabel.size()), std::string::npos) << c.letter;
  }
  // Category 08h alone gives the same line as 48h.
  EXPECT_EQ(driveLine(r.out, 'H').substr(4), driveLine(r.out, 'I').substr(4));
  // A remote drive without label or redirection: no file-system name, no label.
  EXPECT_EQ(driveLine(r.out, 'M').find_first_not_of(' ', 36), std::string::npos);
  // Skipped (AX=4408h AL 15), blank type (separate lists) and not ready: not listed.
  EXPECT_EQ(driveLine(r.out, 'P'), "");
  EXPECT_EQ(driveLine(r.out, 'Q'), "");
  EXPECT_EQ(driveLine(r.out, 'X'), "");
  // The removable R: is listed but not counted: the largest-free mark stays on D:.
  EXPECT_NE(driveLine(r.out, 'R'), "");
  EXPECT_EQ(driveLine(r.out, 'R').find('>'), std::string::npos);
  EXPECT_EQ(driveLine(r.out, 'D')[21], '>');
  EXPECT_EQ(driveLine(r.out, 'C')[6], '>');
}

TEST(VolsumdListing, CdDrivesOnlyWithAllAndNeverCounted) {
  const CommandResult plain = volsumd("office", {"/T"});
  const CommandResult all = volsumd("office", {"/T", "/A"});
  EXPECT_EQ(driveLine(plain.out, 'E'), "");
  const std::string e = driveLine(all.out, 'E');
  ASSERT_NE(e, "");
  EXPECT_NE(e.find("CD-ROM   TOOLKIT"), std::string::npos);
  // The grand totals are the same with and without the CD.
  const auto total = [](const std::string& listing) {
    const std::vector<std::string> l = lines(listing);
    return l.size() >= 2 ? l[l.size() - 2] : std::string();
  };
  EXPECT_EQ(total(plain.out), total(all.out));
}

TEST(VolsumdListing, UnitsFollowTheGrandCapacity) {
  // 16 TB: millions, even with /k.
  const CommandResult k = volsumd("big", {"/T", "/k"});
  EXPECT_NE(driveLine(k.out, 'C').find("16,384,000"), std::string::npos) << k.out;
  // A small machine stays in millions with /m.
  const CommandResult m = volsumd("office", {"/T", "/m"});
  EXPECT_NE(driveLine(m.out, 'C').find("          134"), std::string::npos) << m.out;
}

TEST(VolsumdOptions, ArgumentsAndUsage) {
  const CommandResult k = volsumd("office", {"/T", "/k"});
  ASSERT_EQ(k.exitCode, 0);
  EXPECT_EQ(volsumd("office", {"x", "/T", "/k"}).out, k.out) << "x is ignored";
  EXPECT_EQ(volsumd("office", {"/T", "/kM"}).out, k.out) << "only the second character counts";
  EXPECT_EQ(volsumd("office", {"/t", "/K"}).out, k.out);

  // A bad option prints the sixteen usage lines and surveys nothing: the machine file that
  // does not exist is never read.
  const CommandResult usage = volsumd("", {"/"}, withMachinePath("/nonexistent/m.toml"));
  EXPECT_EQ(usage.exitCode, 0);
  EXPECT_EQ(usage.err, "");
  EXPECT_EQ(lines(usage.out).size(), 16u) << usage.out;
  for (const std::vector<std::string>& args :
       std::vector<std::vector<std::string>>{{"/k", "/?"}, {"/h"}, {"/T", "/x"}, {"/Z"}}) {
    const CommandResult r = volsumd("", args, withMachinePath("/nonexistent/m.toml"));
    EXPECT_EQ(r.exitCode, 0) << args.back();
    EXPECT_EQ(r.out, usage.out) << args.back();
  }
}

TEST(VolsumdOutput, PlainWithoutTerminalOrWithNoColor) {
  const CommandResult t = volsumd("office", {"/T"});
  // No controlling terminal: the colour listing falls back to the plain one.
  EXPECT_EQ(volsumd("office", {}).out, t.out);
  EXPECT_EQ(volsumd("office", {}, {.env = {"NO_COLOR=1"}, .newSession = false}).out, t.out);
  EXPECT_EQ(t.out.find('\033'), std::string::npos);
}

TEST(VolsumdOutput, ExitCodeStaysZeroWhenTheReaderGoesAway) {
  const std::string script = "set -o pipefail; (sleep 0.2; exec \"" + std::string(VOLSUMD_PATH) +
                             "\" /T) | true; echo \"status $?\"";
  const CommandResult r = volsum::testing::run(
      {.argv = {"/bin/bash", "-c", script}, .env = {"VOLSUM_MACHINE=" + machineFile("office")}});
  EXPECT_EQ(r.out, "status 0\n") << r.err;
}

// Every example machine file shows its listing.
TEST(VolsumdOutput, EveryExampleMachineFileRuns) {
  std::vector<std::string> files;
  std::error_code error;
  for (const auto& entry : std::filesystem::directory_iterator(kSource + "/examples", error)) {
    if (entry.path().extension() == ".toml") files.push_back(entry.path().string());
  }
  std::sort(files.begin(), files.end());
  int run = 0;
  for (const std::string& path : files) {
    const CommandResult r = volsumd("", {"/T"}, withMachinePath(path));
    EXPECT_EQ(r.exitCode, 0) << path << r.err;
    EXPECT_EQ(r.err, "") << path;
    EXPECT_GE(lines(r.out).size(), 7u) << path;
    ++run;
  }
  if (run == 0) GTEST_SKIP() << "no example machine files yet";
}

// Labels outside ASCII are turned into the code page and back by the program itself: a static
// program that loaded the C library's converter modules would depend on the installed glibc
// matching the one it was built with.
TEST(VolsumdOutput, LabelsOutsideAsciiLoadNoConverterModule) {
  const std::string trace = ::testing::TempDir() + "volsumd-codepage.strace";
  const CommandResult r = volsum::testing::run(
      {.argv = {"strace", "-f", "-qq", "-e", "trace=open,openat", "-o", trace, VOLSUMD_PATH, "/T"},
       .env = {"VOLSUM_MACHINE=" + kSource + "/tests/machines/codepage.toml", "LANG=C.UTF-8",
               "LC_ALL", "LC_CTYPE",
               // The leak checker of a sanitizer build cannot run under a tracer.
               "ASAN_OPTIONS=detect_leaks=0"}});
  if (!r.started) GTEST_SKIP() << "strace is not installed: " << r.err;
  ASSERT_EQ(r.exitCode, 0) << r.describe();
  EXPECT_NE(r.out.find("\u00dcn\u00efc\u00f8d\u00e9"), std::string::npos) << r.out;
  std::ifstream in(trace);
  ASSERT_TRUE(in) << trace;
  int opened = 0;
  for (std::string line; std::getline(in, line); ++opened) {
    EXPECT_EQ(line.find("/gconv/"), std::string::npos) << line;
  }
  EXPECT_GE(opened, 1);  // the machine file at least: the trace saw the program's opens
}

TEST(VolsumdOutput, BadMachineFileIsRefused) {
  const std::string path = ::testing::TempDir() + "volsumd-bad.toml";
  std::ofstream(path) << "[drive.C]\nlable = \"X\"\n";
  const CommandResult r = volsumd("", {"/T"}, withMachinePath(path));
  EXPECT_EQ(r.exitCode, 2);
  EXPECT_EQ(r.out, "");
  EXPECT_NE(r.err.find("volsumd-bad.toml:2"), std::string::npos) << r.err;
}

}  // namespace

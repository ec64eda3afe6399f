// volsumd on the real host: every listed volume agrees with df -B1 for its mount point.
#include <gtest/gtest.h>

#include <cstdint>
#include <sstream>
#include <string>
#include <vector>

#include "platform/machine/host_machine.h"
#include "tests/volsumd/run_program.h"

namespace {

using volsum::testing::RunOptions;
using volsum::testing::runProgram;

struct DfAnswer {
  std::uint64_t size = 0;
  std::uint64_t avail = 0;
  bool ok = false;
};

DfAnswer df(const std::string& mountPoint) {
  RunOptions o;
  o.timeout = std::chrono::milliseconds(10000);
  const auto r = runProgram("/bin/df", {"-B1", "--output=size,avail", mountPoint}, o);
  DfAnswer a;
  std::stringstream s(r.out);
  std::string header;
  std::getline(s, header);
  a.ok = r.exitCode == 0 && static_cast<bool>(s >> a.size >> a.avail);
  return a;
}

// A 13-character size cell of the listing as a number of listing units; marks and commas go.
bool cellValue(const std::string& cell, std::uint64_t& value) {
  value = 0;
  bool digits = false;
  for (const char ch : cell) {
    if (ch >= '0' && ch <= '9') {
      value = value * 10 + static_cast<std::uint64_t>(ch - '0');
      digits = true;
    }
  }
  return digits;
}

TEST(VolsumdHost, EveryListedVolumeAgreesWithDf) {
  RunOptions o;
  o.unsetEnv = {"VOLSUM_MACHINE"};
  const auto r = runProgram(VOLSUMD_PATH, {"/T", "/S"}, o);
  ASSERT_EQ(r.exitCode, 0) << r.err;
  std::vector<std::string> lines;
  std::stringstream s(r.out);
  for (std::string l; std::getline(s, l);) lines.push_back(l);
  // The unit from the ruler: 'K' above the last digit (index 14) in bytes, index 18 in
  // thousands; 'M' at index 18 in millions.
  std::uint64_t unit = 0;
  for (const std::string& l : lines) {
    if (l.rfind("  --", 0) == 0 && l.find('G') != std::string::npos && l.size() > 18) {
      unit = l[14] == 'K' ? 1 : l[18] == 'K' ? 1000 : 1000000;
      break;
    }
  }
  ASSERT_NE(unit, 0u) << r.out;

  volsum::machine::HostMachine host;
  host.refresh();
  int checked = 0;
  for (const std::string& l : lines) {
    if (l.size() < 34 || l.compare(0, 2, "  ") != 0 || l[3] != ':') continue;
    const volsum::machine::Drive* d = host.drive(l[2]);
    ASSERT_NE(d, nullptr) << l;
    std::uint64_t capacity = 0;
    std::uint64_t free = 0;
    if (!cellValue(l.substr(5, 14), capacity) || !cellValue(l.substr(20, 14), free)) continue;
    const DfAnswer a = df(d->mountPoint);
    if (!a.ok) continue;
    const volsum::machine::AllocationAnswer g = host.allocation(l[2]);
    const std::uint64_t unitBytes =
        std::uint64_t{g.geometry.bytesPerSector} * g.geometry.sectorsPerUnit;
    // The geometry understates by less than one allocation unit, the cell drops the digits
    // below its unit; free space may move while the test runs.
    const std::uint64_t slack = unitBytes + unit;
    EXPECT_LE(capacity * unit, a.size) << l;
    EXPECT_GE(capacity * unit + slack, a.size) << l << " df " << a.size;
    const std::uint64_t drift = 256ull << 20;
    EXPECT_LE(free * unit, a.avail + drift) << l << " df " << a.avail;
    EXPECT_GE(free * unit + slack + drift, a.avail) << l << " df " << a.avail;
    ++checked;
  }
  EXPECT_GT(checked, 0) << r.out;
}

}  // namespace

#include "platform/machine/metrics_machine.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <map>
#include <string>
#include <vector>

#include "tests/support/loopback.h"

namespace volsum::machine {
namespace {

using volsum::testing::nodeFileSystem;

__extension__ typedef unsigned __int128 Wide;

const char* const kUrl = "http://server:9100/metrics";

FetchAnswer served(std::string body, std::string type = "text/plain; version=0.0.4") {
  FetchAnswer answer;
  answer.ok = true;
  answer.status = 200;
  answer.contentType = std::move(type);
  answer.body = std::move(body);
  return answer;
}

/// Every volume of a page as the machine lists them (those beyond Z: too).
std::vector<HostDrive> volumesOf(const std::string& body) {
  std::string refusal;
  const auto machine =
      MetricsMachine::load(kUrl, refusal, [&](const std::string&) { return served(body); });
  EXPECT_NE(machine, nullptr) << refusal;
  return machine ? machine->volumes() : std::vector<HostDrive>{};
}

const HostDrive* atMount(const std::vector<HostDrive>& volumes, const std::string& mountPoint) {
  for (const HostDrive& volume : volumes) {
    if (volume.path == mountPoint) return &volume;
  }
  return nullptr;
}

Wide bytes(std::uint32_t units, const Geometry& g) {
  return Wide{g.bytesPerSector} * g.sectorsPerUnit * units;
}

TEST(MetricsMachineTest, MapsFileSystemsByTheHostsRules) {
  const std::string body =
      "# HELP node_filesystem_size_bytes Filesystem size in bytes.\n"
      "# TYPE node_filesystem_size_bytes gauge\n" +
      nodeFileSystem("/dev/vdb1", "ext4", "/srv", "1.073741824e+09", "5.36870912e+08") +
      nodeFileSystem("/dev/vda", "ext4", "/", "2.70553174016e+11", "8.3663822848e+10") +
      nodeFileSystem("tmpfs", "tmpfs", "/run", "4.194304e+08", "4.194304e+08") +
      nodeFileSystem("overlay", "overlay", "/var/lib/x", "1e9", "1e9") +
      nodeFileSystem("/dev/loop0", "squashfs", "/snap/core", "6.5e7", "0") +
      nodeFileSystem("proc", "proc", "/proc", "0", "0") +
      // The same device again (a bind mount): one letter, at its first mount point.
      nodeFileSystem("/dev/vdb1", "ext4", "/srv/bound", "1.073741824e+09", "5.36870912e+08") +
      nodeFileSystem("server:/export", "nfs4", "/net/export", "2.199023255552e+12", "1e12") +
      nodeFileSystem("//files/share", "cifs", "/net/share", "5e11", "1.25e11") +
      nodeFileSystem("me@host:/home", "fuse.sshfs", "/net/ssh", "1e10", "5e9") +
      nodeFileSystem("/dev/sdc1", "vfat", "/media/stick", "31914983424", "31914983424") +
      nodeFileSystem("/dev/vdc", "xfs", "/broken", "", "", "1");
  const std::vector<HostDrive> volumes = volumesOf(body);

  struct Expected {
    const char* mountPoint;
    char letter;  // 0: not among the volumes at all
    Attach attach;
    const char* fs;
    const char* data;
    bool ready;
    std::uint64_t capacity;
    std::uint64_t free;
  };
  const Expected expected[] = {
      {"/", 'C', Attach::Local, "EXT4", "", true, 270553174016, 83663822848},
      {"/broken", 'D', Attach::Local, "XFS", "", false, 0, 0},
      {"/media/stick", 'E', Attach::Local, "FAT", "", true, 31914983424, 31914983424},
      {"/net/export", 'F', Attach::Remote, "NFS", "server:/export", true, 2199023255552,
       1000000000000},
      {"/net/share", 'G', Attach::Remote, "LAN", "//files/share", true, 500000000000, 125000000000},
      {"/net/ssh", 'H', Attach::Remote, "SSHFS", "me@host:/home", true, 10000000000, 5000000000},
      {"/srv", 'I', Attach::Local, "EXT4", "", true, 1073741824, 536870912},
      {"/srv/bound", 0, Attach::Local, "", "", false, 0, 0},
      {"/run", 0, Attach::Local, "", "", false, 0, 0},
      {"/var/lib/x", 0, Attach::Local, "", "", false, 0, 0},
      {"/snap/core", 0, Attach::Local, "", "", false, 0, 0},
      {"/proc", 0, Attach::Local, "", "", false, 0, 0},
  };
  std::size_t lettered = 0;
  for (const Expected& e : expected) {
    const HostDrive* volume = atMount(volumes, e.mountPoint);
    if (e.letter == 0) {
      EXPECT_EQ(volume, nullptr) << e.mountPoint << " is no volume of its own";
      continue;
    }
    ++lettered;
    ASSERT_NE(volume, nullptr) << e.mountPoint;
    const Drive& d = volume->drive;
    EXPECT_EQ(d.letter, e.letter) << e.mountPoint;
    EXPECT_EQ(d.attach, e.attach) << e.mountPoint;
    EXPECT_EQ(d.fs, e.fs) << e.mountPoint;
    EXPECT_EQ(d.data, e.data) << e.mountPoint;
    EXPECT_EQ(d.mountPoint, e.mountPoint);
    EXPECT_EQ(d.label, "") << e.mountPoint;
    EXPECT_EQ(d.serial, 0u) << e.mountPoint;
    EXPECT_FALSE(d.removable) << e.mountPoint;
    EXPECT_EQ(!volume->allocation.fault, e.ready) << e.mountPoint;
    if (e.ready) {
      const Geometry& g = volume->allocation.geometry;
      EXPECT_TRUE(bytes(g.unitsTotal, g) == e.capacity) << e.mountPoint;
      EXPECT_TRUE(bytes(g.unitsFree, g) == e.free) << e.mountPoint;
    } else {
      EXPECT_EQ(volume->allocation.fault, Fault::notReady()) << e.mountPoint;
    }
  }
  EXPECT_EQ(volumes.size(), lettered);
}

TEST(MetricsMachineTest, FiguresThatAreNotExactMakeTheVolumeNotReady) {
  struct Case {
    const char* size;
    const char* avail;
    const char* error;
    bool ready;
  };
  const Case cases[] = {
      {"4096", "1024", "0", true},
      {"4.096e3", "1.024E+03", "0.0", true},
      {"9007199254740992", "4096", "0", true},  // 2^53 bytes, the largest exact figure
      {"9007199254740994", "4096", "0", false},
      {"1e20", "4096", "0", false},
      {"4096.5", "1024", "0", false},
      {"4096", "1024.25", "0", false},
      {"-4096", "1024", "0", false},
      {"4096", "-1", "0", false},
      {"NaN", "1024", "0", false},
      {"+Inf", "1024", "0", false},
      {"4096", "-Inf", "0", false},
      {"4096", "8192", "0", false},  // more free than there is
      {"4096", "", "0", false},      // no free space reported
      {"", "1024", "0", false},
      {"4096", "1024", "1", false},
      {"4096", "1024", "NaN", false},
      {"4096", "1024", "0.5", false},
  };
  for (const Case& c : cases) {
    const std::vector<HostDrive> volumes =
        volumesOf(nodeFileSystem("/dev/vda", "ext4", "/", c.size, c.avail, c.error));
    ASSERT_EQ(volumes.size(), 1u) << c.size << " " << c.avail;
    EXPECT_EQ(!volumes[0].allocation.fault, c.ready) << c.size << " " << c.avail << " " << c.error;
  }
  // The same series given twice, even with the same figure, is not taken.
  const std::string twice = nodeFileSystem("/dev/vda", "ext4", "/", "4096", "1024") +
                            "node_filesystem_size_bytes{device=\"/dev/vda\",fstype=\"ext4\","
                            "mountpoint=\"/\"} 4096\n";
  const std::vector<HostDrive> volumes = volumesOf(twice);
  ASSERT_EQ(volumes.size(), 1u);
  EXPECT_EQ(volumes[0].allocation.fault, Fault::notReady());
}

TEST(MetricsMachineTest, NamesWithControlCharactersAreCleaned) {
  const std::vector<HostDrive> volumes =
      volumesOf(nodeFileSystem("/dev/vda", "ext4", "/", "4096", "0") +
                nodeFileSystem("srv:/e\\n\x1b[2J", "nfs", "/mnt/\x1b]0;x\x07", "4096", "0"));
  ASSERT_EQ(volumes.size(), 2u);
  for (const HostDrive& volume : volumes) {
    for (const std::string* text :
         {&volume.drive.mountPoint, &volume.drive.data, &volume.drive.source, &volume.drive.fs}) {
      for (const char c : *text) {
        EXPECT_FALSE(static_cast<unsigned char>(c) < 0x20 || c == 0x7F) << *text;
      }
    }
  }
}

TEST(MetricsMachineTest, BeyondZGetNoLetter) {
  std::string body = nodeFileSystem("/dev/root", "ext4", "/", "4096", "0");
  for (int i = 0; i < 30; ++i) {
    const std::string n = std::to_string(100 + i);
    body += nodeFileSystem("/dev/vd" + n, "ext4", "/m" + n, "4096", "0");
  }
  const std::vector<HostDrive> volumes = volumesOf(body);
  ASSERT_EQ(volumes.size(), 31u);
  EXPECT_EQ(volumes[0].drive.letter, 'C');
  EXPECT_EQ(volumes[23].drive.letter, 'Z');
  EXPECT_EQ(volumes[24].drive.letter, 0);
  // Described when first shown, as the others: mount point, source and type, not ready.
  for (std::size_t i = 24; i < volumes.size(); ++i) {
    EXPECT_EQ(volumes[i].drive.mountPoint, "/m" + std::to_string(100 + i - 1));
    EXPECT_EQ(volumes[i].drive.source, "/dev/vd" + std::to_string(100 + i - 1));
    EXPECT_EQ(volumes[i].drive.fs, "EXT4");
    EXPECT_EQ(volumes[i].allocation.fault, Fault::notReady());
  }
  // The map shows them after the lettered ones, as drivemap does for this host.
  std::string refusal;
  const auto machine =
      MetricsMachine::load(kUrl, refusal, [&](const std::string&) { return served(body); });
  ASSERT_NE(machine, nullptr) << refusal;
  const std::vector<std::string> lines = machine->mapLines();
  ASSERT_EQ(lines.size(), 32u);
  EXPECT_EQ(lines[25], "--  /m123  EXT4  /dev/vd123  no letter left");
  EXPECT_EQ(machine->drive('Z')->mountPoint, "/m122");
}

TEST(MetricsMachineTest, APageOfThousandsOfFileSystemsMapsEachByItsOwnTexts) {
  // Far more than fit in one block of what is kept while reading: types in runs across the
  // blocks' ends, label values whose escapes are undone, and a device text longer than a
  // block. Each volume has its own mount point, source and type, as a page of that file
  // system alone gives them; the memory and pseudo ones are no volumes.
  struct Expected {
    std::string source;
    std::string type;
  };
  std::map<std::string, Expected> expected;  // by mount point
  std::string body = nodeFileSystem("/dev/vda", "ext4", "/", "8192", "4096");
  expected["/"] = {"/dev/vda", "ext4"};
  const char* const types[] = {"ext4", "tmpfs", "nfs4", "xfs"};
  for (int i = 0; i < 4000; ++i) {
    const std::string n = std::to_string(i);
    const std::string type = types[(i / 3) % 4];  // in runs, as pages list them
    std::string device = type == "ext4"    ? "/dev/vd" + n
                         : type == "tmpfs" ? "tmpfs"
                         : type == "nfs4"  ? "nas:/export/home" + n
                                           : "/dev/mapper/vg-lv" + n;
    if (i == 2001) device = "/dev/" + std::string(70000, 'x');
    std::string mountPoint = "/m/" + n;
    std::string written = mountPoint;
    if (i % 9 == 0) {  // a quote, escaped in the page
      mountPoint = "/m/q\"" + n;
      written = "/m/q\\\"" + n;
    }
    body += nodeFileSystem(device, type, written, std::to_string(8192 * (i + 1)), "4096");
    if (type != "tmpfs") expected[mountPoint] = {device, type};
  }
  // How a page of one file system of each type names its type.
  std::map<std::string, std::string> shownType;
  for (const std::string type : {"ext4", "nfs4", "xfs"}) {
    const std::vector<HostDrive> one =
        volumesOf(nodeFileSystem("/dev/vda", "ext4", "/", "8192", "4096") +
                  nodeFileSystem(type == "nfs4" ? "nas:/x" : "/dev/vdb", type, "/x", "8192", "0"));
    ASSERT_EQ(one.size(), 2u) << type;
    shownType[type] = one[1].drive.fs;
  }
  const std::vector<HostDrive> volumes = volumesOf(body);
  ASSERT_EQ(volumes.size(), expected.size());
  for (const HostDrive& volume : volumes) {
    const auto it = expected.find(volume.drive.mountPoint);
    ASSERT_NE(it, expected.end()) << volume.drive.mountPoint;
    EXPECT_EQ(volume.drive.source, it->second.source) << volume.drive.mountPoint;
    EXPECT_EQ(volume.drive.fs, it->first == "/" ? shownType["ext4"] : shownType[it->second.type])
        << volume.drive.mountPoint;
    expected.erase(it);
  }
  EXPECT_TRUE(expected.empty());
}

TEST(MetricsMachineTest, RefusedAnswersSayWhyInOneLine) {
  struct Case {
    FetchAnswer answer;
    const char* line;
  };
  FetchAnswer failed;
  failed.error = "Failed to connect to server port 9100: Connection refused";
  FetchAnswer missing = served("<h1>Not found</h1>\n", "text/html");
  missing.status = 404;
  const Case cases[] = {
      {failed,
       "machine http://server:9100/metrics: Failed to connect to server port 9100: Connection "
       "refused"},
      {missing, "machine http://server:9100/metrics: the server answered HTTP 404"},
      {served("<!DOCTYPE html>\n<html></html>\n", "text/html; charset=utf-8"),
       "machine http://server:9100/metrics: an HTML page, not metrics"},
      {served("\n  <html><body>metrics</body></html>\n", "text/plain"),
       "machine http://server:9100/metrics: an HTML page, not metrics"},
      {served(nodeFileSystem("/dev/vda", "ext4", "/", "4096", "0") + "node_filesystem_size_b"),
       "machine http://server:9100/metrics: line 4: the last line has no line feed (a cut "
       "answer)"},
      {served("up 1\nnode_load1 0.5\n"),
       "machine http://server:9100/metrics: no file-system metrics "
       "(node_filesystem_size_bytes) in the answer"},
      {served(""),
       "machine http://server:9100/metrics: no file-system metrics "
       "(node_filesystem_size_bytes) in the answer"},
  };
  for (const Case& c : cases) {
    DeviceNumbers ids;
    const MetricsRead read = readMetricsAnswer(kUrl, c.answer, {}, ids);
    EXPECT_FALSE(read.volumes.has_value()) << c.line;
    EXPECT_EQ(read.refusal, c.line);
  }
  // The URL as the line shows it has no userinfo, query or fragment.
  DeviceNumbers ids;
  const MetricsRead read =
      readMetricsAnswer("https://user:s3cret@server:9100/metrics?k=s3cret", failed, {}, ids);
  EXPECT_EQ(read.refusal.find("s3cret"), std::string::npos) << read.refusal;
  EXPECT_EQ(read.refusal.rfind("machine https://server:9100/metrics: ", 0), 0u) << read.refusal;
}

TEST(MetricsMachineTest, RefreshReadsAgainAndARefusalKeepsTheLastFigures) {
  std::vector<FetchAnswer> answers = {
      served(nodeFileSystem("/dev/vda", "ext4", "/", "8192", "4096")),
      served(nodeFileSystem("/dev/vda", "ext4", "/", "8192", "2048")),
      served("<html></html>\n", "text/html"),
      served(nodeFileSystem("/dev/vda", "ext4", "/", "8192", "1024") +
             nodeFileSystem("/dev/vdb", "ext4", "/data", "4096", "4096")),
      // A new volume that sorts first: /data keeps its letter, as on the host.
      served(nodeFileSystem("/dev/vdc", "ext4", "/aaa", "4096", "4096") +
             nodeFileSystem("/dev/vda", "ext4", "/", "8192", "1024") +
             nodeFileSystem("/dev/vdb", "ext4", "/data", "4096", "4096")),
  };
  std::size_t calls = 0;
  auto fetch = [&](const std::string& url) {
    EXPECT_EQ(url, kUrl);
    return answers.at(calls++);
  };
  std::string refusal;
  const auto machine = MetricsMachine::load(kUrl, refusal, fetch);
  ASSERT_NE(machine, nullptr) << refusal;
  EXPECT_EQ(machine->name(), "server:9100");
  const auto freeOf = [&](char letter) {
    const AllocationAnswer a = machine->allocation(letter);
    return static_cast<std::uint64_t>(bytes(a.geometry.unitsFree, a.geometry));
  };
  EXPECT_EQ(freeOf('C'), 4096u);
  machine->refresh();  // the first survey lists what load() read
  EXPECT_EQ(calls, 1u);
  EXPECT_EQ(freeOf('C'), 4096u);
  machine->refresh();
  EXPECT_EQ(calls, 2u);
  EXPECT_EQ(freeOf('C'), 2048u);
  machine->refresh();  // an HTML page: the last figures stay
  EXPECT_EQ(freeOf('C'), 2048u);
  EXPECT_EQ(machine->lastRefusal(),
            "machine http://server:9100/metrics: an HTML page, not metrics");
  EXPECT_EQ(machine->refusals(), 1);
  EXPECT_EQ(machine->refusedSource(), "answer");
  // The desktop's notice says why; the map is drivemap's while the figures are old.
  EXPECT_EQ(machine->mapLines(), std::vector<std::string>{"Machine: server:9100"});
  EXPECT_EQ(machine->drive('D'), nullptr);
  machine->refresh();
  EXPECT_EQ(machine->lastRefusal(), "");
  EXPECT_EQ(freeOf('C'), 1024u);
  ASSERT_NE(machine->drive('D'), nullptr);
  EXPECT_EQ(machine->drive('D')->mountPoint, "/data");
  EXPECT_EQ(machine->allocation('E').fault, Fault::noDrive());
  EXPECT_EQ(machine->mapLines(),
            (std::vector<std::string>{"Machine: server:9100", "C:  /  EXT4  /dev/vda  ready",
                                      "D:  /data  EXT4  /dev/vdb  ready"}));
  EXPECT_EQ(machine->mapCommand(), "drivemap");
  machine->refresh();
  ASSERT_NE(machine->drive('D'), nullptr);
  EXPECT_EQ(machine->drive('D')->mountPoint, "/data");
  ASSERT_NE(machine->drive('E'), nullptr);
  EXPECT_EQ(machine->drive('E')->mountPoint, "/aaa");
}

TEST(MetricsMachineTest, FiguresStayWithTheirVolumeWhenAKeptLetterReordersThem) {
  // A new volume that sorts before /data takes the letter after it: each letter's figures are
  // still those of its own series, in either order of the page.
  const std::string root = nodeFileSystem("/dev/vda", "ext4", "/", "8192", "1024");
  const std::string data = nodeFileSystem("/dev/vdb", "ext4", "/data", "40960", "20480");
  const std::string aaa = nodeFileSystem("/dev/vdc", "ext4", "/aaa", "16384", "12288");
  for (const std::string& second : {aaa + root + data, data + root + aaa}) {
    std::vector<FetchAnswer> answers = {served(root + data), served(second)};
    std::size_t calls = 0;
    std::string refusal;
    const auto machine = MetricsMachine::load(
        kUrl, refusal, [&](const std::string&) { return answers.at(calls++); });
    ASSERT_NE(machine, nullptr) << refusal;
    machine->refresh();  // the first survey
    machine->refresh();
    ASSERT_EQ(calls, 2u);
    struct Expected {
      char letter;
      const char* mountPoint;
      std::uint64_t total, free;
    };
    for (const Expected& e : {Expected{'C', "/", 8192, 1024}, Expected{'D', "/data", 40960, 20480},
                              Expected{'E', "/aaa", 16384, 12288}}) {
      ASSERT_NE(machine->drive(e.letter), nullptr) << e.letter;
      EXPECT_EQ(machine->drive(e.letter)->mountPoint, e.mountPoint);
      const AllocationAnswer a = machine->allocation(e.letter);
      ASSERT_FALSE(a.fault) << e.letter;
      EXPECT_EQ(static_cast<std::uint64_t>(bytes(a.geometry.unitsTotal, a.geometry)), e.total)
          << e.letter;
      EXPECT_EQ(static_cast<std::uint64_t>(bytes(a.geometry.unitsFree, a.geometry)), e.free)
          << e.letter;
    }
  }
}

TEST(MetricsMachineTest, LoadRefusesAnAnswerItCannotUse) {
  std::string refusal;
  const auto machine = MetricsMachine::load(
      kUrl, refusal, [](const std::string&) { return served("<html></html>\n", "text/html"); });
  EXPECT_EQ(machine, nullptr);
  EXPECT_EQ(refusal, "machine http://server:9100/metrics: an HTML page, not metrics");
}

TEST(MetricsMachineTest, HoldsOnlyTheDevicesOfTheLastAnswer) {
  // A server that names new devices at every answer: what the machine keeps between Refreshes
  // stays what the last answer holds, while a device that stays keeps its letter.
  int answer = 0;
  bool refuse = false;
  auto fetch = [&](const std::string&) {
    if (refuse) return served("<html></html>\n", "text/html");
    ++answer;
    std::string body = nodeFileSystem("/dev/vda", "ext4", "/", "8192", "4096") +
                       nodeFileSystem("/dev/vdb", "ext4", "/zz", "8192", "4096");
    for (int i = 0; i < 5; ++i) {
      const std::string n = std::to_string(answer * 100 + i);
      body += nodeFileSystem("/dev/new" + n, "ext4", "/m" + n, "4096", "0");
    }
    return served(body);
  };
  std::string refusal;
  const auto machine = MetricsMachine::load(kUrl, refusal, fetch);
  ASSERT_NE(machine, nullptr) << refusal;
  const auto letterOf = [&](const std::string& mountPoint) {
    for (const HostDrive& volume : machine->volumes()) {
      if (volume.path == mountPoint) return volume.drive.letter;
    }
    return '?';
  };
  const char zz = letterOf("/zz");
  EXPECT_EQ(machine->devicesHeld(), 7u);
  machine->refresh();  // the first survey: what load() read
  for (int i = 0; i < 40; ++i) {
    machine->refresh();
    ASSERT_EQ(machine->lastRefusal(), "");
    EXPECT_EQ(machine->devicesHeld(), 7u) << "after " << i + 1 << " Refreshes";
    EXPECT_EQ(letterOf("/zz"), zz);
    EXPECT_EQ(letterOf("/"), 'C');
  }
  // A refused answer changes nothing of what is held.
  refuse = true;
  machine->refresh();
  EXPECT_NE(machine->lastRefusal(), "");
  EXPECT_EQ(machine->devicesHeld(), 7u);
  EXPECT_EQ(letterOf("/zz"), zz);
}

TEST(MetricsMachineTest, DeviceNumbersStayForStayingDevicesAndAreNeverGivenTwice) {
  DeviceNumbers devices;
  const auto numbersOf = [&](const std::string& body) {
    const MetricsRead read = readMetricsAnswer(kUrl, served(body), {}, devices);
    EXPECT_TRUE(read.volumes.has_value()) << read.refusal;
    std::map<std::string, std::uint32_t> numbers(devices.numbers.begin(), devices.numbers.end());
    return numbers;
  };
  const auto first = numbersOf(nodeFileSystem("/dev/a", "ext4", "/", "4096", "0") +
                               nodeFileSystem("/dev/b", "ext4", "/b", "4096", "0"));
  ASSERT_EQ(first.size(), 2u);
  const auto second = numbersOf(nodeFileSystem("/dev/a", "ext4", "/", "4096", "0") +
                                nodeFileSystem("/dev/c", "ext4", "/b", "4096", "0"));
  ASSERT_EQ(second.size(), 2u);
  EXPECT_EQ(second.at("/dev/a"), first.at("/dev/a"));
  EXPECT_NE(second.at("/dev/c"), first.at("/dev/b"));  // /dev/b's number is not given again
  EXPECT_EQ(second.count("/dev/b"), 0u);
  // Even after every number has been given, a new device takes none still held.
  devices.last = 0xFFFFFFFFu;
  devices.numbers["/dev/a"] = 1;
  const auto wrapped = numbersOf(nodeFileSystem("/dev/a", "ext4", "/", "4096", "0") +
                                 nodeFileSystem("/dev/d", "ext4", "/d", "4096", "0"));
  EXPECT_EQ(wrapped.at("/dev/a"), 1u);
  EXPECT_NE(wrapped.at("/dev/d"), 1u);
  EXPECT_NE(wrapped.at("/dev/d"), 0u);
}

TEST(MetricsMachineTest, OtherFormatsOfTheMetricsAreRefusedByTheirContentType) {
  // The same page in another format's dress: refused for what it is, not for a line of it.
  const std::string page =
      "# HELP node_filesystem_size_bytes Filesystem size in bytes.\n"
      "# TYPE node_filesystem_size_bytes gauge\n" +
      nodeFileSystem("/dev/vda", "ext4", "/", "4096", "0") + "# EOF\n";
  struct Case {
    const char* type;
    const char* reason;  // "": read
  };
  const Case cases[] = {
      {"application/openmetrics-text; version=1.0.0; charset=utf-8",
       "an OpenMetrics answer (application/openmetrics-text), not the text exposition format"},
      {"Application/OpenMetrics-Text",
       "an OpenMetrics answer (application/openmetrics-text), not the text exposition format"},
      {"application/vnd.google.protobuf; proto=io.prometheus.client.MetricFamily; "
       "encoding=delimited",
       "a protocol-buffer answer (application/vnd.google.protobuf), not the text exposition "
       "format"},
      {"text/plain; version=0.0.4; charset=utf-8", ""},
      {"text/plain", ""},
      {"", ""},
  };
  for (const Case& c : cases) {
    DeviceNumbers ids;
    const MetricsRead read = readMetricsAnswer(kUrl, served(page, c.type), {}, ids);
    if (*c.reason == '\0') {
      EXPECT_TRUE(read.volumes.has_value()) << c.type << ": " << read.refusal;
    } else {
      EXPECT_FALSE(read.volumes.has_value()) << c.type;
      EXPECT_EQ(read.refusal, std::string("machine http://server:9100/metrics: ") + c.reason);
    }
  }
}

TEST(MetricsMachineTest, MountsLeftOutOfTheLettersAreListedAsForThisHost) {
  const std::string body =
      nodeFileSystem("/dev/vda", "ext4", "/", "8192", "4096") +
      nodeFileSystem("/dev/loop3", "squashfs", "/snap/core", "65536", "0") +
      nodeFileSystem("/srv/fat.img", "fuse.fusefat", "/mnt/fat", "8192", "4096") +
      nodeFileSystem("tmpfs", "tmpfs", "/run", "8192", "8192") +
      nodeFileSystem("proc", "proc", "/proc", "0", "0") +
      nodeFileSystem("/dev/vda", "ext4", "/home", "8192", "4096");
  std::string refusal;
  const auto machine =
      MetricsMachine::load(kUrl, refusal, [&](const std::string&) { return served(body); });
  ASSERT_NE(machine, nullptr) << refusal;
  // The image file system and the FUSE mount over an image file, in mount-point order; not
  // the memory and pseudo file systems, nor the second mount of a lettered device.
  EXPECT_EQ(machine->leftOut(),
            "--  /mnt/fat  FUSEFAT  /srv/fat.img  left out: no device behind it\n"
            "--  /snap/core  SQUASHFS  /dev/loop3  left out: an image file system\n");
  // A page with nothing left out has no such lines.
  const auto plain = MetricsMachine::load(kUrl, refusal, [](const std::string&) {
    return served(nodeFileSystem("/dev/vda", "ext4", "/", "8192", "4096") +
                  nodeFileSystem("tmpfs", "tmpfs", "/run", "8192", "8192"));
  });
  ASSERT_NE(plain, nullptr) << refusal;
  EXPECT_EQ(plain->leftOut(), "");
}

}  // namespace
}  // namespace volsum::machine

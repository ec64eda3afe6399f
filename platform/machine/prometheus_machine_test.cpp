#include "platform/machine/prometheus_machine.h"

#include <gtest/gtest.h>

#include <charconv>
#include <chrono>
#include <clocale>
#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <nlohmann/json.hpp>
#include <string>
#include <tuple>
#include <vector>

#include "platform/machine/drivemap.h"
#include "tests/support/loopback.h"

namespace volsum::machine {
namespace {

using Json = nlohmann::json;
using volsum::testing::nodeFileSystem;

constexpr double kNow = 1798912230.25;

FetchAnswer served(std::string body, long status = 200, std::string type = "application/json") {
  FetchAnswer answer;
  answer.ok = true;
  answer.status = status;
  answer.contentType = std::move(type);
  answer.body = std::move(body);
  return answer;
}

/// One file system as the tests write it: for a page and for the server's answer alike.
struct FileSystem {
  std::string device;
  std::string fstype;
  std::string mountPoint;
  std::string size;  ///< "" leaves the series out
  std::string avail;
  std::string error = "0";
};

Json element(Json metric, const std::string& value, double time = kNow) {
  return Json{{"metric", std::move(metric)}, {"value", Json::array({time, value})}};
}

/// The server's answer to the machine query: the machine's series, up and the scrape time.
std::string answerOf(const std::vector<FileSystem>& fileSystems, const std::string& up = "1",
                     double scrapedAgo = 3, const std::string& instance = "web1:9100",
                     const std::vector<std::string>& jobs = {"node"}) {
  Json result = Json::array();
  for (const std::string& job : jobs) {
    for (const FileSystem& fs : fileSystems) {
      const std::tuple<const char*, std::string> series[] = {
          {"node_filesystem_avail_bytes", fs.avail},
          {"node_filesystem_device_error", fs.error},
          {"node_filesystem_size_bytes", fs.size}};
      for (const auto& [name, value] : series) {
        if (value.empty()) continue;
        result.push_back(element({{"__name__", name},
                                  {"device", fs.device},
                                  {"fstype", fs.fstype},
                                  {"instance", instance},
                                  {"job", job},
                                  {"mountpoint", fs.mountPoint}},
                                 value));
      }
    }
    if (!up.empty()) {
      result.push_back(element({{"__name__", "up"}, {"instance", instance}, {"job", job}}, up));
      result.push_back(element({{"instance", instance}, {"job", job}, {"scrape", "time"}},
                               std::to_string(kNow - scrapedAgo)));
    }
  }
  return Json{{"status", "success"}, {"data", {{"resultType", "vector"}, {"result", result}}}}
      .dump();
}

/// A label value as a metrics page writes it.
std::string pageEscaped(const std::string& value) {
  std::string out;
  for (const char c : value) {
    if (c == '\\' || c == '"') out += '\\';
    out += c == '\n' ? std::string("\\n") : std::string(1, c);
  }
  return out;
}

std::string pageOf(const std::vector<FileSystem>& fileSystems) {
  std::string page;
  for (const FileSystem& fs : fileSystems) {
    page += nodeFileSystem(pageEscaped(fs.device), fs.fstype, pageEscaped(fs.mountPoint), fs.size,
                           fs.avail, fs.error);
  }
  return page;
}

const char* const kUrl = "prometheus+http://prom:9090/?instance=web1:9100";

/// Every request the machine makes, and the answers it gets in turn (the last one again
/// once they are used up).
struct Server {
  std::vector<FetchAnswer> answers{};
  std::vector<std::string> asked{};
  PrometheusMachine::Fetch fetch() {
    return [this](const std::string& url) {
      asked.push_back(url);
      const std::size_t i = std::min(asked.size(), answers.size()) - 1;
      return answers[i];
    };
  }
};

/// The text of a percent-encoded URL query part, decoded.
std::string decodedQuery(const std::string& url) {
  const std::size_t equals = url.find("query=");
  std::string out;
  for (std::size_t i = equals + 6; i < url.size(); ++i) {
    if (url[i] == '%') {
      out += static_cast<char>(std::stoi(url.substr(i + 1, 2), nullptr, 16));
      i += 2;
    } else {
      out += url[i];
    }
  }
  return out;
}

TEST(PrometheusUrlTest, ReadsTheServerTheMachineAndTheJob) {
  struct Case {
    const char* url;
    const char* server;
    const char* instance;
    const char* job;
    const char* shown;
    bool usable;
  };
  const Case cases[] = {
      {"prometheus+http://prom:9090/?instance=web1:9100", "http://prom:9090", "web1:9100", "",
       "prometheus+http://prom:9090/", true},
      {"PROMETHEUS+HTTPS://prom/?instance=web1:9100&job=node", "HTTPS://prom", "web1:9100", "node",
       "prometheus+HTTPS://prom/", true},
      // The userinfo goes to the server, never into what is shown.
      {"prometheus+http://me:s3cret@prom:9090/?instance=a", "http://me:s3cret@prom:9090", "a", "",
       "prometheus+http://prom:9090/", true},
      // A path before the query: a server behind a prefix.
      {"prometheus+http://gw/monitoring/prom/?job=n&instance=%5B%3A%3A1%5D%3A9100",
       "http://gw/monitoring/prom", "[::1]:9100", "n", "prometheus+http://gw/monitoring/prom/",
       true},
      {"prometheus+http://gw/monitoring/prom?instance=x#top", "http://gw/monitoring/prom", "x", "",
       "prometheus+http://gw/monitoring/prom/", true},
      // No machine: the fleet.
      {"prometheus+http://prom:9090", "http://prom:9090", "", "", "prometheus+http://prom:9090/",
       true},
      {"prometheus+http://prom:9090/?instance=a+b%22c%5C", "http://prom:9090", "a+b\"c\\", "",
       "prometheus+http://prom:9090/", true},
      {"prometheus+http://prom:9090/?instanc=web1", "http://prom:9090", "", "",
       "prometheus+http://prom:9090/", false},
      {"prometheus+ftp://prom/?instance=a", "", "", "", "", false},
  };
  for (const Case& c : cases) {
    const PrometheusUrl url = parsePrometheusUrl(c.url);
    EXPECT_EQ(url.error.empty(), c.usable) << c.url << ": " << url.error;
    if (!c.usable) continue;
    EXPECT_EQ(url.server, c.server) << c.url;
    EXPECT_EQ(url.instance, c.instance) << c.url;
    EXPECT_EQ(url.job, c.job) << c.url;
    EXPECT_EQ(url.shown, c.shown) << c.url;
  }
  EXPECT_TRUE(isPrometheusUrl("prometheus+https://x/"));
  EXPECT_FALSE(isPrometheusUrl("http://x:9100/metrics"));
  EXPECT_FALSE(isPrometheusUrl("prometheus+file:///x"));
}

TEST(PrometheusQueryTest, TheMachineNameStaysALabelValue) {
  // Quotes, backslashes and line breaks in the name are escaped in the query's string; the
  // whole query is percent-encoded in the URL.
  const std::vector<std::pair<std::string, std::string>> strings = {
      {"web1:9100", "\"web1:9100\""},       {"a\"} or up{x=\"", "\"a\\\"} or up{x=\\\"\""},
      {"back\\slash", "\"back\\\\slash\""}, {"line\nbreak\x7f", "\"line\\x0abreak\\x7f\""},
      {"caf\xc3\xa9", "\"caf\xc3\xa9\""},
  };
  for (const auto& [value, quoted] : strings) EXPECT_EQ(queryString(value), quoted) << value;

  PrometheusUrl url = parsePrometheusUrl("prometheus+http://p/?instance=a%22%7D%20or%20vector(1)");
  url.job = "n\\\"";
  const std::string target = queryUrl(url, machineQuery(url));
  EXPECT_EQ(target.rfind("http://p/api/v1/query?query=", 0), 0u) << target;
  EXPECT_EQ(target.find_first_of(" \"{}\\&#+", 28), std::string::npos) << target;
  EXPECT_EQ(decodedQuery(target),
            "{__name__=~\"node_filesystem_(size|avail)_bytes|node_filesystem_device_error|up\","
            "instance=\"a\\\"} or vector(1)\",job=\"n\\\\\\\"\"} or "
            "label_replace(timestamp(up{instance=\"a\\\"} or vector(1)\",job=\"n\\\\\\\"\"}),"
            "\"scrape\",\"time\",\"\",\"\")");
  EXPECT_EQ(percentEncoded("a-Z_0.~ /?&=%+\xff"), "a-Z_0.~%20%2F%3F%26%3D%25%2B%FF");
}

TEST(PrometheusMachineTest, ListsExactlyAsTheExportersOwnPage) {
  // The same file systems through both sources: the same letters, kinds, texts and bytes,
  // figures that are not exact not ready alike.
  const std::vector<FileSystem> fileSystems = {
      {"/dev/vdb1", "ext4", "/srv", "1073741824", "536870912"},
      {"/dev/vda", "ext4", "/", "270553174016", "83663822848"},
      {"tmpfs", "tmpfs", "/run", "419430400", "419430400"},
      {"/dev/vdb1", "ext4", "/srv/bound", "1073741824", "536870912"},
      {"server:/export", "nfs4", "/net/export", "2199023255552", "1000000000000"},
      {"/dev/sdc1", "vfat", "/media/a \"quoted\" \\ name", "31914983424", "31914983424"},
      {"/dev/sdd", "xfs", "/broken", "", "", "1"},
      {"/dev/sde", "xfs", "/fraction", "1000.5", "10"},
      {"/dev/sdf", "xfs", "/nan", "NaN", "10"},
      {"/dev/sdg", "xfs", "/inf", "+Inf", "10"},
      {"/dev/sdh", "xfs", "/huge", "9007199254740993", "10"},
      {"/dev/sdi", "xfs", "/limit", "9007199254740992", "4096"},
      {"/dev/sdj", "btrfs", "/fuller", "4096", "8192"},
      {"/dev/sdk", "ext4", "/line\nbreak", "8192", "4096"},
      {"/dev/loop0", "squashfs", "/snap/core", "65000000", "0"},
  };
  std::string refusal;
  const auto exporter =
      MetricsMachine::load("http://web1:9100/metrics", refusal, [&](const std::string&) {
        FetchAnswer page = served(pageOf(fileSystems), 200, "text/plain; version=0.0.4");
        return page;
      });
  ASSERT_NE(exporter, nullptr) << refusal;
  Server server{{served(answerOf(fileSystems))}};
  const auto machine = PrometheusMachine::load(kUrl, refusal, server.fetch());
  ASSERT_NE(machine, nullptr) << refusal;
  ASSERT_EQ(server.asked.size(), 1u);

  EXPECT_EQ(volumeMapText(machine->volumes()), volumeMapText(exporter->volumes()));
  EXPECT_EQ(machine->leftOut(), exporter->leftOut());
  EXPECT_NE(volumeMapText(machine->volumes()).find("/media/a \"quoted\" \\ name"),
            std::string::npos);
  int lettered = 0;
  for (char letter = 'C'; letter <= 'Z'; ++letter) {
    const Drive* ours = machine->drive(letter);
    const Drive* theirs = exporter->drive(letter);
    ASSERT_EQ(ours == nullptr, theirs == nullptr) << letter;
    if (ours == nullptr) continue;
    ++lettered;
    EXPECT_EQ(ours->fs, theirs->fs) << letter;
    EXPECT_EQ(ours->attach, theirs->attach) << letter;
    EXPECT_EQ(ours->data, theirs->data) << letter;
    EXPECT_EQ(ours->mountPoint, theirs->mountPoint) << letter;
    const AllocationAnswer a = machine->allocation(letter);
    const AllocationAnswer b = exporter->allocation(letter);
    EXPECT_EQ(a.fault, b.fault) << letter;
    EXPECT_EQ(a.geometry.bytesPerSector, b.geometry.bytesPerSector) << letter;
    EXPECT_EQ(a.geometry.sectorsPerUnit, b.geometry.sectorsPerUnit) << letter;
    EXPECT_EQ(a.geometry.unitsTotal, b.geometry.unitsTotal) << letter;
    EXPECT_EQ(a.geometry.unitsFree, b.geometry.unitsFree) << letter;
  }
  EXPECT_EQ(lettered, 12);
  EXPECT_EQ(machine->info().description, "the machine web1:9100 at prometheus+http://prom:9090/");
}

TEST(PrometheusMachineTest, RefusedAnswersSayWhyInOneLine) {
  const std::string head = "machine web1:9100 at prometheus+http://prom:9090/: ";
  const std::vector<FileSystem> one = {{"/dev/vda", "ext4", "/", "8192", "4096"}};
  const Json emptyVector = {{"status", "success"},
                            {"data", {{"resultType", "vector"}, {"result", Json::array()}}}};
  const Json noSeries = {{"status", "success"}, {"data", Json::array()}};
  const Json someSeries = {
      {"status", "success"},
      {"data", Json::array({{{"__name__", "up"}, {"instance", "web1:9100"}, {"job", "node"}}})}};
  FetchAnswer failed;
  failed.error = "the connection was refused: nothing listens at that address and port";
  struct Case {
    const char* what;
    std::vector<FetchAnswer> answers;
    std::string url;
    std::string refusal;
    std::size_t requests;
  };
  const std::vector<Case> cases = {
      {"unknown machine",
       {served(emptyVector.dump()), served(noSeries.dump())},
       kUrl,
       head + "the server knows no such machine",
       2},
      {"unknown in its job",
       {served(emptyVector.dump()), served(noSeries.dump())},
       std::string(kUrl) + "&job=nodes",
       head + "the server knows no such machine in job nodes",
       2},
      {"stale",
       {served(emptyVector.dump()), served(someSeries.dump())},
       kUrl,
       head + "not scraped lately: the server's figures of it are older than its staleness window",
       2},
      {"scrape failed",
       {served(answerOf({}, "0", 12))},
       kUrl,
       head + "the server's last scrape of it failed 12 s ago (up is 0)",
       1},
      {"no file systems",
       {served(answerOf({}, "1", 1))},
       kUrl,
       head + "the server has no file-system series (node_filesystem_size_bytes) of it",
       1},
      {"several jobs",
       {served(answerOf(one, "1", 1, "web1:9100", {"node", "blackbox"}))},
       kUrl,
       head + "scraped by several jobs (blackbox, node): name one with &job=",
       1},
      {"query error",
       {served(R"({"status":"error","errorType":"bad_data","error":"1:2: parse error\u001b[31m"})",
               400)},
       kUrl,
       head + "the server refused the query (bad_data): 1:2: parse error?[31m",
       1},
      {"unavailable",
       {served(R"({"status":"error","errorType":"unavailable","error":"not ready"})", 503)},
       kUrl,
       head + "the server refused the query (unavailable): not ready",
       1},
      {"HTML page",
       {served("<html>404</html>", 404, "text/html")},
       kUrl,
       head + "the server answered HTTP 404",
       1},
      {"success with an error status",
       {served(answerOf(one), 500)},
       kUrl,
       head + "the server answered HTTP 500",
       1},
      {"an exporter's page",
       {served(pageOf(one), 200, "text/plain")},
       kUrl,
       head + "not a JSON answer of the query API",
       1},
      {"matrix",
       {served(R"({"status":"success","data":{"resultType":"matrix","result":[]}})")},
       kUrl,
       head + "a result of type matrix, not a vector",
       1},
      {"value no pair",
       {served(
           R"({"status":"success","data":{"resultType":"vector","result":[{"metric":{},"value":[1,2]}]}})")},
       kUrl,
       head + "an element of the result has no [time, \"value\"] pair",
       1},
      {"label no text",
       {served(
           R"({"status":"success","data":{"resultType":"vector","result":[{"metric":{"a":1},"value":[1,"2"]}]}})")},
       kUrl,
       head + "an element of the result has no labels",
       1},
      {"cut short",
       {served(answerOf(one).substr(0, 80))},
       kUrl,
       head + "not a JSON answer of the query API",
       1},
      {"no connection",
       {failed},
       kUrl,
       head + "the connection was refused: nothing listens at that address and port",
       1},
      {"bad series answer",
       {served(emptyVector.dump()), served("{}", 404)},
       kUrl,
       head + "the server has no recent figures of it (asking whether it knows it: the server "
              "answered HTTP 404)",
       2},
  };
  for (const Case& c : cases) {
    Server server{c.answers};
    std::string refusal;
    const auto machine = PrometheusMachine::load(c.url, refusal, server.fetch());
    EXPECT_EQ(machine, nullptr) << c.what;
    EXPECT_EQ(refusal, c.refusal) << c.what;
    EXPECT_EQ(server.asked.size(), c.requests) << c.what;
  }
  std::string refusal;
  EXPECT_EQ(PrometheusMachine::load("prometheus+http://prom:9090/", refusal,
                                    [](const std::string&) { return served("{}"); }),
            nullptr);
  EXPECT_EQ(refusal,
            "machine prometheus+http://prom:9090/: the URL names no machine (add "
            "?instance=host:port; drivemap lists them)");
}

TEST(PrometheusMachineTest, WarningsDoNotRefuseTheFigures) {
  Json answer = Json::parse(answerOf({{"/dev/vda", "ext4", "/", "8192", "4096"}}));
  answer["warnings"] = {"remote read of one store failed"};
  Server server{{served(answer.dump())}};
  std::string refusal;
  const auto machine = PrometheusMachine::load(kUrl, refusal, server.fetch());
  ASSERT_NE(machine, nullptr) << refusal;
  EXPECT_EQ(machine->allocation('C').geometry.unitsTotal, 2u);
  answer["warnings"] = "not a list";
  server = Server{{served(answer.dump())}};
  EXPECT_EQ(PrometheusMachine::load(kUrl, refusal, server.fetch()), nullptr);
  EXPECT_NE(refusal.find("warnings are no list"), std::string::npos) << refusal;
}

TEST(PrometheusMachineTest, RefreshAsksOnceAndARefusalKeepsTheLastFigures) {
  const std::vector<FileSystem> first = {{"/dev/vda", "ext4", "/", "8192", "4096"},
                                         {"/dev/vdb", "ext4", "/srv", "16384", "4096"}};
  const std::vector<FileSystem> second = {{"/dev/vdb", "ext4", "/srv", "16384", "8192"},
                                          {"/dev/vda", "ext4", "/", "8192", "0"}};
  Server server{{served(answerOf(first, "1", 2))}};
  std::string refusal;
  auto machine = PrometheusMachine::load(
      "prometheus+http://me:pa55word@prom:9090/?instance=web1:9100", refusal, server.fetch());
  ASSERT_NE(machine, nullptr) << refusal;
  EXPECT_EQ(server.asked[0].rfind("http://me:pa55word@prom:9090/api/v1/query?query=", 0), 0u);
  machine->refresh();  // the first survey: what load() read
  EXPECT_EQ(server.asked.size(), 1u);

  // The machine fails its scrape: the last good figures stay, the refusal says why.
  server.answers.push_back(served(answerOf({}, "0", 5)));
  machine->refresh();
  EXPECT_EQ(server.asked.size(), 2u);
  EXPECT_EQ(machine->refusals(), 1);
  EXPECT_EQ(machine->lastRefusal(),
            "machine web1:9100 at prometheus+http://prom:9090/: the server's last scrape of it "
            "failed 5 s ago (up is 0)");
  EXPECT_EQ(machine->lastRefusal().find("pa55word"), std::string::npos);
  EXPECT_EQ(machine->allocation('D').geometry.unitsFree, 1u);
  EXPECT_EQ(machine->mapLines().size(), 1u);

  // Back again: the new figures, the letters kept for the volumes that stay.
  server.answers.push_back(served(answerOf(second, "1", 1)));
  machine->refresh();
  EXPECT_EQ(server.asked.size(), 3u);
  EXPECT_EQ(machine->lastRefusal(), "");
  EXPECT_EQ(machine->drive('C')->mountPoint, "/");
  EXPECT_EQ(machine->drive('D')->mountPoint, "/srv");
  EXPECT_EQ(machine->allocation('D').geometry.unitsFree, 2u);
  EXPECT_EQ(machine->allocation('C').geometry.unitsFree, 0u);
  EXPECT_EQ(machine->mapLines().size(), 3u);
  EXPECT_EQ(machine->mapLines()[0].rfind("Machine: web1:9100, scraped ", 0), 0u);
}

TEST(PrometheusMachineTest, TheDisplayNameSaysHowOldTheFiguresAre) {
  Server server{{served(answerOf({{"/dev/vda", "ext4", "/", "8192", "4096"}}, "1", 12))}};
  std::string refusal;
  const auto machine = PrometheusMachine::load(kUrl, refusal, server.fetch());
  ASSERT_NE(machine, nullptr) << refusal;
  const auto now = PrometheusMachine::Clock::now();
  // The server's age of the figures, and the time since they were fetched on top.
  EXPECT_EQ(machine->displayNameAt(now), "web1:9100, scraped 12 s ago");
  EXPECT_EQ(machine->displayNameAt(now + std::chrono::seconds(50)), "web1:9100, scraped 62 s ago");
  EXPECT_EQ(machine->displayNameAt(now + std::chrono::minutes(10)),
            "web1:9100, scraped 10 min ago");
  EXPECT_EQ(machine->displayNameAt(now - std::chrono::seconds(5)), "web1:9100, scraped 12 s ago");
  // Series without an up series (no scrape time): the name alone.
  Server noUp{{served(answerOf({{"/dev/vda", "ext4", "/", "8192", "4096"}}, ""))}};
  const auto bare = PrometheusMachine::load(kUrl, refusal, noUp.fetch());
  ASSERT_NE(bare, nullptr) << refusal;
  EXPECT_EQ(bare->displayName(), "web1:9100");

  const std::vector<std::pair<double, std::string>> ages = {{-3, "0 s"},
                                                            {0.4, "0 s"},
                                                            {0.6, "1 s"},
                                                            {119, "119 s"},
                                                            {120, "2 min"},
                                                            {7199, "119 min"},
                                                            {7200, "2 h"},
                                                            {3 * 86400.0, "3 days"},
                                                            {1e300, "11574074074 days"}};
  for (const auto& [seconds, text] : ages) EXPECT_EQ(ageText(seconds), text) << seconds;
}

TEST(PrometheusFleetTest, ListsTheMachinesWithFileSystemSeries) {
  const PrometheusUrl url = parsePrometheusUrl("prometheus+http://prom:9090/");
  Json result = Json::array();
  const auto machine = [&](const std::string& instance, const std::string& job,
                           const std::string& volumes, const std::string& up, double ago) {
    if (!volumes.empty()) {
      result.push_back(
          element({{"instance", instance}, {"job", job}, {"scrape", "volumes"}}, volumes));
    }
    if (!up.empty()) {
      result.push_back(element(
          {{"__name__", "up"}, {"instance", instance}, {"job", job}, {"scrape", "up"}}, up));
      result.push_back(element({{"instance", instance}, {"job", job}, {"scrape", "time"}},
                               std::to_string(kNow - ago)));
    }
  };
  machine("web2:9100", "node", "3", "1", 4);
  machine("web1:9100", "node", "1", "0", 30);
  machine("db1:9100", "node", "12", "", 0);             // gone from the targets
  machine("prom:9090", "prometheus", "", "1", 2);       // no file systems: not listed
  machine("web1:9100", "other\x1b[2J", "2", "1", 600);  // a second job of one instance
  const Json answer = {{"status", "success"},
                       {"data", {{"resultType", "vector"}, {"result", result}}}};
  std::vector<std::string> asked;
  const FleetRead fleet = askFleet(url, [&](const std::string& target) {
    asked.push_back(target);
    return served(answer.dump());
  });
  ASSERT_TRUE(fleet.ok) << fleet.refusal;
  ASSERT_EQ(asked.size(), 1u);
  EXPECT_EQ(decodedQuery(asked[0]),
            "label_replace(count by (instance,job) (last_over_time(node_filesystem_size_bytes{}"
            "[5m])),\"scrape\",\"volumes\",\"\",\"\") or label_replace(up{},\"scrape\",\"up\","
            "\"\",\"\") or label_replace(timestamp(up{}),\"scrape\",\"time\",\"\",\"\")");
  EXPECT_EQ(fleetText(fleet.machines),
            "db1:9100  node  12 file systems  not scraped lately\n"
            "web1:9100  node  1 file system  last scrape failed 30 s ago\n"
            "web1:9100  other?[2J  2 file systems  scraped 10 min ago\n"
            "web2:9100  node  3 file systems  scraped 4 s ago\n");

  const FleetRead refused =
      readFleetAnswer(url, served(R"({"status":"error","errorType":"timeout","error":"t"})", 503));
  EXPECT_FALSE(refused.ok);
  EXPECT_EQ(refused.refusal,
            "machines at prometheus+http://prom:9090/: the server refused the query (timeout): t");
  // A job in the URL keeps the fleet to that job.
  const PrometheusUrl nodes = parsePrometheusUrl("prometheus+http://prom:9090/?job=node");
  EXPECT_NE(fleetQuery(nodes).find("node_filesystem_size_bytes{job=\"node\"}[5m]"),
            std::string::npos);
}

TEST(PrometheusMachineTest, AnswerNumbersReadAsFromCharsReadsThem) {
  // The C++ library's reader is the reference: the same texts taken, the same doubles, bit for
  // bit; nullopt wherever it stops early, fails or is out of range.
  const std::vector<std::string> texts = {"0",
                                          "-0",
                                          "1",
                                          "1735862400.123",
                                          "1.5e12",
                                          "1E+3",
                                          "2.5e-3",
                                          ".5",
                                          "5.",
                                          "-.5e1",
                                          "9007199254740993",
                                          "0.1",
                                          "123456789012345678901234567890",
                                          "1e308",
                                          "1e309",
                                          "-1e309",
                                          "1e-400",
                                          "NaN",
                                          "nan",
                                          "-nan",
                                          "nan(123)",
                                          "nan()",
                                          "inf",
                                          "-Inf",
                                          "INFINITY",
                                          "infinity",
                                          "infinit",
                                          "+Inf",
                                          "+1",
                                          " 1",
                                          "1 ",
                                          "",
                                          "-",
                                          ".",
                                          "e5",
                                          "1e",
                                          "1e+",
                                          "0x10",
                                          "1.2.3",
                                          "1,5",
                                          "nan(",
                                          "nan(a b)",
                                          "1e5x",
                                          "--1",
                                          "Inf ",
                                          "in"};
  for (const std::string& text : texts) {
    double expected = 0;
    const char* end = text.data() + text.size();
    const auto [stop, error] = std::from_chars(text.data(), end, expected);
    const std::optional<double> read = answerNumber(text);
    if (error != std::errc() || stop != end) {
      EXPECT_FALSE(read.has_value()) << '"' << text << "\" gave " << *read;
      continue;
    }
    ASSERT_TRUE(read.has_value()) << '"' << text << '"';
    if (std::isnan(expected)) {
      EXPECT_TRUE(std::isnan(*read)) << text;
    } else {
      EXPECT_EQ(std::memcmp(&expected, &*read, sizeof expected), 0)
          << '"' << text << "\": " << *read << " against " << expected;
    }
  }
}

TEST(PrometheusMachineTest, AnswerNumbersKeepTheirPointInACommaLocale) {
  // A user's locale whose decimal point is a comma changes nothing. The locale is compiled
  // for the test (the machine need not have it).
  char folder[] = "/tmp/volsum-locale.XXXXXX";
  ASSERT_NE(mkdtemp(folder), nullptr);
  const std::string command =
      std::string("localedef -i de_DE -f UTF-8 ") + folder + "/de_DE.UTF-8 >/dev/null 2>&1";
  if (std::system(command.c_str()) != 0) {
    std::filesystem::remove_all(folder);
    GTEST_SKIP() << "localedef cannot compile de_DE here";
  }
  setenv("LOCPATH", folder, 1);
  ASSERT_NE(std::setlocale(LC_ALL, "de_DE.UTF-8"), nullptr);
  EXPECT_STREQ(std::localeconv()->decimal_point, ",");
  EXPECT_EQ(answerNumber("1735862400.5"), 1735862400.5);
  EXPECT_EQ(answerNumber("1,5"), std::nullopt);
  std::setlocale(LC_ALL, "C");
  unsetenv("LOCPATH");
  std::filesystem::remove_all(folder);
}

}  // namespace
}  // namespace volsum::machine

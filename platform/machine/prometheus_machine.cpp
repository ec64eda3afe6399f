/*
 * Turns a Prometheus server's answers about one machine into the volumes of a drive model, and
 * lists the machines such a server knows. Loading parses the URL, asks the server and builds the
 * machine only if volumes came back; a later refresh asks again with the same fetch and device
 * numbers, and keeps the old volumes when the answer is refused. Both go through one reader, which
 * checks the scrape state and then rewrites the samples as metrics page records for the shared
 * mapping. An answer without any figures leads to a second request that settles the wording of the
 * refusal. The fleet functions at the end work without a machine object.
 */
#include "platform/machine/prometheus_machine.h"

#include <cctype>
#include <cerrno>
#include <clocale>
#include <cstdlib>
#include <deque>
#include <map>
#include <set>
#include <utility>

#include "platform/machine/deadline_statvfs.h"
#include "platform/machine/drivemap.h"
#include "platform/machine/machine_file.h"
#include "platform/machine/metrics_text.h"
#include "platform/machine/system_text.h"

namespace volsum::machine {
namespace {

/// Whether text is a number as std::from_chars reads one in its general form: an optional
/// minus, digits with an optional point (at least one digit in all) and an optional exponent,
/// or inf, infinity or nan (nan(chars) included), in any case. No blank, plus sign or 0x.
bool numberText(std::string_view text) {
  // Starts behind a leading minus. A lone "-" leaves no digits to count and is turned down by the
  // mantissa test.
  std::size_t i = text.empty() || text[0] != '-' ? 0 : 1;
  const auto lower = [&](std::size_t at) {
    return static_cast<char>(text[at] | 0x20);  // letters only: compared with lower case
  };
  const auto word = [&](std::string_view w) {
    // The index is at most the text's size, so the subtraction cannot wrap, and the loop below
    // stays inside the text.
    if (text.size() - i < w.size()) return false;
    for (std::size_t k = 0; k < w.size(); ++k) {
      if (lower(i + k) != w[k]) return false;
    }
    return true;
  };
  // The longer word must be tried first: "infinity" also begins with "inf", and that test would
  // turn it down for its length.
  if (word("infinity")) return text.size() - i == 8;
  if (word("inf")) return text.size() - i == 3;
  if (word("nan")) {
    i += 3;
    if (i == text.size()) return true;
    // For "nan(" the last character is the parenthesis itself, so it fails here; "nan()" passes
    // with nothing between.
    if (text[i] != '(' || text.back() != ')') return false;
    for (std::size_t k = i + 1; k + 1 < text.size(); ++k) {
      const char c = text[k];
      // The cast matters because isalnum is undefined for a negative char, which a byte above 127
      // can be.
      if (!std::isalnum(static_cast<unsigned char>(c)) && c != '_') return false;
    }
    return true;
  }
  const auto digits = [&] {
    // Moves the shared index past the digits and returns how many there were, so the callers can
    // tell none from some.
    const std::size_t from = i;
    while (i < text.size() && text[i] >= '0' && text[i] <= '9') ++i;
    return i - from;
  };
  // Digits on both sides of the point count together: ".5" and "5." each give 1 and pass, "."
  // gives 0 and fails.
  std::size_t mantissa = digits();
  if (i < text.size() && text[i] == '.') {
    ++i;
    mantissa += digits();
  }
  if (mantissa == 0) return false;
  if (i < text.size() && lower(i) == 'e') {
    ++i;
    if (i < text.size() && (text[i] == '+' || text[i] == '-')) ++i;
    // An exponent without digits is not part of the number: from_chars stops before it.
    if (digits() == 0) return false;
  }
  return i == text.size();
}

}  // namespace

std::optional<double> answerNumber(std::string_view text) {
  // Must come first: strtod_l itself would also take leading blanks, a plus sign and hexadecimal.
  if (!numberText(text)) return std::nullopt;
  // Made once and kept for the life of the process. With the C locale the decimal point is a
  // point, whatever locale the program has set.
  static const locale_t cLocale = newlocale(LC_ALL_MASK, "C", locale_t{});
  if (cLocale == locale_t{}) return std::nullopt;
  const std::string copy(text);  // strtod_l wants the text ended by a NUL
  char* stop = nullptr;
  // strtod_l sets errno on a range error but does not clear it on success, so an old ERANGE would
  // spoil a good number. Text such as "1e999" has the right form and is refused by this check.
  errno = 0;
  const double value = strtod_l(copy.c_str(), &stop, cLocale);
  if (errno == ERANGE || stop != copy.c_str() + copy.size()) return std::nullopt;
  return value;
}

namespace {

/// A label value written as a metrics page writes it (between its quotes): backslash, quote
/// and line feed escaped, so that the mapping reads back the value itself.
void appendEscaped(std::string& out, std::string_view value) {
  for (const char c : value) {
    if (c == '\\' || c == '"') {
      out += '\\';
      out += c;
    } else if (c == '\n') {
      out += "\\n";
    } else {
      out += c;
    }
  }
}

/// The fetch the sources use unless given another: the HTTP helper, within the deadline and
/// the exporter source's size limit.
PrometheusMachine::Fetch defaultFetch() {
  // The deadline and the helper path are looked up at each fetch, not when the function object is
  // made.
  return [](const std::string& target) {
    return fetchUrl(target, deadlineFromEnvironment(), kMaxMetricsBytes, fetchHelperPath());
  };
}

std::string shownName(std::string_view text) { return codePageText(text, std::string::npos); }

}  // namespace

std::string prometheusRefusalHead(const PrometheusUrl& url) {
  return "machine " + cleanSystemText(url.instance) + " at " + url.shown + ": ";
}

// The checks run from the most general failure to the narrowest, and each refusal returns with the
// volumes unset, which is how callers recognise it. Only the case without any figures also sets
// absent.
PrometheusRead readPrometheusAnswer(const PrometheusUrl& url, const FetchAnswer& answer,
                                    const std::vector<HostDrive>& before, DeviceNumbers& devices) {
  PrometheusRead read;
  const std::string head = prometheusRefusalHead(url);
  const QueryAnswer query = readQueryAnswer(answer);
  if (!query.ok) {
    read.refusal = head + query.refusal;
    return read;
  }
  const std::vector<std::string_view>& names = mappedSeries();
  // These pointers lead into the query's samples, so they hold only as long as the query does.
  std::vector<const QuerySample*> fileSystems;
  const QuerySample* up = nullptr;
  const QuerySample* scraped = nullptr;
  std::set<std::string> jobs;
  for (const QuerySample& sample : query.samples) {
    const std::string& name = sample.label("__name__");
    if (name == "up") {
      up = &sample;
      jobs.insert(sample.label("job"));
    } else if (name.empty() && sample.label("scrape") == "time") {
      // This nameless sample carries the time of the last scrape as its value, and the time of the
      // answer as its own time.
      scraped = &sample;
    } else {
      for (const std::string_view mapped : names) {
        if (name == mapped) fileSystems.push_back(&sample);
      }
    }
  }
  // Without a job in the URL, the file systems of several jobs would run together into one
  // machine. The set gives each job once, in sorted order.
  if (url.job.empty() && jobs.size() > 1) {
    std::string list;
    for (const std::string& job : jobs) {
      // Tested before a job is added, so the list can pass the limit by one quoted name before it
      // is cut short.
      if (list.size() > 4 * kRefusalQuoteBytes) {
        list += ", ...";
        break;
      }
      list += (list.empty() ? "" : ", ") + refusalQuote(job);
    }
    read.refusal = head + "scraped by several jobs (" + list + "): name one with &job=";
    return read;
  }
  if (up != nullptr && scraped != nullptr) {
    // An answer at time 1000 with a scrape at 985 gives an age of 15 seconds. A negative age is
    // treated as unknown wherever it is shown.
    if (const auto at = answerNumber(scraped->value)) read.age = scraped->time - *at;
  }
  // An up sample alone is not absence: it goes on to the tests below, which tell a failed scrape
  // from a missing exporter series.
  if (up == nullptr && fileSystems.empty()) {
    read.absent = true;
    read.refusal = head + "the server has no recent figures of it";
    return read;
  }
  if (up != nullptr) {
    const std::optional<MetricValue> value = parseMetricValue(up->value);
    // An unreadable or inexact value counts as a failed scrape too. If the answer has file systems
    // but no up sample, this test is skipped.
    if (!value || value->exact != std::optional<std::uint64_t>(1)) {
      read.refusal = head + "the server's last scrape of it failed";
      if (read.age >= 0) read.refusal += " " + ageText(read.age) + " ago";
      read.refusal += " (up is " + refusalQuote(up->value) + ")";
      return read;
    }
  }
  bool any = false;
  for (const QuerySample* sample : fileSystems) {
    const std::string& name = sample->label("__name__");
    // Relies on the order of mappedSeries: positions 0 and 2 must hold the series that count as
    // evidence of file systems, and the list must have at least three entries.
    any = any || name == names[0] || name == names[2];
  }
  if (!any) {
    read.refusal = head + "the server has no file-system series (node_filesystem_size_bytes) of it";
    return read;
  }
  // The same records as a metrics page gives: the name, the labels the mapping reads in the
  // page's escapes, the value as the page's number rules take it.
  std::vector<std::string> labelTexts;
  labelTexts.reserve(fileSystems.size());
  std::vector<MetricSample> samples;
  samples.reserve(fileSystems.size());
  for (const QuerySample* sample : fileSystems) {
    std::string& labels = labelTexts.emplace_back();
    // The fixed key order gives labels such as device="/dev/sda1",fstype="ext4",mountpoint="/"
    // whatever order the server sent; other labels are dropped.
    for (const char* key : {"device", "fstype", "mountpoint"}) {
      for (const auto& [name, value] : sample->labels) {
        if (name != key) continue;
        labels += labels.empty() ? "" : ",";
        labels += name + "=\"";
        appendEscaped(labels, value);
        labels += '"';
      }
    }
    MetricSample& record = samples.emplace_back();
    for (const std::string_view mapped : names) {
      if (sample->label("__name__") == mapped) record.name = mapped;
    }
    // An unreadable value becomes a default one instead of dropping the record, so records and
    // label texts stay paired by index.
    record.value = parseMetricValue(sample->value).value_or(MetricValue{});
  }
  // The labels are attached only now that labelTexts has stopped growing, so no record can refer
  // to a string that has since moved. The texts must outlive the mapping call below.
  for (std::size_t i = 0; i < samples.size(); ++i) samples[i].labels = labelTexts[i];
  read.volumes = volumesFromMetrics(samples, before, devices, &read.leftOut, &read.unlettered);
  return read;
}

// Tells three cases apart after an empty answer: the series question itself failed, the server
// knows the machine but its figures are stale, or it does not know it at all.
std::string absenceRefusal(const PrometheusUrl& url, const FetchAnswer& seriesAnswer) {
  const std::string head = prometheusRefusalHead(url);
  const QueryAnswer series = readQueryAnswer(seriesAnswer, true);
  if (!series.ok) {
    return head +
           "the server has no recent figures of it (asking whether it knows it: " + series.refusal +
           ")";
  }
  if (!series.samples.empty()) {
    return head +
           "not scraped lately: the server's figures of it are older than its staleness "
           "window";
  }
  std::string refusal = head + "the server knows no such machine";
  if (!url.job.empty()) refusal += " in job " + refusalQuote(url.job);
  return refusal;
}

// Makes one request, or two when the first finds nothing, so an absent machine can take two
// fetches' time.
PrometheusRead PrometheusMachine::ask(const PrometheusUrl& url, const Fetch& fetch,
                                      const std::vector<HostDrive>& before,
                                      DeviceNumbers& devices) {
  PrometheusRead read =
      readPrometheusAnswer(url, fetch(queryUrl(url, machineQuery(url))), before, devices);
  if (read.absent) read.refusal = absenceRefusal(url, fetch(seriesUrl(url)));
  return read;
}

std::unique_ptr<PrometheusMachine> PrometheusMachine::load(const std::string& text,
                                                           std::string& refusal, Fetch fetch) {
  PrometheusUrl url = parsePrometheusUrl(text);
  if (!url.error.empty()) {
    refusal = "machine " + url.shown + ": " + url.error;
    return nullptr;
  }
  if (url.instance.empty()) {
    refusal = "machine " + url.shown +
              ": the URL names no machine (add ?instance=host:port; drivemap lists them)";
    return nullptr;
  }
  // Replaced before the first use, since ask calls the fetch without testing it.
  if (!fetch) fetch = defaultFetch();
  DeviceNumbers devices;
  PrometheusRead read = ask(url, fetch, {}, devices);
  if (!read.volumes) {
    refusal = read.refusal;
    return nullptr;
  }
  // Taken once the answer is in, because the scrape's age is counted on from this moment.
  const Clock::time_point fetched = Clock::now();
  return std::unique_ptr<PrometheusMachine>(new PrometheusMachine(
      std::move(url), std::move(fetch), std::move(read), std::move(devices), fetched));
}

// The volumes must be set, as they are dereferenced unchecked; load makes sure of it. The name is
// built from url_, so url_ has to be declared before name_ in the class. The body also reads url_,
// the parameter having been moved from.
PrometheusMachine::PrometheusMachine(PrometheusUrl url, Fetch fetch, PrometheusRead read,
                                     DeviceNumbers devices, Clock::time_point fetched)
    : url_(std::move(url)),
      name_(shownName(url_.instance)),
      fetch_(std::move(fetch)),
      volumes_(std::move(*read.volumes), std::move(read.unlettered), std::move(read.leftOut)),
      devices_(std::move(devices)),
      age_(read.age),
      fetched_(fetched) {
  info_.description = "the machine " + cleanSystemText(url_.instance) + " at " + url_.shown;
  info_.longNames = true;
  info_.extendedFree = true;
}

void PrometheusMachine::refresh() {
  if (volumes_.firstSurvey()) return;  // it lists what load() read a moment ago
  // The lettered volumes of the last survey and the kept device numbers go into the mapping along
  // with the new answer.
  PrometheusRead read = ask(url_, fetch_, volumes_.lettered(), devices_);
  if (!read.volumes) {
    // The last good volumes stay, figures, age and all; whoever shows the model says why.
    volumes_.refuse(std::move(read.refusal));
    return;
  }
  volumes_.take(std::move(*read.volumes), std::move(read.unlettered), std::move(read.leftOut));
  age_ = read.age;
  fetched_ = Clock::now();
}

// Adds the time since the fetch to the age the scrape had then: 15 seconds old at the fetch and
// shown 60 seconds later gives 75. After a refused refresh both stay as they were, so the shown
// age keeps growing.
std::string PrometheusMachine::displayNameAt(Clock::time_point now) const {
  if (age_ < 0) return name_;
  const double since = std::chrono::duration<double>(now - fetched_).count();
  return name_ + ", scraped " + ageText(age_ + (since > 0 ? since : 0)) + " ago";
}

std::vector<std::string> PrometheusMachine::mapLines() const {
  return volumes_.mapLines("Machine: " + displayName());
}

const std::vector<HostDrive>& PrometheusMachine::volumes() const { return volumes_.all(); }

const Drive* PrometheusMachine::drive(char letter) const { return volumes_.drive(letter); }

AllocationAnswer PrometheusMachine::allocation(char letter) { return volumes_.allocation(letter); }

// Joins three kinds of rows by instance and job. Only a volumes row creates a machine; up and time
// rows without one are dropped.
FleetRead readFleetAnswer(const PrometheusUrl& url, const FetchAnswer& answer) {
  FleetRead read;
  const QueryAnswer query = readQueryAnswer(answer);
  if (!query.ok) {
    read.refusal = "machines at " + url.shown + ": " + query.refusal;
    return read;
  }
  // The map's order is the order of the result: by instance, then by job.
  std::map<std::pair<std::string, std::string>, FleetMachine> machines;
  std::map<std::pair<std::string, std::string>, double> scraped;
  for (const QuerySample& sample : query.samples) {
    const std::string& kind = sample.label("scrape");
    const std::pair<std::string, std::string> key(sample.label("instance"), sample.label("job"));
    if (kind == "volumes") {
      const std::optional<MetricValue> count = parseMetricValue(sample.value);
      // A count that is unreadable, inexact or zero leaves the machine out of the list.
      if (!count || !count->exact || *count->exact == 0) continue;
      FleetMachine& machine = machines[key];
      machine.instance = key.first;
      machine.job = key.second;
      machine.volumes = *count->exact;
    } else if (kind == "up") {
      // The emplace leaves a time already stored alone, while the time branch overwrites the -1,
      // so the two rows may come in either order.
      scraped.emplace(key, -1);  // known to be scraped; the time follows
    } else if (kind == "time") {
      if (const auto at = answerNumber(sample.value)) scraped[key] = sample.time - *at;
    }
  }
  // A second pass, because an up row may come before the volumes row that creates its machine.
  for (const QuerySample& sample : query.samples) {
    if (sample.label("scrape") != "up") continue;
    const auto it = machines.find({sample.label("instance"), sample.label("job")});
    if (it == machines.end()) continue;
    const std::optional<MetricValue> up = parseMetricValue(sample.value);
    // Stays unset for a machine without an up row, which the listing shows differently from a
    // failed scrape.
    it->second.up = up && up->exact == std::optional<std::uint64_t>(1);
    if (const auto age = scraped.find(it->first); age != scraped.end()) {
      it->second.age = age->second;
    }
  }
  read.machines.reserve(machines.size());
  for (auto& [key, machine] : machines) read.machines.push_back(std::move(machine));
  // Set even when the list is empty: a server without such machines is an answer, not a refusal.
  read.ok = true;
  return read;
}

FleetRead askFleet(const PrometheusUrl& url, const PrometheusMachine::Fetch& fetch) {
  const std::string target = queryUrl(url, fleetQuery(url));
  return readFleetAnswer(url, fetch ? fetch(target) : defaultFetch()(target));
}

// Writes one line for each machine, such as "web1:9100  node  1 file system  not scraped lately",
// with "-" for an empty job. An unknown age leaves the time off.
std::string fleetText(const std::vector<FleetMachine>& machines) {
  std::string out;
  for (const FleetMachine& machine : machines) {
    out += shownName(machine.instance);
    out += "  ";
    out += machine.job.empty() ? std::string("-") : shownName(machine.job);
    out += "  " + std::to_string(machine.volumes) +
           (machine.volumes == 1 ? " file system" : " file systems");
    if (!machine.up) {
      out += "  not scraped lately";
    } else {
      out += *machine.up ? "  scraped" : "  last scrape failed";
      if (machine.age >= 0) out += " " + ageText(machine.age) + " ago";
    }
    out += '\n';
  }
  return out;
}

}  // namespace volsum::machine

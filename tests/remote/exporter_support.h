#pragma once
// What the tests with a real node exporter (and a real metrics server) share: a free loopback
// port, whether one answers, the exporter's mount exclusion for a test's own folder, and why
// a machine cannot run them.

#include <string>
#include <vector>

namespace volsum::testing {

/// The whole text of a file ("" when it cannot be read).
std::string readWholeFile(const std::string& path);
/// A port on 127.0.0.1 that was free a moment ago.
int freeLoopbackPort();
/// Whether something accepts connections on 127.0.0.1:port.
bool loopbackPortAnswers(int port);
/// A regular expression (RE2, as the exporter reads it) that matches every path not below
/// directory: the exporter then reports only the mounts of that test.
std::string notBelow(const std::string& directory);
/// Why this machine cannot run an exporter in a namespace of its own, with loop volumes and the
/// programs `needed` (full paths, each with its Debian package after a space); "" when it can.
std::string exporterTestUnavailable(const std::vector<std::string>& needed);

}  // namespace volsum::testing

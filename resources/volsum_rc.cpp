// Build step: compiles a resource script and the icons it names into the C++ source of one
// program's resource set.
//   volsum_rc SCRIPT PROGRAM OUTPUT.cpp [FUNCTION]
// PROGRAM (VOLSUM or VOLSUM16) chooses the script's conditional parts; FUNCTION names the
// defined function (default volsumProgramResources). Icon files are found beside the script.

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <sstream>
#include <stdexcept>
#include <string>

#include "resources/cpp_writer.h"
#include "resources/icon_art.h"
#include "resources/rc_error.h"
#include "resources/rc_script.h"

namespace {

int fail(const std::string& message) {
  std::fprintf(stderr, "%s\n", message.c_str());
  return 1;
}

bool readFile(const std::string& name, std::string& content) {
  std::ifstream in(name, std::ios::binary);
  if (!in) return false;
  std::stringstream s;
  s << in.rdbuf();
  content = s.str();
  return true;
}

bool isIdentifier(const std::string& name) {
  if (name.empty() || (name[0] >= '0' && name[0] <= '9')) return false;
  for (char c : name) {
    const bool ok =
        (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '_';
    if (!ok) return false;
  }
  return true;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc != 4 && argc != 5) return fail("usage: volsum_rc SCRIPT PROGRAM OUTPUT.cpp [FUNCTION]");
  const std::string scriptName = argv[1];
  const std::string program = argv[2];
  const std::string outputName = argv[3];
  const std::string function = argc == 5 ? argv[4] : "volsumProgramResources";
  if (!volsum::resources::rc::isKnownProgram(program)) {
    return fail("volsum_rc: unknown program " + program + " (VOLSUM or VOLSUM16)");
  }
  if (!isIdentifier(function)) return fail("volsum_rc: bad function name " + function);
  std::remove(outputName.c_str());  // a failed run leaves no stale output behind

  std::string script;
  if (!readFile(scriptName, script)) {
    return fail("volsum_rc: " + scriptName + ": " + std::strerror(errno));
  }
  const std::size_t slash = scriptName.rfind('/');
  const std::string dir = slash == std::string::npos ? "" : scriptName.substr(0, slash + 1);

  std::string generated;
  try {
    auto loadIcon = [&](const std::string& path) {
      const std::string name = !path.empty() && path[0] == '/' ? path : dir + path;
      std::string art;
      if (!readFile(name, art)) {
        throw std::runtime_error("cannot read " + name + ": " + std::strerror(errno));
      }
      return volsum::resources::rc::parseIconArt(art, name);
    };
    const auto parsed = volsum::resources::rc::parseScript(script, scriptName, program, loadIcon);
    generated = volsum::resources::rc::writeCpp(parsed, program, scriptName, function);
  } catch (const std::exception& e) {
    return fail(e.what());
  }

  std::ofstream out(outputName, std::ios::binary);
  out << generated;
  out.close();
  if (!out) {
    std::remove(outputName.c_str());
    return fail("volsum_rc: cannot write " + outputName);
  }
  return 0;
}

#pragma once
// Writing a parsed script as the C++ source of a program's resource set.

#include <string>

#include "resources/rc_model.h"

namespace volsum::resources::rc {

/// The .cpp text defining `const pm::ResourceSet& <function>()` in namespace volsum::resources.
std::string writeCpp(const Script& script, const std::string& program, const std::string& source,
                     const std::string& function);

}  // namespace volsum::resources::rc

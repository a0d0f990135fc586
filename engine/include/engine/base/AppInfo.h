// The application's version text, as shown in help ("<version>") and by `zindle --version`.
#pragma once

#include <string>

namespace engine {

const std::string& versionText();

}  // namespace engine

#include <engine/base/AppInfo.h>

namespace engine {

const std::string& versionText() {
    static const std::string version = ZINDLE_VERSION_TEXT;
    return version;
}

}  // namespace engine

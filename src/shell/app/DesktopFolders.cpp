#include "shell/app/DesktopFolders.h"

#include <cstdlib>
#include <filesystem>

namespace fs = std::filesystem;

namespace {

std::string fromVariable(const std::function<std::string(const char*)>& get, const char* name,
                         const std::string& home, const char* underHome) {
    const std::string value = get(name);
    // A relative XDG folder is no folder at all: it is ignored, as the desktop's own programs do.
    if (!value.empty() && value[0] == '/') return value + "/zindle";
    return (home.empty() ? std::string("/tmp") : home) + "/" + underHome + "/zindle";
}

bool emptyOrMissing(const std::string& dir) {
    std::error_code ec;
    if (!fs::exists(dir, ec)) return true;
    return fs::is_directory(dir, ec) && fs::directory_iterator(dir, ec) == fs::directory_iterator();
}

}  // namespace

DesktopFolders DesktopFolders::fromEnvironment(const std::function<std::string(const char*)>& get) {
    const auto read = get ? get : [](const char* name) {
        const char* value = std::getenv(name);
        return std::string(value ? value : "");
    };
    DesktopFolders folders;
    folders.home = read("HOME");
    folders.config = fromVariable(read, "XDG_CONFIG_HOME", folders.home, ".config");
    folders.data = fromVariable(read, "XDG_DATA_HOME", folders.home, ".local/share");
    folders.cache = fromVariable(read, "XDG_CACHE_HOME", folders.home, ".cache");
    folders.state = fromVariable(read, "XDG_STATE_HOME", folders.home, ".local/state");
    return folders;
}

std::string DesktopFolders::oldDataFolder() const { return home.empty() ? std::string() : home + "/.zindle"; }

bool DesktopFolders::moveOldData(std::string* note) const {
    const std::string old = oldDataFolder();
    std::error_code ec;
    if (old.empty() || !fs::is_directory(old, ec) || !emptyOrMissing(data)) return true;
    fs::create_directories(fs::path(data).parent_path(), ec);
    // The folder itself may be left empty by an earlier start that made it.
    if (fs::exists(data, ec)) fs::remove(data, ec);
    fs::rename(old, data, ec);
    if (ec) {
        // Another file system: copy all, and remove the old only once every file is there.
        ec.clear();
        fs::copy(old, data, fs::copy_options::recursive | fs::copy_options::copy_symlinks, ec);
        if (ec) {
            *note = "the data of an older version in " + old + " could not be moved to " + data + " (" + ec.message() +
                    "); it is left where it is";
            std::error_code ignored;
            fs::remove_all(data, ignored);
            return false;
        }
        fs::remove_all(old, ec);
    }
    const std::string settings = data + "/config.json";
    if (fs::is_regular_file(settings, ec) && !fs::exists(config + "/config.json", ec)) {
        fs::create_directories(config, ec);
        fs::rename(settings, config + "/config.json", ec);
    }
    *note = "the data of an older version was moved from " + old + " to " + data;
    return true;
}

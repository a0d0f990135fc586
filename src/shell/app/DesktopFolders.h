// DesktopFolders: where a Linux desktop keeps a program's files, after the XDG base directories:
// settings in $XDG_CONFIG_HOME/zindle, the player's data in $XDG_DATA_HOME/zindle, caches in
// $XDG_CACHE_HOME/zindle, the log in $XDG_STATE_HOME/zindle; each falls back to its usual place
// under $HOME when its variable is unset, empty or not an absolute path.
//
//   DesktopFolders folders = DesktopFolders::fromEnvironment();
//   folders.moveOldData(&note);   // a data folder of an older version is moved, not lost
#pragma once

#include <functional>
#include <string>

struct DesktopFolders {
    std::string config;  // .../zindle, holding config.json
    std::string data;    // .../zindle: the player's files
    std::string cache;   // .../zindle: what can be fetched again
    std::string state;   // .../zindle: the log
    std::string home;    // $HOME ("" when unknown)

    // From the environment `get` reads (getenv by default).
    static DesktopFolders fromEnvironment(const std::function<std::string(const char*)>& get = {});

    // The folder an older version kept the player's data in, ~/.zindle.
    std::string oldDataFolder() const;
    // When the old data folder exists and the new one holds nothing yet, moves it there (copying
    // when the two are on different file systems) and says so in `note`. A settings file left
    // in it goes to the settings folder. False with `note` saying why when it could not be moved;
    // nothing is deleted then.
    bool moveOldData(std::string* note) const;
};

// The key-value store: text values by text key, kept in the table "data" of one SQLite file.
//
//   engine::LocalStorage::init(writablePath + "cacheSettings.db");
//   engine::LocalStorage::setItem("MusicOn", "1");
//   std::string value;
//   if (engine::LocalStorage::getItem("MusicOn", &value)) { ... }
#pragma once

#include <string>

namespace engine {

// A persistent string map. The file may hold other tables: the store keeps no transaction or lock
// open between calls, so a second connection can read or drop those tables meanwhile.
class LocalStorage {
public:
    // Opens (creating if needed) the store at `fullPath`; no effect when the path is empty or a
    // store is already open. Returns whether a store is open afterwards.
    static bool init(const std::string& fullPath);
    static bool isOpen();
    static std::string getPath();

    // Whether `key` exists; its value goes to `out` (left untouched when absent). A store held by
    // another connection is waited for and tried again; when it stays busy the read fails (false)
    // with a line in the log, so a failure is never silent.
    static bool getItem(const std::string& key, std::string* out);
    // Inserts or replaces; false when no store is open or the write failed.
    static bool setItem(const std::string& key, const std::string& value);
    // No effect for an absent key.
    static bool removeItem(const std::string& key);

    // How long one attempt waits for another connection to let go of the file (2 s by default).
    static void setBusyTimeoutMs(int milliseconds);

    // Closes the store, so that tests can start over with another file.
    static void close();
};

}  // namespace engine

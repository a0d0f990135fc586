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

    // Whether `key` exists; its value goes to `out` (left untouched when absent).
    static bool getItem(const std::string& key, std::string* out);
    // Inserts or replaces; false when no store is open or the write failed.
    static bool setItem(const std::string& key, const std::string& value);
    // No effect for an absent key.
    static bool removeItem(const std::string& key);

    // Closes the store, so that tests can start over with another file.
    static void close();
};

}  // namespace engine

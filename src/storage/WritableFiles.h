// WritableFiles: names of files in the program's writable directory (the user's data directory).
//
//   const std::string zip = WritableFiles::getFullPathForFile("Zidederirurs/" + id + ".zip");
#pragma once

#include <string>

class WritableFiles {
public:
    // The engine's writable directory followed by `name`.
    static std::string getFullPathForFile(const std::string& name);
};

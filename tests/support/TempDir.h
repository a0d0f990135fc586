// TempDir: a fresh directory of the test's own under the system's temporary directory, private to
// the user (mkdtemp), removed with everything in it when the object goes.
//
//   TempDir dir("storage");
//   engine::FileUtils::getInstance().setWritablePath(dir.path());
//   std::ofstream(dir / "levels.json") << text;
#pragma once

#include <stdlib.h>

#include <filesystem>
#include <stdexcept>
#include <string>
#include <system_error>

class TempDir {
public:
    // Named "zindle-<purpose>-XXXXXX", so a directory left by a killed test says whose it was.
    explicit TempDir(const std::string& purpose = "test") {
        std::string pattern = (std::filesystem::temp_directory_path() / ("zindle-" + purpose + "-XXXXXX")).string();
        if (!mkdtemp(pattern.data())) throw std::runtime_error("cannot make a temporary directory: " + pattern);
        m_path = pattern;
    }
    ~TempDir() {
        std::error_code ignored;  // a helper process may still be removing its own files
        std::filesystem::remove_all(m_path, ignored);
    }
    TempDir(const TempDir&) = delete;
    TempDir& operator=(const TempDir&) = delete;

    // As text, the form the program's own path settings take.
    const std::string& path() const { return m_path; }
    std::filesystem::path operator/(const std::filesystem::path& name) const {
        return std::filesystem::path(m_path) / name;
    }

    // Removes what the directory holds and keeps the directory, for a case that starts over.
    void clear() const {
        for (const auto& entry : std::filesystem::directory_iterator(m_path)) std::filesystem::remove_all(entry.path());
    }

private:
    std::string m_path;
};

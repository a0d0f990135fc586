// File access for the whole program: search paths, the writable directory, reading and writing.
//
//   auto& files = engine::FileUtils::getInstance();
//   files.setSearchPaths({"fonts", "res"});
//   std::string path = files.fullPathForFilename("arial.ttf");   // "" when nowhere to be found
//   std::string text = files.getStringFromFile("appStrings.json");
#pragma once

#include <cstdint>
#include <mutex>
#include <string>
#include <vector>

namespace engine {

// Finds files through ordered search paths under a resource root, and reads and writes files.
// Every function answers a neutral value (false, "", empty, -1) on failure; none throws.
class FileUtils {
public:
    static FileUtils& getInstance();

    // Relative search paths are taken under this root (default: the current directory).
    void setDefaultResourceRootPath(const std::string& root);
    std::string getDefaultResourceRootPath() const;

    void setSearchPaths(const std::vector<std::string>& paths);
    void addSearchPath(const std::string& path, bool front = false);
    std::vector<std::string> getSearchPaths() const;

    // Absolute names come back unchanged; relative ones take the first existing match under the
    // search paths in order, then under the root itself; "" when none exists.
    std::string fullPathForFilename(const std::string& filename) const;
    static bool isAbsolutePath(const std::string& path);

    // Ends in "/". setWritablePath creates the directory when it is missing.
    std::string getWritablePath() const;
    void setWritablePath(const std::string& path);

    std::string getStringFromFile(const std::string& filename) const;
    std::vector<unsigned char> getDataFromFile(const std::string& filename) const;
    // Replaces the file's contents; the directory must exist.
    bool writeStringToFile(const std::string& text, const std::string& fullPath) const;
    bool writeDataToFile(const std::vector<unsigned char>& data, const std::string& fullPath) const;

    bool isFileExist(const std::string& filename) const;
    bool isDirectoryExist(const std::string& path) const;
    // One level; true when the directory exists afterwards.
    bool createDirectory(const std::string& path) const;
    // Every missing level; true when the directory exists afterwards.
    bool createDirectories(const std::string& path) const;
    bool removeFile(const std::string& path) const;
    // Removes the directory with its contents; links inside are removed, never followed.
    bool removeDirectory(const std::string& path) const;
    // Moves a file, replacing one already at the new path.
    bool renameFile(const std::string& oldFullPath, const std::string& newFullPath) const;
    // Names (not paths) of the entries of a directory, sorted; empty when it cannot be read.
    std::vector<std::string> listFiles(const std::string& directory) const;
    int64_t getFileSize(const std::string& path) const;

private:
    FileUtils();
    std::string resolve(const std::string& filename) const;

    mutable std::mutex m_mutex;
    std::string m_root;
    std::vector<std::string> m_searchPaths;
    std::string m_writablePath;
};

}  // namespace engine

/*
 * Finds resource files by name and wraps common file operations, using error codes and reporting
 * failure as an empty result, false or -1. Relative names are tried under the search paths in
 * order and then under the root. Reading, isFileExist and getFileSize use that lookup, while
 * writing, removing, renaming and the directory calls take the path as given. One mutex guards the
 * root, search paths and writable path, and getters return copies made under it.
 */
#include <engine/base/FileUtils.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <system_error>

namespace fs = std::filesystem;

namespace engine {
namespace {

std::string withSlash(std::string path) {
    // An empty path becomes "/", so an empty search path yields "root//name", which still names a
    // file in the root.
    if (path.empty() || path.back() != '/') path.push_back('/');
    return path;
}

bool isRegularFile(const std::string& path) {
    std::error_code ec;
    // An error, such as a missing file or a denied directory, counts as not being a regular file.
    return !path.empty() && fs::is_regular_file(path, ec);
}

}  // namespace

FileUtils& FileUtils::getInstance() {
    static FileUtils instance;
    return instance;
}

FileUtils::FileUtils() {
    std::error_code ec;
    const fs::path cwd = fs::current_path(ec);
    // If the working directory can't be read, "./" keeps relative lookups going.
    m_root = ec ? std::string("./") : withSlash(cwd.string());
    m_writablePath = m_root;
}

void FileUtils::setDefaultResourceRootPath(const std::string& root) {
    std::lock_guard<std::mutex> lock(m_mutex);
    m_root = withSlash(root);
}

std::string FileUtils::getDefaultResourceRootPath() const {
    std::lock_guard<std::mutex> lock(m_mutex);
    return m_root;
}

void FileUtils::setSearchPaths(const std::vector<std::string>& paths) {
    std::lock_guard<std::mutex> lock(m_mutex);
    m_searchPaths = paths;
}

void FileUtils::addSearchPath(const std::string& path, bool front) {
    std::lock_guard<std::mutex> lock(m_mutex);
    // A path already listed keeps its place, even when front asks for the first position.
    if (std::find(m_searchPaths.begin(), m_searchPaths.end(), path) != m_searchPaths.end()) return;
    if (front) {
        m_searchPaths.insert(m_searchPaths.begin(), path);
    } else {
        m_searchPaths.push_back(path);
    }
}

std::vector<std::string> FileUtils::getSearchPaths() const {
    std::lock_guard<std::mutex> lock(m_mutex);
    return m_searchPaths;
}

bool FileUtils::isAbsolutePath(const std::string& path) { return !path.empty() && path[0] == '/'; }

std::string FileUtils::fullPathForFilename(const std::string& filename) const {
    if (filename.empty()) return "";
    // Returned without a check on disk, so a result that isn't empty doesn't prove that an
    // absolute path exists; isFileExist checks that separately.
    if (isAbsolutePath(filename)) return filename;
    std::lock_guard<std::mutex> lock(m_mutex);
    // The first match wins. With root "/app/" and search path "hd", the name "a.png" is tried as
    // "/app/hd/a.png" and then as "/app/a.png".
    for (const auto& searchPath : m_searchPaths) {
        const std::string base = isAbsolutePath(searchPath) ? withSlash(searchPath)
                                                            : m_root + withSlash(searchPath);
        const std::string candidate = base + filename;
        if (isRegularFile(candidate)) return candidate;
    }
    const std::string atRoot = m_root + filename;
    return isRegularFile(atRoot) ? atRoot : "";
}

std::string FileUtils::resolve(const std::string& filename) const {
    return fullPathForFilename(filename);
}

std::string FileUtils::getWritablePath() const {
    std::lock_guard<std::mutex> lock(m_mutex);
    return m_writablePath;
}

void FileUtils::setWritablePath(const std::string& path) {
    if (path.empty()) return;
    std::error_code ec;
    fs::create_directories(path, ec);
    // Taken after the directories are made, so the disk work doesn't hold up other threads.
    std::lock_guard<std::mutex> lock(m_mutex);
    m_writablePath = withSlash(path);
}

std::string FileUtils::getStringFromFile(const std::string& filename) const {
    const std::string path = resolve(filename);
    // Needed after resolve, which passes absolute paths through: one may name a directory or
    // nothing. A missing file and an empty one both give "".
    if (!isRegularFile(path)) return "";
    std::ifstream in(path, std::ios::binary);
    if (!in) return "";
    return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

std::vector<unsigned char> FileUtils::getDataFromFile(const std::string& filename) const {
    const std::string path = resolve(filename);
    if (!isRegularFile(path)) return {};
    std::ifstream in(path, std::ios::binary);
    if (!in) return {};
    // Reads as char and converts: a byte read as -1 where char is signed is stored as 255.
    return std::vector<unsigned char>(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

bool FileUtils::writeStringToFile(const std::string& text, const std::string& fullPath) const {
    if (fullPath.empty()) return false;
    // An existing file is emptied on opening, so a failed write doesn't leave the old content.
    std::ofstream out(fullPath, std::ios::binary | std::ios::trunc);
    if (!out) return false;
    out.write(text.data(), static_cast<std::streamsize>(text.size()));
    // Closed before the test because buffered bytes may reach the disk only now; a full disk then
    // shows up in fail().
    out.close();
    return !out.fail();
}

bool FileUtils::writeDataToFile(const std::vector<unsigned char>& data, const std::string& fullPath) const {
    return writeStringToFile(std::string(data.begin(), data.end()), fullPath);
}

bool FileUtils::isFileExist(const std::string& filename) const {
    if (filename.empty()) return false;
    return isRegularFile(resolve(filename));
}

bool FileUtils::isDirectoryExist(const std::string& path) const {
    std::error_code ec;
    return !path.empty() && fs::is_directory(path, ec);
}

bool FileUtils::createDirectory(const std::string& path) const {
    if (path.empty()) return false;
    std::error_code ec;
    fs::create_directory(path, ec);
    // Asks for the outcome, not whether this call made it, so an existing directory counts as
    // success. The parent must exist, unlike in createDirectories.
    return isDirectoryExist(path);
}

bool FileUtils::createDirectories(const std::string& path) const {
    if (path.empty()) return false;
    std::error_code ec;
    fs::create_directories(path, ec);
    return isDirectoryExist(path);
}

bool FileUtils::removeFile(const std::string& path) const {
    std::error_code ec;
    // symlink_status doesn't follow links, so a link to a directory is removed as a link, while a
    // real directory is refused.
    if (path.empty() || fs::is_directory(fs::symlink_status(path, ec))) return false;
    // remove returns false when nothing was there, so a missing file is reported as false.
    return fs::remove(path, ec) && !ec;
}

bool FileUtils::removeDirectory(const std::string& path) const {
    std::error_code ec;
    // A link to a directory is refused here, so the tree it points to isn't emptied through it.
    if (path.empty() || !fs::is_directory(fs::symlink_status(path, ec))) return false;
    fs::remove_all(path, ec);
    return !ec;
}

bool FileUtils::renameFile(const std::string& oldFullPath, const std::string& newFullPath) const {
    if (oldFullPath.empty() || newFullPath.empty()) return false;
    std::error_code ec;
    // On POSIX an existing file under the new name is replaced.
    fs::rename(oldFullPath, newFullPath, ec);
    return !ec;
}

std::vector<std::string> FileUtils::listFiles(const std::string& directory) const {
    std::vector<std::string> names;
    std::error_code ec;
    fs::directory_iterator it(directory, ec);
    // increment(ec), not a range-for, whose ++ throws when the directory goes away mid-listing.
    for (const fs::directory_iterator end; !ec && it != end; it.increment(ec)) {
        // Entries aren't filtered by type, so names of subdirectories are listed too.
        names.push_back(it->path().filename().string());
    }
    // An error part-way drops the names collected so far: the caller gets a whole listing or none.
    // Sorting follows because directory order is unspecified.
    if (ec) names.clear();
    std::sort(names.begin(), names.end());
    return names;
}

int64_t FileUtils::getFileSize(const std::string& path) const {
    std::error_code ec;
    const std::string full = resolve(path);
    // -1 stands for no such file, which keeps it apart from an empty file's 0.
    if (!isRegularFile(full)) return -1;
    const auto size = fs::file_size(full, ec);
    return ec ? -1 : static_cast<int64_t>(size);
}

}  // namespace engine

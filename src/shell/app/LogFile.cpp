/*
 * Installs a sink for the engine's log that writes each line to standard error and, with a time
 * stamp, to a file of bounded size. The sink's lambda shares ownership of the Writer, so the file
 * stays open while the sink is installed and is closed when the last copy of the lambda goes.
 */
#include "shell/app/LogFile.h"

#include <engine/base/Log.h>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdio>
#include <ctime>
#include <filesystem>
#include <memory>

namespace fs = std::filesystem;

namespace {

// Shared by the sink and uninstall; the engine calls the sink under its own lock.
struct Writer {
    std::string path;
    std::string tag;
    size_t limit = 0;
    int fd = -1;
    size_t size = 0;

    bool open() {
        fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_APPEND | O_CLOEXEC, 0600);
        if (fd < 0) return false;
        struct stat info {};
        // Lines are appended to what an earlier run left, so its size counts towards the limit.
        size = ::fstat(fd, &info) == 0 ? static_cast<size_t>(info.st_size) : 0;
        return true;
    }
    void write(const std::string& line) {
        std::fprintf(stderr, "%s: %s\n", tag.c_str(), line.c_str());
        if (fd < 0) return;
        char stamp[32];
        const std::time_t now = std::time(nullptr);
        std::tm local{};
        localtime_r(&now, &local);
        std::strftime(stamp, sizeof stamp, "%Y-%m-%d %H:%M:%S ", &local);
        const std::string text = stamp + line + "\n";
        // Checked before writing: with a limit of 100 and 90 bytes used, a line of 20 goes to a
        // new file. A line longer than the limit is still written whole.
        if (size + text.size() > limit) rotate();
        // rotate() leaves fd at -1 when the new file cannot be opened.
        if (fd < 0) return;
        const ssize_t written = ::write(fd, text.data(), text.size());
        if (written > 0) size += static_cast<size_t>(written);
    }
    void rotate() {
        ::close(fd);
        fd = -1;
        std::error_code ec;
        fs::rename(path, path + ".1", ec);
        open();
    }
    ~Writer() {
        if (fd >= 0) ::close(fd);
    }
};

}  // namespace

bool LogFile::install(const std::string& path, const std::string& tag, size_t limitBytes) {
    auto writer = std::make_shared<Writer>();
    writer->path = path;
    writer->tag = tag;
    writer->limit = limitBytes;
    std::error_code ec;
    fs::create_directories(fs::path(path).parent_path(), ec);
    ::chmod(fs::path(path).parent_path().c_str(), 0700);
    const bool opened = writer->open();
    engine::setLogSink([writer](const std::string& line) { writer->write(line); });
    return opened;
}

void LogFile::uninstall() { engine::setLogSink({}); }

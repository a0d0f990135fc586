#include "shell/app/InstanceLock.h"

#include <fcntl.h>
#include <signal.h>
#include <sys/file.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>

namespace fs = std::filesystem;

InstanceLock::InstanceLock(std::string dataDir) : m_dataDir(std::move(dataDir)) {}

InstanceLock::~InstanceLock() {
    if (m_fd >= 0) ::close(m_fd);
}

int InstanceLock::raiseSignal() { return SIGUSR1; }

bool InstanceLock::acquire() {
    if (m_fd >= 0) return true;
    std::error_code ec;
    fs::create_directories(m_dataDir, ec);
    // Close-on-exec: a child (the player's cloud) must not keep holding it after we are gone.
    const int fd = ::open(path().c_str(), O_RDWR | O_CREAT | O_CLOEXEC, 0600);
    if (fd < 0) {
        m_error = "cannot open " + path() + ": " + std::strerror(errno);
        return false;
    }
    if (::flock(fd, LOCK_EX | LOCK_NB) != 0) {
        if (errno != EWOULDBLOCK) m_error = "cannot lock " + path() + ": " + std::strerror(errno);
        char text[32] = {};
        const ssize_t got = ::pread(fd, text, sizeof text - 1, 0);
        m_holder = got > 0 ? std::atoi(text) : 0;
        ::close(fd);
        return false;
    }
    const std::string pid = std::to_string(::getpid()) + "\n";
    if (::ftruncate(fd, 0) != 0 || ::pwrite(fd, pid.data(), pid.size(), 0) != static_cast<ssize_t>(pid.size())) {
        // The lock holds all the same; only the raise of our window cannot be asked for.
    }
    m_fd = fd;
    m_holder = static_cast<int>(::getpid());
    return true;
}

bool InstanceLock::askHolderToRaise() const {
    if (m_holder <= 0 || m_holder == static_cast<int>(::getpid())) return false;
    // Only a Zindle: the number in the file could belong to another program by now.
    std::error_code ec;
    const fs::path exe = fs::read_symlink("/proc/" + std::to_string(m_holder) + "/exe", ec);
    if (ec || exe.filename() != "zindle") return false;
    return ::kill(m_holder, raiseSignal()) == 0;
}

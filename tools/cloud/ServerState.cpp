/*
 * Appends mail lines to a log file and counts requests by label. Each job has its own mutex, so a
 * slow file write does not hold up the counting.
 */
#include "ServerState.h"

#include <fcntl.h>
#include <unistd.h>

void ServerState::mail(const std::string& to, const std::string& line) {
    std::lock_guard lock(mailMutex_);
    int fd = ::open(options.mailLog.c_str(), O_CREAT | O_WRONLY | O_APPEND | O_CLOEXEC, 0600);
    if (fd < 0) {
        return;
    }
    std::string text = "to=" + to + " " + line + "\n";
    ssize_t written = ::write(fd, text.data(), text.size());
    (void)written;
    ::close(fd);
}

void ServerState::countRequest(const std::string& route) {
    std::lock_guard lock(countsMutex_);
    ++counts_[route];
}

std::map<std::string, int64_t> ServerState::requestCounts() {
    std::lock_guard lock(countsMutex_);
    // The copy is made under the lock, so the caller can walk it without one.
    return counts_;
}

void ServerState::resetRequestCounts() {
    std::lock_guard lock(countsMutex_);
    counts_.clear();
}

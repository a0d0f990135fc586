/*
 * Runs a dbus-daemon as a child process and learns its address from the first line it prints into
 * a pipe. start() blocks until that line arrives or the wait ends, and a failed start leaves no
 * child running. stop() ends the child, and the destructor calls it too.
 */
#include "PrivateBus.h"

#include <cerrno>
#include <csignal>
#include <cstring>
#include <fcntl.h>
#include <poll.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

extern char** environ;

namespace zindle::strapsim {

PrivateBus::~PrivateBus()
{
    stop();
}

bool PrivateBus::start(std::string& error)
{
    int pipeFds[2];
    if (pipe2(pipeFds, O_CLOEXEC) != 0) {
        error = std::string("pipe: ") + std::strerror(errno);
        return false;
    }
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    // The duplicate loses close-on-exec, so the daemon keeps its stdout while both original pipe
    // ends close at exec.
    posix_spawn_file_actions_adddup2(&actions, pipeFds[1], 1);
    // Its complaints about descriptor limits it may not raise are no business of ours.
    posix_spawn_file_actions_addopen(&actions, 2, "/dev/null", O_WRONLY, 0);
    const char* argv[] = {"dbus-daemon", "--session", "--nofork", "--print-address=1", nullptr};
    const int spawned = posix_spawnp(&m_pid, "dbus-daemon", &actions, nullptr, const_cast<char**>(argv), environ);
    posix_spawn_file_actions_destroy(&actions);
    // Without our write end open, read() returns 0 if the daemon exits early, which ends the loop
    // below.
    close(pipeFds[1]);
    if (spawned != 0) {
        close(pipeFds[0]);
        m_pid = -1;
        error = std::string("cannot start dbus-daemon: ") + std::strerror(spawned);
        return false;
    }
    // The daemon prints its address once it listens.
    std::string line;
    pollfd waiting{pipeFds[0], POLLIN, 0};
    // The ten seconds apply to each wait, and an address split over several reads is joined.
    while (line.find('\n') == std::string::npos && poll(&waiting, 1, 10000) > 0) {
        char buffer[512];
        const ssize_t n = read(pipeFds[0], buffer, sizeof buffer);
        if (n <= 0) {
            break;
        }
        line.append(buffer, static_cast<size_t>(n));
    }
    close(pipeFds[0]);
    const size_t end = line.find('\n');
    if (end == std::string::npos || end == 0) {
        error = "dbus-daemon did not say where it listens";
        stop();
        return false;
    }
    m_address = line.substr(0, end);
    return true;
}

void PrivateBus::stop()
{
    if (m_pid > 0) {
        kill(m_pid, SIGTERM);
        int status = 0;
        // Reaps the child so no zombie remains; resetting m_pid makes a repeated stop() do
        // nothing.
        waitpid(m_pid, &status, 0);
        m_pid = -1;
    }
}

}  // namespace zindle::strapsim

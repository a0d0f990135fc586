/*
 * Keeps one zindle-cloud process going for one folder. start() makes the folder and keys, then
 * tries the process noted in the state file, and spawns a new one when that does not qualify. The
 * state file lets a later run find the process again, and stop() removes it. A positive m_pid
 * means a cloud is in hand; m_child decides how its end is watched, by waitpid for a child or
 * through /proc for a reused one.
 */
#include "shell/app/LocalCloud.h"

#include <arpa/inet.h>
#include <fcntl.h>
#include <netinet/in.h>
#include <signal.h>
#include <spawn.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <sstream>
#include <thread>
#include <vector>

extern char** environ;

namespace fs = std::filesystem;

namespace {

// A missing or unreadable file gives an empty string, which the callers below treat as nothing
// known yet.
std::string readFile(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

std::string lastLines(const std::string& text, size_t lines) {
    size_t pos = text.size();
    while (lines-- > 0 && pos > 0) {
        // Searching from pos - 1 keeps the newline just found from being found again; the loop's
        // test for pos > 0 keeps that from wrapping below zero.
        const size_t before = text.rfind('\n', pos - 1);
        if (before == std::string::npos) return text;
        pos = before;
    }
    return text.substr(pos);
}

// The port of the ready line "zindle-cloud listening on https://127.0.0.1:PORT"; 0 before it.
int readyPort(const std::string& log) {
    static const std::string kReady = "listening on https://127.0.0.1:";
    const size_t at = log.find(kReady);
    if (at == std::string::npos) return 0;
    // The log is read while the cloud still writes it. Waiting for the end of the line keeps a
    // half-written port, such as 481 of 48123, from being taken as whole.
    const size_t end = log.find('\n', at);
    if (end == std::string::npos) return 0;
    return std::atoi(log.c_str() + at + kReady.size());
}

// Alive and not merely waiting to be reaped by whoever started it.
bool processAlive(int pid) {
    // Signal 0 sends nothing and just asks whether the process exists. EPERM means that it does,
    // under another user.
    if (pid <= 0 || (::kill(pid, 0) != 0 && errno != EPERM)) return false;
    const std::string stat = readFile("/proc/" + std::to_string(pid) + "/stat");
    // The program's name stands in brackets and may hold a ')' itself, so the last one counts. The
    // state letter is two characters on: in "812 (zindle-cloud) Z" it is Z, a zombie. If the file
    // cannot be read, the answer of kill() stands.
    const size_t close = stat.rfind(')');
    return close == std::string::npos || close + 2 >= stat.size() || stat[close + 2] != 'Z';
}

// The arguments a process was started with.
std::vector<std::string> commandLineOf(int pid) {
    const std::string text = readFile("/proc/" + std::to_string(pid) + "/cmdline");
    std::vector<std::string> args;
    std::string current;
    for (char c : text) {
        // Each argument in this file ends with a zero byte. An unreadable file gives no arguments,
        // and reuseRunning() then refuses the process.
        if (c == '\0') {
            args.push_back(current);
            current.clear();
        } else {
            current += c;
        }
    }
    return args;
}

}  // namespace

LocalCloud::LocalCloud(Options options) : m_options(std::move(options)) {}

LocalCloud::~LocalCloud() { stop(); }

std::string LocalCloud::stateFile() const { return m_options.dir + "/running"; }
std::string LocalCloud::dataDir() const { return m_options.dir + "/data"; }
std::string LocalCloud::logFile() const { return m_options.dir + "/cloud.log"; }

std::string LocalCloud::findProgram(const std::string& executableDir, const std::string& builtProgram) {
    if (!executableDir.empty()) {
        const std::string beside = executableDir + "/zindle-cloud";
        if (::access(beside.c_str(), X_OK) == 0) return beside;
    }
    // Returned without a check; spawn() tests whether it can be run.
    return builtProgram;
}

bool LocalCloud::answers(int port) {
    // Beyond 65535 the cast to 16 bits below would wrap and try another port: 65537 would become
    // 1.
    if (port <= 0 || port > 65535) return false;
    const int fd = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    if (fd < 0) return false;
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_port = htons(static_cast<uint16_t>(port));
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    // A connection shows that something listens, not what it is, so reuseRunning() checks the
    // process before it asks this.
    const bool connected = ::connect(fd, reinterpret_cast<sockaddr*>(&address), sizeof address) == 0;
    ::close(fd);
    return connected;
}

bool LocalCloud::reuseRunning() {
    std::istringstream state(readFile(stateFile()));
    int pid = 0;
    int port = 0;
    // An empty or malformed state file fails to give both numbers and counts as no running cloud.
    if (!(state >> pid >> port) || !processAlive(pid)) return false;
    // Only a zindle-cloud serving this very folder: the number may belong to another process by now.
    const auto args = commandLineOf(pid);
    if (args.empty() || fs::path(args[0]).filename() != "zindle-cloud") return false;
    bool servesThisFolder = false;
    // Looks for the pair that spawn() passes. The folder is compared as text, so it has to be
    // spelled the same way in both runs. Stopping one short of the end keeps args[i + 1] in range.
    for (size_t i = 0; i + 1 < args.size(); ++i) servesThisFolder |= args[i] == "--data" && args[i + 1] == dataDir();
    if (!servesThisFolder || !answers(port)) return false;
    m_pid = pid;
    m_port = port;
    // waitpid works on a process's own children, so stop() has to watch this one through
    // processAlive().
    m_child = false;
    m_reused = true;
    return true;
}

bool LocalCloud::start(std::string* error) {
    if (m_pid > 0) return true;
    std::error_code ec;
    fs::create_directories(m_options.dir, ec);
    if (ec) {
        *error = "cannot make the cloud's folder " + m_options.dir;
        return false;
    }
    ::chmod(m_options.dir.c_str(), 0700);
    // Comes before either way of getting a cloud: spawn() passes the key files on, and keys() is
    // there for callers after a reuse too.
    if (!CloudKeys::ensure(m_options.dir + "/keys", &m_keys, error)) return false;
    if (reuseRunning()) return true;
    if (!spawn(error)) return false;
    // Written once spawn() has seen the cloud answer, since the port is not known before that.
    writeState();
    return true;
}

bool LocalCloud::spawn(std::string* error) {
    if (::access(m_options.program.c_str(), X_OK) != 0) {
        *error = "zindle-cloud is not installed at " + m_options.program;
        return false;
    }
    std::error_code ec;
    fs::create_directories(dataDir(), ec);
    ::chmod(dataDir().c_str(), 0700);
    // Port 0 leaves the choice of a free port to the system, which is why the port is read back
    // from the log below.
    std::vector<std::string> args = {m_options.program,
                                     "--port", "0",
                                     "--data", dataDir(),
                                     "--cert", m_keys.serverCertFile,
                                     "--key", m_keys.serverKeyFile,
                                     "--cdn-public-key", m_keys.cdnPublicKeyFile,
                                     "--mail-log", m_options.dir + "/mail.log"};
    if (!m_options.cdnRoot.empty()) args.insert(args.end(), {"--cdn-root", m_options.cdnRoot});
    if (!m_options.clientKey.empty()) args.insert(args.end(), {"--client-key", m_options.clientKey});
    if (!m_options.keyPairId.empty()) args.insert(args.end(), {"--key-pair-id", m_options.keyPairId});
    std::vector<char*> argv;
    // These pointers lead into the strings of args, so args must not change from here until the
    // spawn. The list has to end with a null pointer.
    for (auto& arg : args) argv.push_back(arg.data());
    argv.push_back(nullptr);

    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addopen(&actions, 0, "/dev/null", O_RDONLY, 0);
    // Emptying the log matters: readyPort() takes the first ready line it finds, and one left by
    // an earlier run would give an old port.
    posix_spawn_file_actions_addopen(&actions, 1, logFile().c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
    // Has to follow the opening of descriptor 1, so that errors go to the same log.
    posix_spawn_file_actions_adddup2(&actions, 1, 2);
    // The cloud takes the signals as they come, whatever the game ignores.
    posix_spawnattr_t attributes;
    posix_spawnattr_init(&attributes);
    sigset_t defaults;
    // An ignored signal stays ignored in a spawned program, so these two are set back to their
    // default action.
    sigemptyset(&defaults);
    sigaddset(&defaults, SIGUSR1);
    sigaddset(&defaults, SIGPIPE);
    posix_spawnattr_setsigdefault(&attributes, &defaults);
    posix_spawnattr_setflags(&attributes, POSIX_SPAWN_SETSIGDEF);
    pid_t pid = 0;
    const int rc = posix_spawn(&pid, argv[0], &actions, &attributes, argv.data(), environ);
    posix_spawnattr_destroy(&attributes);
    posix_spawn_file_actions_destroy(&actions);
    if (rc != 0) {
        *error = "cannot start " + m_options.program;
        return false;
    }
    // Set before the wait, so that stop() can end the child when the time runs out.
    m_pid = pid;
    m_child = true;

    const auto deadline =
        std::chrono::steady_clock::now() + std::chrono::milliseconds(static_cast<long>(m_options.readySeconds * 1000));
    while (std::chrono::steady_clock::now() < deadline) {
        int status = 0;
        // The child has ended and is reaped by this call. Its number may be given to another
        // process, so m_pid is cleared before anything could signal it.
        if (::waitpid(pid, &status, WNOHANG) == pid) {
            m_pid = -1;
            *error = "zindle-cloud ended at start:\n" + lastLines(readFile(logFile()), 5);
            return false;
        }
        const int port = readyPort(readFile(logFile()));
        // Takes both the ready line and an accepted connection.
        if (port > 0 && answers(port)) {
            m_port = port;
            return true;
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
    *error = "zindle-cloud did not answer within " + std::to_string(int(m_options.readySeconds)) + " s:\n" +
             lastLines(readFile(logFile()), 5);
    // A child that never answered is ended here, so a failed start leaves none running.
    stop();
    return false;
}

void LocalCloud::writeState() const {
    const std::string temporary = stateFile() + ".new";
    {
        // The inner block closes the stream, and so flushes it, before the rename. The rename
        // swaps the whole file at once, so a reader does not meet a half-written one.
        std::ofstream out(temporary, std::ios::trunc);
        out << m_pid << ' ' << m_port << '\n';
    }
    std::rename(temporary.c_str(), stateFile().c_str());
}

void LocalCloud::stop() {
    // Makes a second call harmless, such as the destructor's after an explicit stop().
    if (m_pid <= 0) return;
    ::kill(m_pid, SIGTERM);
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(5);
    bool ended = false;
    while (!ended && std::chrono::steady_clock::now() < deadline) {
        if (m_child) {
            int status = 0;
            ended = ::waitpid(m_pid, &status, WNOHANG) == m_pid;
        } else {
            ended = !processAlive(m_pid);
        }
        if (!ended) std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    if (!ended) {
        ::kill(m_pid, SIGKILL);
        // SIGKILL cannot be caught, so this wait without a time limit is for reaping the child.
        if (m_child) {
            int status = 0;
            ::waitpid(m_pid, &status, 0);
        }
    }
    std::error_code ec;
    // The form with an error code does not throw, which matters because the destructor comes
    // through here.
    fs::remove(stateFile(), ec);
    m_pid = -1;
    m_port = 0;
    m_child = false;
}

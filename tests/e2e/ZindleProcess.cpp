/*
 * Runs one child program through posix_spawn and follows it by polling. start() records the
 * child's id in pid_, and running(), wait() and kill() all work from that id. The id stays
 * positive only until the child has been reaped; status_ then holds the result that wait()
 * returns. The destructor goes through kill(), so a child still running does not outlive its
 * object.
 */
#include "ZindleProcess.h"

#include <fcntl.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstring>
#include <thread>

extern char** environ;

ZindleProcess::ZindleProcess(std::string program, std::vector<std::string> args,
                             std::map<std::string, std::string> env, std::string workingDir)
    : program_(std::move(program)), args_(std::move(args)), env_(std::move(env)), workingDir_(std::move(workingDir)) {}

ZindleProcess::~ZindleProcess() { kill(); }

bool ZindleProcess::start(const std::string& logFile) {
    // argp and envp hold bare pointers into the strings of argv and envText. Each vector of
    // strings is therefore filled completely before its pointers are taken, and both stay alive
    // until posix_spawn returns.
    std::vector<std::string> argv = {program_};
    argv.insert(argv.end(), args_.begin(), args_.end());
    std::vector<char*> argp;
    for (auto& a : argv) argp.push_back(a.data());
    argp.push_back(nullptr);

    // The test's environment, with ours on top.
    std::map<std::string, std::string> merged;
    for (char** e = environ; *e; ++e) {
        const char* eq = std::strchr(*e, '=');
        if (eq) merged[std::string(*e, static_cast<size_t>(eq - *e))] = eq + 1;
    }
    for (const auto& [name, value] : env_) merged[name] = value;
    std::vector<std::string> envText;
    for (const auto& [name, value] : merged) envText.push_back(name + "=" + value);
    std::vector<char*> envp;
    for (auto& e : envText) envp.push_back(e.data());
    envp.push_back(nullptr);

    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    // The child carries these actions out in the order added: output is opened before error is
    // duplicated from it, and the directory changes last, so relative log and input paths resolve
    // against the test's own directory.
    posix_spawn_file_actions_addopen(&actions, 1, logFile.c_str(), O_WRONLY | O_CREAT | O_APPEND, 0600);
    posix_spawn_file_actions_adddup2(&actions, 1, 2);
    posix_spawn_file_actions_addopen(&actions, 0, stdinFile_.c_str(), O_RDONLY, 0);
    if (!workingDir_.empty()) posix_spawn_file_actions_addchdir_np(&actions, workingDir_.c_str());
    posix_spawnattr_t attributes;
    posix_spawnattr_init(&attributes);
    posix_spawnattr_setflags(&attributes, POSIX_SPAWN_SETSID);
    pid_t pid = 0;
    const int rc = posix_spawn(&pid, argp[0], &actions, &attributes, argp.data(), envp.data());
    posix_spawnattr_destroy(&attributes);
    posix_spawn_file_actions_destroy(&actions);
    if (rc != 0) return false;
    pid_ = pid;
    status_ = -1;
    return true;
}

bool ZindleProcess::running() {
    if (pid_ <= 0) return false;
    int status = 0;
    const pid_t done = ::waitpid(pid_, &status, WNOHANG);
    if (done == 0) return true;
    // An exit with 3 gives 3; an end by SIGKILL (9) gives 128 + 9 = 137. If waitpid itself fails,
    // the status is -1.
    status_ = done == pid_ ? (WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status)) : -1;
    pid_ = -1;
    return false;
}

int ZindleProcess::wait(int timeoutMs) {
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeoutMs);
    // The child is checked before the clock, so one that has already ended yields its status even
    // with a time-out of 0.
    while (running()) {
        if (std::chrono::steady_clock::now() >= deadline) {
            kill();
            return -1;
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
    // Waiting again after the end returns the same stored status.
    return status_;
}

void ZindleProcess::kill() {
    // This guard matters beyond saving a call: signalling id -1 would reach every process the user
    // may signal, and 0 the test's own group.
    if (pid_ <= 0) return;
    ::kill(pid_, SIGKILL);
    int status = 0;
    ::waitpid(pid_, &status, 0);
    pid_ = -1;
    status_ = -1;
}

std::map<std::string, std::string> headlessEnvironment(const std::string& homeDir) {
    return {{"SDL_VIDEODRIVER", "dummy"},
            {"SDL_AUDIODRIVER", "dummy"},
            {"HOME", homeDir},
            {"XDG_CONFIG_HOME", homeDir + "/.config"},
            {"XDG_DATA_HOME", homeDir + "/.local/share"},
            {"ZINDLE_CONFIG", ""},
            // Nor this machine's session bus: with a display, D-Bus would otherwise start one
            // for the credential stores.
            {"DBUS_SESSION_BUS_ADDRESS", "disabled:"}};
}

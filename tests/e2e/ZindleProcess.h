// ZindleProcess: one run of a program of ours as a player's machine would start it: its own
// arguments and environment, its output in a log file, ended by itself, by a time-out or killed.
//
//   ZindleProcess zindle(ZINDLE_EXE, {"--headless", "--script", "a.txt"}, {{"SDL_VIDEODRIVER", "dummy"}});
//   ASSERT_TRUE(zindle.start(dir + "/zindle.log"));
//   int status = zindle.wait(120000);   // the exit status; -1 after the time-out (then killed)
#pragma once

#include <map>
#include <string>
#include <vector>

class ZindleProcess {
public:
    ZindleProcess(std::string program, std::vector<std::string> args, std::map<std::string, std::string> env = {},
                  std::string workingDir = "");
    ~ZindleProcess();
    ZindleProcess(const ZindleProcess&) = delete;
    ZindleProcess& operator=(const ZindleProcess&) = delete;

    // Standard input comes from this file (default /dev/null).
    void setStdinFile(std::string path) { stdinFile_ = std::move(path); }
    // Standard output and error both go to `logFile` (appended). The process runs in a session of
    // its own, without the terminal: nothing it does can ask the person at the keyboard.
    bool start(const std::string& logFile);
    // The exit status; 128 + the signal when a signal ended it; -1 when `timeoutMs` passed, and
    // then the process is killed.
    int wait(int timeoutMs);
    // Whether it has not ended yet (reaping it when it has).
    bool running();
    // Ends it at once, as a crash or a power cut would, and reaps it.
    void kill();
    int pid() const { return pid_; }

private:
    std::string program_;
    std::vector<std::string> args_;
    std::map<std::string, std::string> env_;
    std::string workingDir_;
    std::string stdinFile_ = "/dev/null";
    int pid_ = -1;
    int status_ = -1;
};

// The environment of a headless run: no display, no sound device, no user settings of this machine.
std::map<std::string, std::string> headlessEnvironment(const std::string& homeDir);

// LogFile: the program's log kept on disk as well as on standard error, in the state folder
// ($XDG_STATE_HOME/zindle/zindle.log). It is bounded: when it passes its size the file becomes
// zindle.log.1 (replacing the one before) and a new one starts. The program never logs a password,
// key or cookie, so nothing here has to be taken out.
//
//   LogFile::install(folders.state + "/zindle.log", "zindle");
#pragma once

#include <cstddef>
#include <string>

class LogFile {
public:
    static constexpr size_t kDefaultLimit = 1024 * 1024;

    // Sends the engine's log lines to standard error ("tag: line") and to `path`, made 0600
    // with its folder. False when the file cannot be opened; standard error goes on anyway.
    static bool install(const std::string& path, const std::string& tag, size_t limitBytes = kDefaultLimit);
    // Back to standard error alone, the file closed.
    static void uninstall();
};

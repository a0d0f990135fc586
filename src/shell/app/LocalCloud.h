// LocalCloud: the player's own zindle-cloud. A desktop has no vendor's service, so the game
// starts one for its player: on a free loopback port, as a child, with its data beside the
// player's and the keys of CloudKeys; it waits until the cloud answers and stops it at the end.
// A cloud that an earlier start left running for this player (the game was killed) is used again
// and stopped at the end like one of ours.
//
//   LocalCloud::Options options;
//   options.dir = dataDir + "/cloud";
//   options.program = LocalCloud::findProgram(exeDir, ZINDLE_BUILT_CLOUD_EXE);
//   LocalCloud cloud(options);
//   if (cloud.start(&error)) config.pointAtLocalCloud(cloud.port(), cloud.keys());
#pragma once

#include "shell/app/CloudKeys.h"

#include <string>

class LocalCloud {
public:
    struct Options {
        std::string dir;          // the cloud's folder: keys/, data/, its log and what runs
        std::string program;      // the zindle-cloud executable
        std::string cdnRoot;      // the folder holding TheZindle/ (the packs and the catalogue)
        std::string clientKey;    // the game's client key, which the cloud checks
        std::string keyPairId;    // the CDN key pair's id
        double readySeconds = 20; // how long a new cloud may take to answer
    };

    explicit LocalCloud(Options options);
    ~LocalCloud();
    LocalCloud(const LocalCloud&) = delete;
    LocalCloud& operator=(const LocalCloud&) = delete;

    // Uses the cloud still running for this folder, or makes the keys and starts one. False with
    // `error` (the end of the cloud's log included) when none answers.
    bool start(std::string* error);
    // Stops the cloud (SIGTERM, then SIGKILL after a few seconds) and forgets it.
    void stop();

    int port() const { return m_port; }
    int pid() const { return m_pid; }
    bool reused() const { return m_reused; }
    const CloudKeys& keys() const { return m_keys; }
    std::string logFile() const;

    // zindle-cloud beside the game's own executable when it is there (an installed game), else
    // `builtProgram` (a game run from its build folder).
    static std::string findProgram(const std::string& executableDir, const std::string& builtProgram);
    // Whether something accepts connections on 127.0.0.1:port.
    static bool answers(int port);

private:
    std::string stateFile() const;
    std::string dataDir() const;
    bool reuseRunning();
    bool spawn(std::string* error);
    void writeState() const;

    Options m_options;
    CloudKeys m_keys;
    int m_pid = -1;
    int m_port = 0;
    bool m_child = false;  // started by this process (so reaped with waitpid)
    bool m_reused = false;
};

#pragma once

// zindle-sensor-sim as a child process: a skin-conductance board on a real pseudo-terminal, its
// commands written to its standard input, the terminal's path read from its standard output.

#include <chrono>
#include <csignal>
#include <cstdio>
#include <poll.h>
#include <string>
#include <sys/wait.h>
#include <unistd.h>
#include <vector>

class SensorSimProcess {
public:
    // `args` after the program name; "--link PATH" is added so the board keeps one path when
    // plugged again (as a /dev/serial/by-id link does).
    SensorSimProcess(const std::string& link, std::vector<std::string> args) : m_link(link)
    {
        args.insert(args.begin(), {ZINDLE_SENSOR_SIM, "--link", link});
        int in[2];
        int out[2];
        if (::pipe(in) != 0 || ::pipe(out) != 0) {
            return;
        }
        m_pid = ::fork();
        if (m_pid == 0) {
            ::dup2(in[0], STDIN_FILENO);
            ::dup2(out[1], STDOUT_FILENO);
            ::close(in[1]);
            ::close(out[0]);
            std::vector<char*> argv;
            for (std::string& a : args) {
                argv.push_back(a.data());
            }
            argv.push_back(nullptr);
            ::execv(argv[0], argv.data());
            ::_exit(127);
        }
        ::close(in[0]);
        ::close(out[1]);
        m_in = in[1];
        m_out = out[0];
        m_path = readLine(5000);
    }

    ~SensorSimProcess()
    {
        if (m_pid > 0) {
            send("quit");
            ::close(m_in);
            int status = 0;
            for (int i = 0; i < 100 && ::waitpid(m_pid, &status, WNOHANG) == 0; ++i) {
                ::usleep(10000);
            }
            ::kill(m_pid, SIGKILL);
            ::waitpid(m_pid, &status, 0);
            ::close(m_out);
        }
    }

    SensorSimProcess(const SensorSimProcess&) = delete;
    SensorSimProcess& operator=(const SensorSimProcess&) = delete;

    const std::string& path() const { return m_path; }  // the terminal (not the link)
    const std::string& link() const { return m_link; }

    void send(const std::string& command)
    {
        const std::string line = command + "\n";
        [[maybe_unused]] const ssize_t n = ::write(m_in, line.data(), line.size());
    }

    // After "plug": the new terminal's path.
    std::string readLine(int timeoutMs)
    {
        std::string line;
        const auto until = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeoutMs);
        while (std::chrono::steady_clock::now() < until) {
            pollfd watch{m_out, POLLIN, 0};
            if (::poll(&watch, 1, 50) <= 0) {
                continue;
            }
            char c = 0;
            if (::read(m_out, &c, 1) != 1) {
                break;
            }
            if (c == '\n') {
                return line;
            }
            line += c;
        }
        return line;
    }

private:
    std::string m_link;
    std::string m_path;
    pid_t m_pid = -1;
    int m_in = -1;
    int m_out = -1;
};

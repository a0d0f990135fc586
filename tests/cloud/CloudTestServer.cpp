/*
 * Runs the cloud server as a child process and talks to it over HTTPS. The start step makes
 * certificates when there are none, spawns the server with port 0, and reads the port the system
 * chose from the line the server prints once it listens. The HTTPS helpers depend on that port, so
 * they are usable only after a successful start. Mailed codes are read from a log file the server
 * writes, not over the network.
 */
#include "CloudTestServer.h"

#include <rapidjson/document.h>

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>

extern char** environ;

namespace fs = std::filesystem;

std::string readWholeFile(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    std::ostringstream out;
    out << in.rdbuf();
    return out.str();
}

CloudTestServer::CloudTestServer() = default;

CloudTestServer::~CloudTestServer() { stop(); }

std::string CloudTestServer::caFile() const { return m_dir.path() + "/certs/ca.pem"; }
std::string CloudTestServer::privateKeyFile() const { return m_dir.path() + "/certs/cdn-private.pem"; }
std::string CloudTestServer::publicKeyFile() const { return m_dir.path() + "/certs/cdn-public.pem"; }
std::string CloudTestServer::serverLog() const { return m_dir.path() + "/server.log"; }
std::string CloudTestServer::mailLog() const { return m_dir.path() + "/mail.log"; }

// Certificates are made only when the CA file is absent, so a second start on the same object
// reuses the same CA, data folder and logs. Later entries in extraArgs follow the built-in ones on
// the command line.
bool CloudTestServer::start(const std::vector<std::string>& extraArgs) {
    if (!fs::exists(caFile())) {
        std::string script =
            std::string(ZINDLE_SOURCE_DIR) + "/tools/cloud/make-dev-certs.sh '" + m_dir.path() + "/certs' >/dev/null";
        if (std::system(script.c_str()) != 0) return false;
    }
    fs::create_directories(cdnFolder());
    const std::string dir = m_dir.path();
    // clang-format off
    std::vector<std::string> args = {ZINDLE_CLOUD_EXE, "--port", "0", "--data", dir + "/data",
                                     "--cert", dir + "/certs/server.pem", "--key", dir + "/certs/server-key.pem",
                                     "--client-key", kClientKey, "--mail-log", mailLog(),
                                     "--cdn-root", dir + "/cdn", "--cdn-public-key", publicKeyFile(),
                                     "--key-pair-id", kKeyPairId, "--hash-iterations", "1000"};
    // clang-format on
    args.insert(args.end(), extraArgs.begin(), extraArgs.end());
    // These pointers borrow the strings' own buffers, so args must have its final size by now: a
    // later insertion could move the strings and leave argv dangling. The closing null is how the
    // child finds the end.
    std::vector<char*> argv;
    for (auto& a : args) argv.push_back(a.data());
    argv.push_back(nullptr);

    int out[2];
    if (pipe(out) != 0) return false;
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_adddup2(&actions, out[1], 1);
    posix_spawn_file_actions_addopen(&actions, 2, serverLog().c_str(), O_WRONLY | O_CREAT | O_APPEND, 0600);
    posix_spawn_file_actions_addclose(&actions, out[0]);
    pid_t pid = 0;
    int rc = posix_spawn(&pid, argv[0], &actions, nullptr, argv.data(), environ);
    posix_spawn_file_actions_destroy(&actions);
    // The parent must drop its copy of the write end. While it stays open, a server that dies
    // early would never give end of file below, and the loop would wait out the full 20 seconds.
    close(out[1]);
    if (rc != 0) {
        close(out[0]);
        return false;
    }
    // Stored before the wait for the ready line, so that stop() can end and reap the child when
    // that line never comes.
    m_pid = pid;
    // The ready line: "zindle-cloud listening on https://127.0.0.1:PORT".
    std::string line;
    auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(20);
    while (line.find('\n') == std::string::npos && std::chrono::steady_clock::now() < deadline) {
        pollfd p{out[0], POLLIN, 0};
        // Waiting in slices of 100 ms lets the loop look at the deadline again even when the
        // server prints nothing.
        if (poll(&p, 1, 100) > 0) {
            char buf[256];
            ssize_t n = read(out[0], buf, sizeof buf);
            if (n <= 0) break;
            line.append(buf, static_cast<size_t>(n));
        }
    }
    close(out[0]);
    const std::string prefix = "zindle-cloud listening on https://127.0.0.1:";
    size_t at = line.find(prefix);
    if (at == std::string::npos) {
        stop();
        return false;
    }
    m_port = std::atoi(line.c_str() + at + prefix.size());
    return m_port > 0;
}

// waitpid blocks until the child has exited and reaps it. Resetting m_pid makes a second call,
// such as the destructor's after an explicit stop, do nothing.
void CloudTestServer::stop() {
    if (m_pid > 0) {
        kill(m_pid, SIGTERM);
        int status = 0;
        waitpid(m_pid, &status, 0);
        m_pid = -1;
    }
}

std::unique_ptr<httplib::SSLClient> CloudTestServer::client() const {
    auto c = std::make_unique<httplib::SSLClient>("127.0.0.1", m_port);
    c->set_ca_cert_path(caFile().c_str());
    c->enable_server_certificate_verification(true);
    c->set_read_timeout(10, 0);
    return c;
}

std::string CloudTestServer::admin(const std::string& pathAndQuery, const std::string& body) const {
    auto c = client();
    auto res = c->Post(pathAndQuery.c_str(), body, "application/json");
    return res && res->status == 200 ? res->body : std::string();
}

std::string CloudTestServer::lastMailedCode(const std::string& email) const {
    std::istringstream in(readWholeFile(mailLog()));
    std::string line, code;
    const std::string to = "to=" + email + " ";
    // Each match overwrites the last, so the newest mail wins. The space that ends "to" stops one
    // address from matching a longer one that begins the same way, and 6 is the length of "
    // code=".
    while (std::getline(in, line)) {
        size_t at = line.find(" code=");
        if (line.rfind(to, 0) == 0 && at != std::string::npos) code = line.substr(at + 6);
    }
    return code;
}

bool CloudTestServer::sessionCounts(const std::string& email, long* total, long* distinct) const {
    auto c = client();
    auto res = c->Get(("/admin/sessions?email=" + email).c_str());
    if (!res || res->status != 200) return false;
    return std::sscanf(res->body.c_str(), "{\"total\":%ld,\"distinct\":%ld}", total, distinct) == 2;
}

long CloudTestServer::requestCount(const std::string& route) const {
    auto c = client();
    auto res = c->Get("/admin/requests");
    if (!res || res->status != 200) return -1;
    rapidjson::Document counts;
    counts.Parse(res->body.c_str(), res->body.size());
    if (counts.HasParseError() || !counts.IsObject()) return -1;
    auto it = counts.FindMember(route.c_str());
    // A route absent from the counts gives 0, which stays distinct from the -1 of a failed query.
    return it == counts.MemberEnd() ? 0 : static_cast<long>(it->value.GetInt64());
}

void CloudTestServer::resetRequestCounts() const {
    auto c = client();
    c->Get("/admin/requests?reset=1");
}

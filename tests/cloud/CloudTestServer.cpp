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

TempDir::TempDir() {
    std::string pattern = (fs::temp_directory_path() / "zindle-cloud-test-XXXXXX").string();
    char* made = mkdtemp(pattern.data());
    path_ = made ? made : "";
}

TempDir::~TempDir() {
    std::error_code ec;
    if (!path_.empty()) fs::remove_all(path_, ec);
}

CloudTestServer::CloudTestServer() {
    std::string pattern = (fs::temp_directory_path() / "zindle-cloud-server-XXXXXX").string();
    char* made = mkdtemp(pattern.data());
    dir_ = made ? made : "";
}

CloudTestServer::~CloudTestServer() {
    stop();
    std::error_code ec;
    if (!dir_.empty()) fs::remove_all(dir_, ec);
}

std::string CloudTestServer::caFile() const { return dir_ + "/certs/ca.pem"; }
std::string CloudTestServer::privateKeyFile() const { return dir_ + "/certs/cdn-private.pem"; }
std::string CloudTestServer::publicKeyFile() const { return dir_ + "/certs/cdn-public.pem"; }
std::string CloudTestServer::serverLog() const { return dir_ + "/server.log"; }
std::string CloudTestServer::mailLog() const { return dir_ + "/mail.log"; }

bool CloudTestServer::start(const std::vector<std::string>& extraArgs) {
    if (dir_.empty()) return false;
    if (!fs::exists(caFile())) {
        std::string script = std::string(ZINDLE_SOURCE_DIR) + "/tools/cloud/make-dev-certs.sh '" + dir_ + "/certs' >/dev/null";
        if (std::system(script.c_str()) != 0) return false;
    }
    fs::create_directories(cdnFolder());
    std::vector<std::string> args = {ZINDLE_CLOUD_EXE, "--port", "0", "--data", dir_ + "/data",
                                     "--cert", dir_ + "/certs/server.pem", "--key", dir_ + "/certs/server-key.pem",
                                     "--client-key", kClientKey, "--mail-log", mailLog(),
                                     "--cdn-root", dir_ + "/cdn", "--cdn-public-key", publicKeyFile(),
                                     "--key-pair-id", kKeyPairId, "--hash-iterations", "1000"};
    args.insert(args.end(), extraArgs.begin(), extraArgs.end());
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
    close(out[1]);
    if (rc != 0) {
        close(out[0]);
        return false;
    }
    pid_ = pid;
    // The ready line: "zindle-cloud listening on https://127.0.0.1:PORT".
    std::string line;
    auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(20);
    while (line.find('\n') == std::string::npos && std::chrono::steady_clock::now() < deadline) {
        pollfd p{out[0], POLLIN, 0};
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
    port_ = std::atoi(line.c_str() + at + prefix.size());
    return port_ > 0;
}

void CloudTestServer::stop() {
    if (pid_ > 0) {
        kill(pid_, SIGTERM);
        int status = 0;
        waitpid(pid_, &status, 0);
        pid_ = -1;
    }
}

std::unique_ptr<httplib::SSLClient> CloudTestServer::client() const {
    auto c = std::make_unique<httplib::SSLClient>("127.0.0.1", port_);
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
    return it == counts.MemberEnd() ? 0 : static_cast<long>(it->value.GetInt64());
}

void CloudTestServer::resetRequestCounts() const {
    auto c = client();
    c->Get("/admin/requests?reset=1");
}

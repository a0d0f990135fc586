/*
 * Gives network tests two kinds of loopback TLS server and a way to run main-thread callbacks
 * while they wait. Each server listens on a port the system picks and works on its own thread, so
 * a test asks for the URL only after the port is bound. A test thread talks to a server through a
 * client, then pumps the queue until the answer has been delivered. Destruction signals the server
 * thread first and joins it before the sockets and contexts it uses go away.
 */
#include "NetworkTestSupport.h"

#include <engine/base/MainThreadQueue.h>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <openssl/err.h>
#include <openssl/ssl.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <stdexcept>

// The condition is tested after each drain, on the calling thread, so callbacks may change what it
// reads without a lock.
bool pumpUntil(const std::function<bool()>& done, double seconds) {
    auto deadline = std::chrono::steady_clock::now() + std::chrono::duration<double>(seconds);
    while (std::chrono::steady_clock::now() < deadline) {
        engine::MainThreadQueue::getInstance().drain();
        if (done()) return true;
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    // Work queued during the last sleep still gets its chance here; with zero seconds this is the
    // one drain and check.
    engine::MainThreadQueue::getInstance().drain();
    return done();
}

void pumpFor(double seconds) {
    pumpUntil([] { return false; }, seconds);
}

HttpsServer::HttpsServer(const std::string& cert, const std::string& key) : m_server(cert.c_str(), key.c_str()) {}

HttpsServer::~HttpsServer() {
    // The flag goes up before the join, because a handler still waiting would keep the listening
    // thread from ending.
    stopping = true;
    m_server.stop();
    if (m_thread.joinable()) m_thread.join();
}

void HttpsServer::start() {
    // Binding happens on the caller's thread, so the port is known before the listener starts.
    m_port = m_server.bind_to_any_port("127.0.0.1");
    if (m_port <= 0) throw std::runtime_error("cannot bind the test server");
    m_thread = std::thread([this] { m_server.listen_after_bind(); });
    while (!m_server.is_running()) std::this_thread::sleep_for(std::chrono::milliseconds(1));
}

std::string HttpsServer::url(const std::string& path) const {
    return "https://127.0.0.1:" + std::to_string(m_port) + path;
}

namespace {

// Port 0, left by the zeroed address, lets the kernel choose a free port. The caller owns the
// returned descriptor.
int listenOnLoopback(int* port) {
    int fd = socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    if (bind(fd, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0 || listen(fd, 8) != 0)
        throw std::runtime_error("cannot listen on loopback");
    // Reads back the port the kernel chose.
    socklen_t length = sizeof address;
    getsockname(fd, reinterpret_cast<sockaddr*>(&address), &length);
    *port = ntohs(address.sin_port);
    return fd;
}

}  // namespace

int closedPort() {
    int port = 0;
    int fd = listenOnLoopback(&port);
    // Once the listener is closed, connecting to this port is refused at once instead of timing
    // out.
    close(fd);
    return port;
}

RawTlsServer::RawTlsServer(const std::string& cert, const std::string& key, std::string reply)
    : m_reply(std::move(reply)) {
    SSL_CTX* context = SSL_CTX_new(TLS_server_method());
    // The certificate is loaded first, so OpenSSL can check that the key belongs to it.
    if (SSL_CTX_use_certificate_file(context, cert.c_str(), SSL_FILETYPE_PEM) != 1 ||
        SSL_CTX_use_PrivateKey_file(context, key.c_str(), SSL_FILETYPE_PEM) != 1)
        throw std::runtime_error("cannot load the raw server's certificate");
    m_context = context;
    m_listener = listenOnLoopback(&m_port);
    // The thread starts last because serve() reads the context and the listener.
    m_thread = std::thread([this] { serve(); });
}

RawTlsServer::~RawTlsServer() {
    m_stopping = true;
    m_thread.join();
    close(m_listener);
    SSL_CTX_free(static_cast<SSL_CTX*>(m_context));
}

std::string RawTlsServer::url(const std::string& path) const {
    return "https://127.0.0.1:" + std::to_string(m_port) + path;
}

std::vector<std::string> RawTlsServer::requests() {
    std::lock_guard<std::mutex> lock(m_mutex);
    return m_requests;
}

// Handles one connection at a time and one request per connection. A failed handshake records
// nothing.
void RawTlsServer::serve() {
    while (!m_stopping) {
        pollfd waiting{m_listener, POLLIN, 0};
        // The 50 ms timeout lets an idle loop notice m_stopping, so the destructor's join stays
        // short.
        if (poll(&waiting, 1, 50) <= 0) continue;
        int fd = accept(m_listener, nullptr, nullptr);
        if (fd < 0) continue;
        SSL* ssl = SSL_new(static_cast<SSL_CTX*>(m_context));
        SSL_set_fd(ssl, fd);
        if (SSL_accept(ssl) == 1) {
            std::string text;
            char buffer[4096];
            size_t headerEnd = std::string::npos;
            size_t wanted = 0;
            for (;;) {
                int n = SSL_read(ssl, buffer, sizeof buffer);
                if (n <= 0) break;
                text.append(buffer, static_cast<size_t>(n));
                // The whole text is searched, so a blank line split between two reads is still
                // found.
                if (headerEnd == std::string::npos && (headerEnd = text.find("\r\n\r\n")) != std::string::npos) {
                    headerEnd += 4;
                    std::string lower;
                    for (char c : text.substr(0, headerEnd)) lower += static_cast<char>(std::tolower(c));
                    size_t at = lower.find("\r\ncontent-length:");
                    // Skips the 17 characters of the matched text to reach the number. With
                    // headers ending at 104 and a length of 20, reading stops at 124 bytes;
                    // without the header it stops at 104.
                    wanted = at == std::string::npos ? 0 : std::strtoul(lower.c_str() + at + 17, nullptr, 10);
                }
                if (headerEnd != std::string::npos && text.size() >= headerEnd + wanted) break;
            }
            {
                // Recorded before the reply goes out, so a client that has its answer can already
                // find its request in requests().
                std::lock_guard<std::mutex> lock(m_mutex);
                m_requests.push_back(text);
            }
            SSL_write(ssl, m_reply.data(), static_cast<int>(m_reply.size()));
            SSL_shutdown(ssl);
        }
        SSL_free(ssl);
        close(fd);
    }
}

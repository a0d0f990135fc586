// Loopback servers and helpers shared by the network tests.
#pragma once

#include <httplib.h>

#include <atomic>
#include <functional>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "TestPki.h"
#include "support/TempDir.h"


// Runs the main thread's queue, as the frame loop would, until `done` holds or time runs out.
bool pumpUntil(const std::function<bool()>& done, double seconds);

// Keeps the main thread's queue turning for a while, for "nothing else arrives" checks.
void pumpFor(double seconds);

// A cpp-httplib HTTPS server on a free loopback port; add routes, then start().
class HttpsServer {
public:
    HttpsServer(const std::string& cert, const std::string& key);
    ~HttpsServer();
    httplib::SSLServer& routes() { return m_server; }
    void start();
    std::string url(const std::string& path) const;
    // Set before the destructor, so handlers that wait can give up.
    std::atomic<bool> stopping{false};

private:
    httplib::SSLServer m_server;
    int m_port = 0;
    std::thread m_thread;
};

// A TLS server that records each request exactly as it arrived and answers with a fixed reply.
class RawTlsServer {
public:
    RawTlsServer(const std::string& cert, const std::string& key, std::string reply);
    ~RawTlsServer();
    std::string url(const std::string& path) const;
    // Every request read so far: request line, header lines and body, byte for byte.
    std::vector<std::string> requests();

private:
    void serve();

    void* m_context = nullptr;
    int m_listener = -1;
    int m_port = 0;
    std::string m_reply;
    std::atomic<bool> m_stopping{false};
    std::mutex m_mutex;
    std::vector<std::string> m_requests;
    std::thread m_thread;
};

// A loopback port with nothing listening on it.
int closedPort();

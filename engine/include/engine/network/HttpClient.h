// The process-wide HTTP client: sends requests on a worker thread, answers on the main thread.
//
//   engine::HttpClient::getInstance()->setSslCaFile(config.caFile);
//   engine::HttpClient::getInstance()->send(request);   // request->onResponse runs on a later frame
#pragma once

#include <memory>
#include <string>

namespace engine {

class HttpRequest;
class CurlWorker;

// Certificates are always verified, against the system store or the CA file given; no cookie
// engine, no redirects followed, no "Expect: 100-continue". Only http and https URLs are sent: any
// other scheme (file://, ftp://, ...) fails as a transfer error without touching anything. Reply
// bodies are bounded by each request's getMaxResponseBytes().
class HttpClient {
public:
    static HttpClient* getInstance();
    // Stops the worker; responses not yet delivered are dropped. Mostly for tests and exit.
    static void destroyInstance();

    // Queues the request; its onResponse runs exactly once, on the main thread, through the
    // run-on-main-thread queue, in the order the transfers completed; never inside this call
    // and never in the frame that sent it.
    void send(std::shared_ptr<HttpRequest> request);

    // Seconds allowed to connect (TLS handshake included), and for the whole transfer.
    void setTimeoutForConnect(int seconds) { m_connectTimeout = seconds; }
    int getTimeoutForConnect() const { return m_connectTimeout; }
    void setTimeoutForRead(int seconds) { m_totalTimeout = seconds; }
    int getTimeoutForRead() const { return m_totalTimeout; }
    // Seconds a transfer may go without receiving a byte; a slow reply that keeps coming is not
    // cut by this, only by the whole-transfer limit.
    void setTimeoutForStall(int seconds) { m_stallTimeout = seconds; }
    int getTimeoutForStall() const { return m_stallTimeout; }

    // PEM file of the authorities to trust beside the system store; empty uses the system store.
    void setSslCaFile(std::string path) { m_caFile = std::move(path); }
    const std::string& getSslCaFile() const { return m_caFile; }

    ~HttpClient();

private:
    HttpClient();

    int m_connectTimeout = 10;
    int m_totalTimeout = 30;
    int m_stallTimeout = 15;
    std::string m_caFile;
    // Checked on the main thread before a queued response is delivered.
    std::shared_ptr<bool> m_alive;
    std::unique_ptr<CurlWorker> m_worker;
};

}  // namespace engine

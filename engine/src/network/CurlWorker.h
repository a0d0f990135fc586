// One thread that runs any number of libcurl transfers at once through a multi handle.
//
//   CurlWorker worker;
//   worker.add(std::make_unique<MyTransfer>(...));   // MyTransfer owns its easy handle
#pragma once

#include <memory>
#include <mutex>
#include <thread>
#include <vector>

#include <curl/curl.h>

namespace engine {

// A transfer handed to a CurlWorker; its methods run on the worker's thread.
class CurlTransfer {
public:
    virtual ~CurlTransfer() = default;
    // The configured easy handle; the transfer keeps ownership.
    virtual CURL* handle() = 0;
    // Called before the handle joins the multi handle; false drops the transfer (it reported why).
    virtual bool start() { return true; }
    // Asked first when the transfer ends: true sends the same handle out again (a redirect it
    // followed itself); the transfer is then neither finished nor dropped.
    virtual bool again(CURLcode /*result*/) { return false; }
    // The transfer ended, well or badly.
    virtual void finished(CURLcode result) = 0;
    // The worker is stopping before the transfer ended: no result may be reported.
    virtual void abandoned() {}
};

// Owns the thread and the multi handle; destroying it abandons every unfinished transfer and
// joins the thread, so no transfer code runs after the destructor returns.
class CurlWorker {
public:
    CurlWorker();
    ~CurlWorker();
    CurlWorker(const CurlWorker&) = delete;
    CurlWorker& operator=(const CurlWorker&) = delete;

    void add(std::unique_ptr<CurlTransfer> transfer);

    // Makes sure libcurl's process-wide state exists; any thread, any number of times.
    static void initCurl();

private:
    void run();

    CURLM* m_multi = nullptr;
    std::mutex m_mutex;
    std::vector<std::unique_ptr<CurlTransfer>> m_incoming;
    bool m_stopping = false;
    std::thread m_thread;
};

}  // namespace engine

/*
 * Drives libcurl transfers on one thread. add() leaves a transfer in a mutex-guarded list and
 * wakes the poll; run() takes the list over, puts the handles on the multi handle and, when one
 * ends, either sends it out again or finishes and destroys it. Results and abandonment are told to
 * the transfer on that same thread.
 */
#include "network/CurlWorker.h"

#include <algorithm>

namespace engine {

void CurlWorker::initCurl() {
    // curl_global_init is not thread-safe on every build; do it exactly once.
    static std::once_flag once;
    std::call_once(once, [] { curl_global_init(CURL_GLOBAL_DEFAULT); });
}

CurlWorker::CurlWorker() {
    initCurl();
    m_multi = curl_multi_init();
    m_thread = std::thread([this] { run(); });
}

CurlWorker::~CurlWorker() {
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        m_stopping = true;
    }
    curl_multi_wakeup(m_multi);
    // run() uses the multi handle until it returns, so the join has to come before the clean-up.
    m_thread.join();
    curl_multi_cleanup(m_multi);
}

void CurlWorker::add(std::unique_ptr<CurlTransfer> transfer) {
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        m_incoming.push_back(std::move(transfer));
    }
    curl_multi_wakeup(m_multi);
}

void CurlWorker::run() {
    std::vector<std::unique_ptr<CurlTransfer>> active;
    for (;;) {
        std::vector<std::unique_ptr<CurlTransfer>> arrived;
        bool stopping = false;
        {
            std::lock_guard<std::mutex> lock(m_mutex);
            // Swapping keeps the lock short: the transfer code below runs without it and may
            // itself call add().
            arrived.swap(m_incoming);
            stopping = m_stopping;
        }
        if (stopping) {
            for (auto& transfer : active) {
                curl_multi_remove_handle(m_multi, transfer->handle());
                transfer->abandoned();
            }
            for (auto& transfer : arrived) transfer->abandoned();
            return;
        }
        for (auto& transfer : arrived) {
            if (!transfer->start()) continue;
            if (curl_multi_add_handle(m_multi, transfer->handle()) != CURLM_OK) {
                transfer->finished(CURLE_FAILED_INIT);
                continue;
            }
            active.push_back(std::move(transfer));
        }

        int running = 0;
        curl_multi_perform(m_multi, &running);
        int queued = 0;
        while (CURLMsg* message = curl_multi_info_read(m_multi, &queued)) {
            if (message->msg != CURLMSG_DONE) continue;
            // Copied out now, because removing the handle makes the message invalid.
            CURL* easy = message->easy_handle;
            CURLcode result = message->data.result;
            auto it = std::find_if(active.begin(), active.end(),
                                   [easy](const auto& t) { return t->handle() == easy; });
            if (it == active.end()) continue;
            curl_multi_remove_handle(m_multi, easy);
            // The handle was taken off so that adding it starts a new request; if that add fails,
            // the transfer is finished with the result it already has.
            if ((*it)->again(result) && curl_multi_add_handle(m_multi, easy) == CURLM_OK) continue;
            std::unique_ptr<CurlTransfer> done = std::move(*it);
            active.erase(it);
            done->finished(result);
        }
        curl_multi_poll(m_multi, nullptr, 0, 1000, nullptr);
    }
}

}  // namespace engine

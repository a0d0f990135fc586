/*
 * Takes the account side of the program down and up again inside one test process, and pumps its
 * main-thread queue. start() remembers the server and the app name, so that restart() can call
 * stop() and then start() with the same values over the same directory. The state it handles sits
 * in process-wide singletons, so two live harnesses would share it.
 */
#include "ProgramHarness.h"

#include "cloud/MedableManager.h"
#include "localisation/LanguageManager.h"
#include "storage/DBaseManager.h"

#include <engine/base/FileUtils.h>
#include <engine/base/LocalStorage.h>
#include <engine/base/MainThreadQueue.h>
#include <engine/network/HttpClient.h>

#include <chrono>
#include <thread>

ProgramHarness::ProgramHarness() {
    // A test that ran earlier in this process may have left its singletons alive; they go before
    // the writable path moves to the new directory.
    stop();
    engine::FileUtils::getInstance().setWritablePath(m_dir.path());
}

ProgramHarness::~ProgramHarness() {
    stop();
}

void ProgramHarness::stop() {
    Medable::MedableManager::ReleaseInstance();
    engine::HttpClient::destroyInstance();
    // Callbacks still queued here would otherwise run at the next pump, in the restarted program.
    engine::MainThreadQueue::getInstance().clear();
    Medable::DBaseManager::getInstance()->closeEncryptedDB();
    engine::LocalStorage::close();
    LanguageManager::ReleaseInstance();
}

void ProgramHarness::start(const CloudTestServer* cloud, const std::string& appName) {
    m_cloud = cloud;
    m_appName = appName;
    engine::FileUtils::getInstance().setWritablePath(m_dir.path());
    if (cloud) {
        engine::HttpClient::getInstance()->setSslCaFile(cloud->caFile());
        engine::HttpClient::getInstance()->setTimeoutForConnect(5);
        engine::HttpClient::getInstance()->setTimeoutForRead(3);
        Medable::MedableManager::configure(cloud->host(), CloudTestServer::kClientKey, cloud->baseUrl() + "/portal/");
    } else {
        Medable::MedableManager::configure("127.0.0.1:1", CloudTestServer::kClientKey, "");
    }
    Medable::MedableManager::GetInstance()->setAppName(appName);
}

void ProgramHarness::restart() {
    stop();
    start(m_cloud, m_appName);
}

bool ProgramHarness::pumpUntil(const std::function<bool()>& done, int timeoutMs) {
    auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeoutMs);
    while (!done()) {
        // The condition is tested before the deadline, so one that already holds succeeds even
        // with a time-out of 0.
        if (std::chrono::steady_clock::now() > deadline) return false;
        engine::MainThreadQueue::getInstance().drain();
        std::this_thread::sleep_for(std::chrono::milliseconds(2));
    }
    return true;
}

void ProgramHarness::pumpFor(int ms) {
    auto until = std::chrono::steady_clock::now() + std::chrono::milliseconds(ms);
    while (std::chrono::steady_clock::now() < until) {
        engine::MainThreadQueue::getInstance().drain();
        std::this_thread::sleep_for(std::chrono::milliseconds(2));
    }
}

size_t RecordingListener::countOf(MedableCallbackType type) const {
    size_t n = 0;
    for (const auto& r : responses) n += r.type == type ? 1 : 0;
    return n;
}

// ProgramHarness: the program's account side in a fresh writable directory, restartable, with a
// main-thread pump for the answers of the HTTP client.
//
//   ProgramHarness program;                       // writable directory: a new temporary one
//   program.start(cloud);                        // points the account manager at zindle-cloud
//   ASSERT_TRUE(program.pumpUntil([&] { return listener.count() > 0; }));
//   program.restart();                           // what survives is what is on disk
#pragma once

#include "CloudTestServer.h"

#include "cloud/IMedableListener.h"

#include <functional>
#include <string>
#include <vector>

class ProgramHarness {
public:
    ProgramHarness();
    ~ProgramHarness();
    ProgramHarness(const ProgramHarness&) = delete;
    ProgramHarness& operator=(const ProgramHarness&) = delete;

    const std::string& dir() const { return m_dir.path(); }
    // Configures the account manager for the server (or for nothing when null) and creates it.
    void start(const CloudTestServer* cloud, const std::string& appName = "The Zindle");
    // Drops every in-memory piece of the program, as a new start would; the files stay.
    void restart();
    // Runs the main thread's queue until `done` holds; false after the time-out.
    bool pumpUntil(const std::function<bool()>& done, int timeoutMs = 20000);
    // Runs the queue for a while, for answers that must not come.
    void pumpFor(int ms);

private:
    void stop();

    TempDir m_dir;
    const CloudTestServer* m_cloud = nullptr;
    std::string m_appName;
};

// Records every callback of the account manager.
class RecordingListener : public Medable::IMedableListener {
public:
    void onMedableResponse(const MedableResponseObject& response) override { responses.push_back(response); }
    size_t count() const { return responses.size(); }
    size_t countOf(MedableCallbackType type) const;
    const MedableResponseObject& last() const { return responses.back(); }
    std::vector<MedableResponseObject> responses;
};

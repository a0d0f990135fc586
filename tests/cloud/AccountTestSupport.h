// Steps shared by the account tests: a zindle-cloud, the program around the account manager, and
// the sign-up, sign-in and session making they all need.
#pragma once

#include "CloudTestServer.h"
#include "ProgramHarness.h"

#include "cloud/MedableManager.h"
#include "core/SessionData.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

class AccountTest : public ::testing::Test {
protected:
    static constexpr const char* kPassword = "Calm2024river";

    void SetUp() override;
    void TearDown() override;

    Medable::MedableManager* account() { return Medable::MedableManager::GetInstance(); }
    // Starts the program afresh on the same files; the listener is registered again.
    void restartProgram();
    // A new device: another writable directory, nothing shared with the first.
    void newDevice();

    // Waits for the next callback of `type`; false when none came.
    bool waitFor(Medable::IMedableListener::MedableCallbackType type, int timeoutMs = 20000);
    const Medable::IMedableListener::MedableResponseObject& lastOf(Medable::IMedableListener::MedableCallbackType type);

    void signUp(const std::string& email, const std::string& password = kPassword);
    // Signs in, through the location verification with the mailed code when the service asks.
    void signIn(const std::string& email, const std::string& password = kPassword);

    static SessionData makeSession(int startTime, int events = 4);
    // Sessions straight into the cloud, as another device or app would have uploaded them.
    void seedCloud(const std::string& email, int firstStart, int count, const std::string& appName, int step = 60);

    int localSessionCount();
    int queuedSessionCount();
    std::vector<SessionData> localSessions();

    CloudTestServer cloud;
    std::unique_ptr<ProgramHarness> program;
    RecordingListener listener;
    size_t seen = 0;
};

/*
 * Drives the account manager through a real test cloud and records its answers in a listener.
 * Requests return before their answers arrive, so the steps here pump the program until the wanted
 * callback has been recorded. waitFor moves through that record with the shared position `seen`,
 * while lastOf searches it from the end. Whenever the program is started again, the listener has
 * to be added again before the next request, or the waits would time out.
 */
#include "AccountTestSupport.h"

#include "cloud/MedableUtils.h"
#include "cloud/UserInfo.h"
#include "storage/DBaseManager.h"

#include <set>

using namespace Medable;

void AccountTest::SetUp() {
    ASSERT_TRUE(cloud.start()) << readWholeFile(cloud.serverLog());
    program = std::make_unique<ProgramHarness>();
    program->start(&cloud);
    account()->AddListener(&listener);
}

void AccountTest::TearDown() {
    // The manager may already be gone when set-up stopped early. The listener is taken off before
    // the program is destroyed.
    if (Medable::MedableManager::GetInstance()) account()->RemoveListener(&listener);
    program.reset();
}

void AccountTest::restartProgram() {
    program->restart();
    account()->AddListener(&listener);
}

void AccountTest::newDevice() {
    // Destroyed first, so that the old and the new harness never exist side by side; assigning the
    // new one directly would build it before the old one went.
    program.reset();
    program = std::make_unique<ProgramHarness>();
    program->start(&cloud);
    account()->AddListener(&listener);
}

bool AccountTest::waitFor(IMedableListener::MedableCallbackType type, int timeoutMs) {
    bool found = program->pumpUntil(
        [&] {
            // Each callback is used once. With Login, Register, Login recorded, a first wait for
            // Login sets `seen` to 1 and a second finds the one at index 2. Callbacks passed over
            // on the way are not found by later waits, and a time-out leaves `seen` as it was.
            for (size_t i = seen; i < listener.responses.size(); ++i) {
                if (listener.responses[i].type == type) {
                    seen = i + 1;
                    return true;
                }
            }
            return false;
        },
        timeoutMs);
    return found;
}

const IMedableListener::MedableResponseObject& AccountTest::lastOf(IMedableListener::MedableCallbackType type) {
    for (auto it = listener.responses.rbegin(); it != listener.responses.rend(); ++it) {
        if (it->type == type) return *it;
    }
    // Returned when no such callback was recorded, so that the reference stays valid.
    static IMedableListener::MedableResponseObject none;
    return none;
}

void AccountTest::signUp(const std::string& email, const std::string& password) {
    UserInfo info;
    info.firstName = "Ann";
    info.email = email;
    info.password = password;
    info.phonePrefix = "+44";
    info.phoneNumber = "7700900123";
    account()->registerAccount(info);
    ASSERT_TRUE(waitFor(IMedableListener::CallbackRegister));
    ASSERT_TRUE(lastOf(IMedableListener::CallbackRegister).success);
}

void AccountTest::signIn(const std::string& email, const std::string& password) {
    // Only answers recorded after this point count, not those of an earlier sign-in.
    size_t before = listener.count();
    account()->login(email, password);
    ASSERT_TRUE(program->pumpUntil([&] {
        for (size_t i = before; i < listener.count(); ++i) {
            auto t = listener.responses[i].type;
            if (t == IMedableListener::CallbackLogin || t == IMedableListener::CallbackLocationVerifyRequired) return true;
        }
        return false;
    }));
    if (listener.last().type == IMedableListener::CallbackLocationVerifyRequired) {
        // The mailed code is looked up by the lower-case address, while the sign-in keeps the
        // spelling given.
        account()->loginWithLocationVerification(cloud.lastMailedCode(MedableUtils::convertToLowerCase(email)), email,
                                                 password);
    }
    // The pump above does not move `seen`, so a login answer that it already met is still found
    // here.
    ASSERT_TRUE(waitFor(IMedableListener::CallbackLogin));
    ASSERT_TRUE(lastOf(IMedableListener::CallbackLogin).success) << lastOf(IMedableListener::CallbackLogin).message;
}

SessionData AccountTest::makeSession(int startTime, int events) {
    SessionData data;
    data.startTime = startTime;
    data.duration = 60000 + events * 1000;
    data.numRelaxEvents = events;
    data.numStressEvents = 1;
    data.numSteadyEvents = 1;
    data.dataPoints.push_back({500, SessionData::KivStatusStress});
    data.dataPoints.push_back({900, SessionData::KivStatusSteady});
    // Relax points follow the two fixed ones in rising order: four events give 2000, 4000, 6000
    // and 8000, and a duration of 64000.
    for (int i = 0; i < events; ++i) data.dataPoints.push_back({2000 + 2000 * i, SessionData::KivStatusRelax});
    return data;
}

// Start times are `step` seconds apart: 1000, 1060 and 1120 for three sessions from 1000 at the
// default step. The app name goes into the JSON as it is, so it must need no escaping.
void AccountTest::seedCloud(const std::string& email, int firstStart, int count, const std::string& appName, int step) {
    std::string body = "[";
    for (int i = 0; i < count; ++i) {
        if (i) body += ",";
        body += R"({"c_session_start_time":")" + MedableUtils::convertEpochToUTSStr(firstStart + i * step) +
                R"(","c_session_duration":61000,"c_kiv_score":400,"c_num_stress_events":1,"c_num_relax_events":3,)"
                R"("c_num_steady_events":0,"c_app_name":")" + appName + R"("})";
    }
    body += "]";
    ASSERT_NE(cloud.admin("/admin/sessions?email=" + email, body), "");
}

int AccountTest::localSessionCount() {
    return DBaseManager::getInstance()->getTotalNumSessions();
}

std::vector<SessionData> AccountTest::localSessions() {
    int total = 0, next = 0, prev = 0;
    // One page of 100000 stands for all sessions; the three counters are required outputs and are
    // dropped.
    return DBaseManager::getInstance()->getLastSessionsByPage(100000, 0, total, next, prev);
}

int AccountTest::queuedSessionCount() {
    int queued = 0;
    // An empty sessionIdMed is what marks a session as still queued.
    for (const auto& s : localSessions()) queued += s.sessionIdMed.empty() ? 1 : 0;
    return queued;
}

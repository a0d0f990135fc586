/*
 * Exercises the permission request path from the call to the callback. A request names permissions
 * and carries a code; the answer is made away from the test's thread, waits in the main-thread
 * queue, and reaches the installed callback when the test drains that queue. The fixture installs
 * a callback that stores results in its members, which the tests then inspect. The manager, its
 * callback and the queue are shared by the whole process, so the fixture resets them around each
 * test.
 */
#include "platform/permissions/AndroidPermissionsManagerBridge.h"

#include <engine/base/MainThreadQueue.h>

#include <gtest/gtest.h>

#include <chrono>
#include <string>
#include <thread>
#include <vector>

namespace {

using Corvane::PermissionPolicy;

const char* const kStorage = "android.permission.WRITE_EXTERNAL_STORAGE";
const char* const kLocation = "android.permission.ACCESS_COARSE_LOCATION";

// Drains the main-thread queue until a result arrived or two seconds passed.
bool drainUntil(const bool& arrived) {
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(2);
    // The flag is taken by reference because the callback that sets it runs inside drain below; a
    // copy would stay false and the loop would use up its two seconds.
    while (!arrived && std::chrono::steady_clock::now() < deadline) {
        engine::MainThreadQueue::getInstance().drain();
        std::this_thread::sleep_for(std::chrono::milliseconds(2));
    }
    return arrived;
}

class PermissionsManagerTest : public ::testing::Test {
protected:
    void SetUp() override {
        // An answer still queued from an earlier test would otherwise run on the first drain here
        // and be counted as this test's result. The callback is installed after initialising
        // because initialising removes it.
        engine::MainThreadQueue::getInstance().clear();
        Corvane::androidPermissionsManagerInitialize();
        Corvane::androidPermissionsManagerSetCallback([this](Corvane::permissionsRequestResult* result) {
            // The result is copied, so that the test can examine it after the callback has
            // returned.
            m_results.push_back(*result);
            m_callbackThread = std::this_thread::get_id();
            m_arrived = true;
        });
    }
    void TearDown() override {
        // The callback holds this fixture's address, so it is removed before the fixture is
        // destroyed; whatever is still queued is then discarded.
        Corvane::androidPermissionsManagerSetCallback(nullptr);
        engine::MainThreadQueue::getInstance().clear();
    }

    void requestBoth() {
        const char* names[] = {kStorage, kLocation};
        Corvane::androidPermissionsManagerRequestPermissions(names, 2, 1000);
    }

    std::vector<Corvane::permissionsRequestResult> m_results;
    std::thread::id m_callbackThread;
    bool m_arrived = false;
};

TEST_F(PermissionsManagerTest, PoliciesDecideChecksAndAnswers) {
    struct Case {
        PermissionPolicy policy;
        bool heldBefore;
        int grant;
        bool neverAskAgain;
        bool heldAfter;
    };
    // In the grant column 0 means granted and -1 denied. Granted is the one policy that holds a
    // permission before any request; GrantOnRequest starts without it and holds it after the
    // answer.
    const std::vector<Case> cases = {
        {PermissionPolicy::Granted, true, 0, false, true},
        {PermissionPolicy::GrantOnRequest, false, 0, false, true},
        {PermissionPolicy::Deny, false, -1, false, false},
        {PermissionPolicy::DenyNeverAskAgain, false, -1, true, false},
    };
    for (const Case& c : cases) {
        Corvane::androidPermissionsManagerInitialize();  // a fresh manager holds nothing yet
        // Initialising has just dropped the callback from SetUp, so it has to be installed again
        // or the wait below would time out.
        Corvane::androidPermissionsManagerSetCallback([this](Corvane::permissionsRequestResult* result) {
            m_results.push_back(*result);
            m_arrived = true;
        });
        Corvane::androidPermissionsManagerGet()->setPolicy(c.policy);
        const int policy = static_cast<int>(c.policy);
        EXPECT_EQ(Corvane::androidPermissionsManagerCheckPermissionGranted(kStorage), c.heldBefore) << policy;
        // Both are reset before the request, so that the wait cannot end on the previous policy's
        // answer and at(0) is the result of this one.
        m_arrived = false;
        m_results.clear();
        requestBoth();
        ASSERT_TRUE(drainUntil(m_arrived)) << policy;
        const Corvane::permissionsRequestResult& result = m_results.at(0);
        EXPECT_EQ(result.requestCode, 1000);
        EXPECT_EQ(result.count, 2);
        EXPECT_EQ(result.permissions, (std::vector<std::string>{kStorage, kLocation}));
        EXPECT_EQ(result.grantResults, (std::vector<int>{c.grant, c.grant})) << policy;
        EXPECT_EQ(result.neverAskAgain, c.neverAskAgain) << policy;
        EXPECT_EQ(Corvane::androidPermissionsManagerCheckPermissionGranted(kLocation), c.heldAfter) << policy;
    }
}

TEST_F(PermissionsManagerTest, AnswersOnAnotherThreadAndReachesTheCallbackOnlyThroughTheQueue) {
    Corvane::androidPermissionsManagerGet()->setPolicy(PermissionPolicy::GrantOnRequest);
    requestBoth();
    // The pause gives the answer time to be made and queued, so that a callback run directly by
    // the answering thread would show up in the next check.
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
    EXPECT_FALSE(m_arrived) << "nothing runs before the main thread drains";
    ASSERT_TRUE(drainUntil(m_arrived));
    // drainUntil drains on the test's own thread, so the callback must have run here and not where
    // the answer was made.
    EXPECT_EQ(m_callbackThread, std::this_thread::get_id());
}

TEST_F(PermissionsManagerTest, RepeatedAndNullNamesAreDroppedKeepingTheFirstOrder) {
    // Five entries shrink to two: the second kLocation, the null and the second kStorage go, and
    // kLocation stays first because it was named first.
    const char* names[] = {kLocation, kStorage, kLocation, nullptr, kStorage};
    Corvane::androidPermissionsManagerRequestPermissions(names, 5, 7);
    ASSERT_TRUE(drainUntil(m_arrived));
    EXPECT_EQ(m_results.at(0).permissions, (std::vector<std::string>{kLocation, kStorage}));
    EXPECT_EQ(m_results.at(0).requestCode, 7);
}

TEST_F(PermissionsManagerTest, TheCallbackInstalledWhenTheAnswerArrivesReceivesIt) {
    Corvane::androidPermissionsManagerGet()->setAnswerDelay(std::chrono::milliseconds(20));
    requestBoth();
    // The scene that asked is gone and took its callback with it: the answer is dropped.
    Corvane::androidPermissionsManagerSetCallback(nullptr);
    // The wait is five times the 20 ms answer delay, so the answer is queued by the time of the
    // drain, and an empty list means it was dropped and not merely late.
    std::this_thread::sleep_for(std::chrono::milliseconds(100));
    engine::MainThreadQueue::getInstance().drain();
    EXPECT_TRUE(m_results.empty());

    int replaced = 0;
    // Exactly one call is expected for two requests: the new callback gets the second answer, and
    // the one dropped earlier is not delivered late.
    Corvane::androidPermissionsManagerSetCallback([&](Corvane::permissionsRequestResult*) { ++replaced; });
    requestBoth();
    std::this_thread::sleep_for(std::chrono::milliseconds(100));
    engine::MainThreadQueue::getInstance().drain();
    EXPECT_EQ(replaced, 1);
    EXPECT_TRUE(m_results.empty());
}

TEST_F(PermissionsManagerTest, InitialisingForgetsTheInstalledCallback) {
    // SetUp has already installed a callback; this second initialisation is what removes it, so
    // the request below is answered to nobody.
    Corvane::androidPermissionsManagerInitialize();
    requestBoth();
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
    engine::MainThreadQueue::getInstance().drain();
    EXPECT_TRUE(m_results.empty());
}

TEST_F(PermissionsManagerTest, APlatformAnswerGivesOneResultPerNameAndTheMissingOnesAreDenied) {
    struct Case {
        std::vector<int> platformResults;
        std::vector<int> expected;
        const char* what;
    };
    const std::vector<Case> cases = {
        {{0}, {0, -1}, "one result for two names: the second is denied"},
        {{}, {-1, -1}, "no results at all: both denied"},
        {{0, 0, 0}, {0, 0}, "a result beyond the names is dropped"},
        {{0, 0}, {0, 0}, "a whole answer is kept"},
    };
    for (const Case& c : cases) {
        m_results.clear();
        m_arrived = false;
        // Feeds an answer in directly, without a request before it, so that the number of results
        // can differ from the number of names. It still arrives through the queue.
        Corvane::native_RequestPermissionsResultCallback(3, {kStorage, kLocation}, c.platformResults, false);
        ASSERT_TRUE(drainUntil(m_arrived)) << c.what;
        const Corvane::permissionsRequestResult& result = m_results.at(0);
        EXPECT_EQ(result.count, 2) << c.what;
        EXPECT_EQ(result.permissions, (std::vector<std::string>{kStorage, kLocation})) << c.what;
        EXPECT_EQ(result.grantResults, c.expected) << c.what;
    }
}

TEST(PermissionStringTest, NamesTheKnownIdsOnly) {
    const std::vector<std::pair<int, std::string>> cases = {
        {0, "android.permission.READ_CALENDAR"},
        {7, "android.permission.ACCESS_COARSE_LOCATION"},
        {13, "com.android.voicemail.permission.ADD_VOICEMAIL"},
        {23, "android.permission.WRITE_EXTERNAL_STORAGE"},
        {24, ""},
        {-1, ""},
    };
    // The cast lets the table hold ids outside the known range; 24 and -1 must give an empty
    // string.
    for (const auto& [id, name] : cases) {
        EXPECT_EQ(Corvane::androidPermissionsManagerGetPermissionString(static_cast<Corvane::androidPermissionId>(id)),
                  name)
            << id;
    }
}

}  // namespace

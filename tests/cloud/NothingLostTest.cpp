// Nothing is lost: every session made while the cloud times out, drops connections or fails at
// random ends up in the cloud exactly once, after the cloud recovers and the queue drains across
// restarts of the program.
#include "AccountTestSupport.h"

#include "storage/DBaseManager.h"

#include <cstdio>

using namespace Medable;
using CB = IMedableListener;

namespace {

TEST_F(AccountTest, EverySessionReachesTheCloudExactlyOnce) {
    const std::string email = "zoe@example.com";
    signUp(email);
    signIn(email);
    // Drops before and after the session is stored, failures, and hangs past the client's time-out.
    // Signing in again after a restart is left alone: that is not what this test is about.
    auto failAtRandom = [&](uint32_t seed) {
        ASSERT_NE(cloud.admin("/admin/misbehave?failRate=0.6&seed=" + std::to_string(seed) +
                              "&hangMs=4000&failModes=drop:before,drop:after,500,timeout:after,408"),
                  "");
    };
    failAtRandom(20261222);

    const int made = 24;
    int storedBeforeAnswer = 0;
    int firstStart = 1710000000;
    for (int i = 0; i < made; ++i) {
        account()->uploadSession(makeSession(firstStart + i * 120, 2 + i % 5));
        // Stored and queued before the request could be answered.
        storedBeforeAnswer += DBaseManager::getInstance()->checkEntryAlreadyInDB(firstStart + i * 120) ? 1 : 0;
        if (i % 8 == 7) {
            // The program ends while the upload is under way.
            restartProgram();
            cloud.admin("/admin/reset");
            signIn(email);
            failAtRandom(20261222 + i);
            continue;
        }
        ASSERT_TRUE(waitFor(CB::CallbackSessionUploaded, 30000)) << "session " << i;
        if (i % 6 == 5) {
            // The main menu opens now and then and sends the queue.
            account()->uploadOfflineSessions();
        }
    }
    program->pumpFor(500);
    const int storedLocally = localSessionCount();
    size_t failedUploads = 0;
    for (const auto& r : listener.responses) {
        failedUploads += r.type == CB::CallbackSessionUploaded && !r.success ? 1 : 0;
    }

    // The cloud recovers; the program starts again and drains the queue.
    cloud.admin("/admin/reset");
    restartProgram();
    signIn(email);
    account()->uploadOfflineSessions();
    ASSERT_TRUE(program->pumpUntil([&] { return queuedSessionCount() == 0 && !account()->isUploading(); }, 60000));

    long total = 0, distinct = 0;
    ASSERT_TRUE(cloud.sessionCounts(email, &total, &distinct));
    const int uploaded = localSessionCount() - queuedSessionCount();
    std::printf("nothing lost: made %d, stored before the answer %d, stored %d, failed uploads %zu, uploaded %d, "
                "in the cloud %ld (%ld distinct)\n",
                made, storedBeforeAnswer, storedLocally, failedUploads, uploaded, total, distinct);
    EXPECT_GT(failedUploads, 0u);
    EXPECT_EQ(storedBeforeAnswer, made);
    EXPECT_EQ(storedLocally, made);
    EXPECT_EQ(uploaded, made);
    EXPECT_EQ(distinct, made);
    EXPECT_EQ(total, made) << "no session twice";
    std::string log = readWholeFile(cloud.serverLog());
    EXPECT_NE(log.find("POST /kivcloud/v2/c_kiv_sessions 500"), std::string::npos) << "the failures happened";
}

}  // namespace

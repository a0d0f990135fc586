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
    // Drops before and after the session is stored, failures, hangs past the client's time-out,
    // and answers that are not the service's: HTML pages, JSON cut off, nested deep or huge, and a
    // trickle. Signing in again after a restart is left alone: that is not what this test is about.
    auto failAtRandom = [&](uint32_t seed) {
        ASSERT_NE(cloud.admin("/admin/misbehave?failRate=0.6&seed=" + std::to_string(seed) +
                              "&hangMs=4000&hugeBytes=2000000&trickleBytesPerSecond=4000"
                              "&failModes=drop:before,drop:after,500,timeout:after,408,html200:before,html200:after,"
                              "cutjson:after,html502:after,deep:after,huge:after,trickle:after"),
                  "");
    };
    failAtRandom(20261222);

    const int made = 24;
    int restartsDuringUpload = 0;
    int storedBeforeAnswer = 0;
    int firstStart = 1710000000;
    for (int i = 0; i < made; ++i) {
        account()->uploadSession(makeSession(firstStart + i * 120, 2 + i % 5));
        // Stored and queued before the request could be answered.
        storedBeforeAnswer += DBaseManager::getInstance()->checkEntryAlreadyInDB(firstStart + i * 120) ? 1 : 0;
        if (i % 8 == 7) {
            // The program ends while the upload is under way.
            restartProgram();
            ++restartsDuringUpload;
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
    // A session is sent again only when its answer was lost after the cloud stored it (or the
    // program ended before the answer came), and a request goes out again only after one that
    // failed.
    const long posts = cloud.requestCount("POST /c_kiv_sessions");
    const long lostAfterStoring = cloud.requestCount("POST /c_kiv_sessions fault-after");
    const long failedBefore = cloud.requestCount("POST /c_kiv_sessions fault-before");
    std::printf("nothing lost: %ld upload requests, %ld answered wrongly after storing, %ld failed before\n", posts,
                lostAfterStoring, failedBefore);
    EXPECT_GT(lostAfterStoring, 0);
    EXPECT_LE(total - made, lostAfterStoring + restartsDuringUpload) << "no session twice without cause";
    EXPECT_LE(posts - made, lostAfterStoring + failedBefore + restartsDuringUpload)
        << "no upload request without cause";
    std::string log = readWholeFile(cloud.serverLog());
    EXPECT_NE(log.find("POST /kivcloud/v2/c_kiv_sessions 500"), std::string::npos) << "the failures happened";
}

}  // namespace

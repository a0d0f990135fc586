/*
 * Drives the Downloader against a local HTTPS server with routes that are slow, cut short,
 * endless, redirecting or refusing. Transfers run in the background and their reports wait in the
 * main thread's queue, so a test starts a task and then pumps the queue until its Record shows an
 * end. The fixture builds a temporary folder, certificates and the server afresh for every test.
 * Results are judged both by the callbacks heard and by what lies on disk: the final path and the
 * partial file beside it, which has .tmp added to its name.
 */
#include <engine/base/MainThreadQueue.h>
#include <engine/network/Downloader.h>
#include <gtest/gtest.h>

#include <condition_variable>
#include <filesystem>
#include <fstream>
#include <sstream>

#include "NetworkTestSupport.h"

namespace {

using engine::Downloader;
using engine::DownloadTask;
namespace fs = std::filesystem;

// Makes text in which each byte depends only on its index, so pattern(n) is also the first n bytes
// of any longer pattern. The i / 251 term shifts the 26-letter cycle now and then, so a block
// written at the wrong offset is likely to show. For example, index 0 gives 'a', index 1 gives
// 'h', and index 251 gives (1757 + 1) % 26 = 16, 'q'.
std::string pattern(size_t size) {
    std::string text(size, '\0');
    for (size_t i = 0; i < size; ++i) text[i] = static_cast<char>('a' + (i * 7 + i / 251) % 26);
    return text;
}

// Returns an empty string when the file cannot be opened, so a missing file and an empty one look
// the same here. Tests that care about the difference ask fs::exists.
std::string readFile(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    std::stringstream text;
    text << in.rdbuf();
    return text.str();
}

// The temporary stream closes at the end of the statement, so the bytes are in the file before the
// caller starts a download over it.
void writeFile(const std::string& path, const std::string& text) {
    std::ofstream(path, std::ios::binary) << text;
}

// What a downloader told the test, in order.
struct Record {
    // One progress report: delta is the bytes added since the report before it, total the bytes so
    // far, and expected the full size.
    struct Progress {
        std::string id;
        int64_t delta, total, expected;
    };
    struct Error {
        std::string id;
        int code, internal;
        std::string text;
    };
    std::vector<Progress> progress;
    std::vector<std::string> successes;
    std::vector<Error> errors;
    size_t events() const { return progress.size() + successes.size() + errors.size(); }
    // A task ends in either a success or an error, so waiting on this count also stops at an
    // unexpected failure instead of running into the pump's time limit.
    size_t ends() const { return successes.size() + errors.size(); }
};

// That is 3145745 bytes, or 48 pieces of 64 KiB and 17 bytes more. The odd tail makes the last
// piece a short one.
constexpr size_t kBigSize = 3 * 1024 * 1024 + 17;

class DownloaderTest : public ::testing::Test {
protected:
    void SetUp() override {
        // The queue is a singleton shared by all tests in the process, so reports left over from
        // an earlier test must go before this one starts.
        engine::MainThreadQueue::getInstance().clear();
        hints.caFile = pki.caCert;
        hints.connectTimeoutSeconds = 2;
        hints.stallTimeoutSeconds = 5;
        const std::string big = pattern(kBigSize);
        // Sent in small pieces with pauses, so that progress is reported many times.
        server.routes().Get("/big.zip", [big](const httplib::Request&, httplib::Response& response) {
            response.set_content_provider(big.size(), "application/zip",
                                          [big](size_t offset, size_t length, httplib::DataSink& sink) {
                                              // The server calls the provider again with a higher
                                              // offset until the promised size is out. With at
                                              // least 49 calls of 5 ms each, the body takes about
                                              // a quarter of a second or more.
                                              size_t piece = std::min<size_t>(length, 64 * 1024);
                                              std::this_thread::sleep_for(std::chrono::milliseconds(5));
                                              sink.write(big.data() + offset, piece);
                                              return true;
                                          });
        });
        // Promises 100000 bytes, sends 30000, then drops the connection.
        server.routes().Get("/cut.zip", [big](const httplib::Request&, httplib::Response& response) {
            response.set_content_provider(100000, "application/zip",
                                          [big](size_t offset, size_t, httplib::DataSink& sink) {
                                              // The second call comes with offset 30000, and
                                              // returning false there makes the server give up the
                                              // connection with 70000 bytes still owed.
                                              if (offset >= 30000) return false;
                                              sink.write(big.data() + offset, 30000);
                                              return true;
                                          });
        });
        // A trickle that goes on until the test ends.
        server.routes().Get("/endless.zip", [this, big](const httplib::Request&, httplib::Response& response) {
            response.set_content_provider(big.size(), "application/zip",
                                          [this, big](size_t offset, size_t, httplib::DataSink& sink) {
                                              // Checked on every call so that a handler thread
                                              // lets go when the server shuts down. At 1000 bytes
                                              // per 20 ms, the whole body would otherwise take
                                              // about 63 seconds.
                                              if (server.stopping) return false;
                                              std::this_thread::sleep_for(std::chrono::milliseconds(20));
                                              sink.write(big.data() + offset, 1000);
                                              return true;
                                          });
        });
        // A body that crawls: three bytes every tenth of a second.
        server.routes().Get("/trickle.zip", [this, big](const httplib::Request&, httplib::Response& response) {
            response.set_content_provider(100000, "application/zip",
                                          [this, big](size_t offset, size_t, httplib::DataSink& sink) {
                                              if (server.stopping) return false;
                                              std::this_thread::sleep_for(std::chrono::milliseconds(100));
                                              sink.write(big.data() + offset, 3);
                                              return true;
                                          });
        });
        // 302 to wherever "to" says (relative or absolute), with a body that is not the file.
        server.routes().Get("/redirect", [](const httplib::Request& request, httplib::Response& response) {
            response.status = 302;
            // The server has already percent-decoded the parameter once, so a target that has a
            // query of its own must arrive encoded.
            response.set_header("Location", request.get_param_value("to"));
            response.set_content("<html>moved</html>", "text/html");
        });
        server.routes().Get("/loop", [](const httplib::Request&, httplib::Response& response) {
            response.status = 301;
            response.set_header("Location", "/loop");
        });
        server.routes().Get(R"(/status/(\d+))", [](const httplib::Request& request, httplib::Response& response) {
            response.status = std::stoi(request.matches[1]);
            response.set_content("<Error>refused</Error>", "application/xml");
        });
        // Answers only once two requests are waiting at the same time.
        server.routes().Get(R"(/pair/(\w+))", [this](const httplib::Request& request, httplib::Response& response) {
            std::unique_lock<std::mutex> lock(m_pairMutex);
            ++m_pairWaiting;
            m_pairWake.notify_all();
            // Waiting releases the lock, which lets the second handler in to raise the count and
            // wake the first. A request that stays alone gets 503 after 5 seconds. The count is
            // not lowered again, so once two have come, later requests in the same test pass at
            // once.
            bool together = m_pairWake.wait_for(lock, std::chrono::seconds(5), [this] { return m_pairWaiting >= 2; });
            response.status = together ? 200 : 503;
            response.set_content(std::string(request.matches[1]), "text/plain");
        });
        server.start();
    }

    void TearDown() override { engine::MainThreadQueue::getInstance().clear(); }

    // Points all three callbacks at the record. They hold it by reference, so the queue must not
    // be pumped for this downloader once the record is gone.
    void listen(Downloader& downloader, Record& record) {
        downloader.onTaskProgress = [&record](const DownloadTask& task, int64_t delta, int64_t total, int64_t expected) {
            record.progress.push_back({task.identifier, delta, total, expected});
        };
        downloader.onFileTaskSuccess = [&record](const DownloadTask& task) { record.successes.push_back(task.identifier); };
        downloader.onTaskError = [&record](const DownloadTask& task, int code, int internal, const std::string& text) {
            record.errors.push_back({task.identifier, code, internal, text});
        };
    }

    std::string local(const std::string& name) const { return dir.path() + "/" + name; }

    // Declared before the server, so they outlive its handler threads.
    std::mutex m_pairMutex;
    std::condition_variable m_pairWake;
    int m_pairWaiting = 0;
    // Members are built in this order and each needs the one before: the certificates go by the
    // folder's path, and the server starts from the certificate and key. They are torn down in
    // reverse, server first.
    TempDir dir;
    TestPki pki{dir.path()};
    HttpsServer server{pki.serverCert, pki.serverKey};
    Downloader::Hints hints;
};

TEST_F(DownloaderTest, CompletedDownloadReplacesTheFileAndLeavesNoTmp) {
    const std::string path = local("pack.zip");
    writeFile(path, "old version");
    // If the download were appended to this leftover, the final file would begin with the stale
    // text and fail the comparison with the pattern.
    writeFile(path + ".tmp", "stale partial bytes that must not be resumed");
    Downloader downloader(hints);
    Record record;
    listen(downloader, record);
    auto task = downloader.createDownloadFileTask(server.url("/big.zip"), path, "3");
    EXPECT_EQ(task->identifier, "3");
    EXPECT_EQ(task->storagePath, path);
    ASSERT_TRUE(pumpUntil([&] { return record.ends() > 0; }, 20));

    ASSERT_EQ(record.successes, std::vector<std::string>{"3"});
    EXPECT_TRUE(record.errors.empty());
    EXPECT_EQ(readFile(path), pattern(kBigSize));
    EXPECT_FALSE(fs::exists(path + ".tmp"));

    // More than one report is required, because a single one at the end would meet the sums below
    // without showing any progress.
    ASSERT_GT(record.progress.size(), 1u);
    int64_t sum = 0, previous = 0;
    for (const auto& p : record.progress) {
        EXPECT_GT(p.delta, 0);
        EXPECT_GT(p.total, previous) << "progress went backwards or stood still";
        sum += p.delta;
        EXPECT_EQ(p.total, sum) << "the deltas must add up to the total";
        EXPECT_EQ(p.expected, static_cast<int64_t>(kBigSize));
        previous = p.total;
    }
    EXPECT_EQ(previous, static_cast<int64_t>(kBigSize));
}

TEST_F(DownloaderTest, FailuresLeaveNoFinalFileAndCarryTheirCodes) {
    struct Case {
        std::string url;
        std::string name;
        int code;
        int internal;  // 0: any
        // Whether a partial file is expected afterwards. An empty URL ends before one is made and
        // a missing folder cannot hold one, while a URL that libcurl rejects still leaves one
        // behind.
        bool tmpStays;
        const char* why;
    };
    const Case cases[] = {
        {server.url("/cut.zip"), "cut.zip", Downloader::kErrorTransfer, 0, true, "connection dropped mid-body"},
        {server.url("/status/403"), "refused.zip", Downloader::kErrorRefused, 403, true, "the CDN refused the signature"},
        {server.url("/status/404"), "missing.zip", Downloader::kErrorRefused, 404, true, "no such file"},
        {"https://127.0.0.1:" + std::to_string(closedPort()) + "/x.zip", "nobody.zip", Downloader::kErrorNoConnection, 0,
         true, "nothing listens"},
        {server.url("/redirect?to=http://127.0.0.1:" + std::to_string(closedPort()) + "/big.zip"), "plain.zip",
         Downloader::kErrorRedirect, 302, true, "a redirect down to plain http"},
        {server.url("/redirect?to=") + "https://localhost:" + server.url("").substr(server.url("").rfind(':') + 1) +
             "/big.zip",
         "elsewhere.zip", Downloader::kErrorRedirect, 302, true, "a redirect to another host name"},
        {server.url("/redirect?to=file:///etc/hostname"), "local.zip", Downloader::kErrorRedirect, 302, true,
         "a redirect to a local file"},
        {server.url("/loop"), "loop.zip", Downloader::kErrorRedirect, 301, true, "a redirect that never ends"},
        {server.url("/big.zip"), "no/such/dir/pack.zip", Downloader::kErrorFile, 0, false,
         "the storage folder does not exist"},
        {"", "empty-url.zip", Downloader::kErrorInvalidArguments, 0, false, "no URL"},
        {"notascheme://x", "bad-url.zip", Downloader::kErrorInvalidArguments, 0, true, "a URL libcurl cannot use"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.why);
        Downloader downloader(hints);
        Record record;
        listen(downloader, record);
        const std::string path = local(c.name);
        downloader.createDownloadFileTask(c.url, path, "1");
        // Even errors known at once, such as the empty URL, have to go through the queue, so a
        // caller can finish its own bookkeeping before any callback runs.
        EXPECT_EQ(record.events(), 0u) << "nothing is reported inside the call";
        ASSERT_TRUE(pumpUntil([&] { return record.ends() > 0; }, 15));
        // Pumps a little past the first end, so that a second report for the same task would be
        // caught by the count below.
        pumpFor(0.05);
        ASSERT_EQ(record.errors.size(), 1u);
        EXPECT_TRUE(record.successes.empty());
        EXPECT_EQ(record.errors[0].id, "1");
        EXPECT_EQ(record.errors[0].code, c.code) << record.errors[0].text;
        // Zero stands for transport and argument failures, whose inner code is not pinned here.
        // For refusals and redirects it must be the HTTP status.
        if (c.internal != 0) {
            EXPECT_EQ(record.errors[0].internal, c.internal);
        }
        EXPECT_FALSE(record.errors[0].text.empty());
        EXPECT_FALSE(fs::exists(path)) << "a failed download must not produce the final file";
        EXPECT_EQ(fs::exists(path + ".tmp"), c.tmpStays);
    }
}

TEST_F(DownloaderTest, ARedirectOnTheSameHttpsHostIsFollowedIntoAFreshFile) {
    const std::string path = local("moved.zip");
    Downloader downloader(hints);
    Record record;
    listen(downloader, record);
    // The outer parameter decodes to /redirect?to=/big.zip, so the first 302 leads to the redirect
    // route again and the second one to /big.zip. The relative targets keep the same https host.
    downloader.createDownloadFileTask(server.url("/redirect?to=/redirect%3Fto%3D/big.zip"), path, "3");
    ASSERT_TRUE(pumpUntil([&] { return record.ends() > 0; }, 20));
    ASSERT_EQ(record.successes, std::vector<std::string>{"3"});
    EXPECT_EQ(readFile(path), pattern(kBigSize)) << "two redirects, and no redirect page in the file";
    ASSERT_FALSE(record.progress.empty());
    EXPECT_EQ(record.progress.back().total, static_cast<int64_t>(kBigSize));
}

TEST_F(DownloaderTest, ATransferThatCrawlsOrOutlivesItsSizeTimesOut) {
    struct Case {
        const char* path;
        int stallSeconds;
        int64_t limitBytesPerSecond;  // the time limit: one second plus the size at this rate
        const char* why;
    };
    const Case cases[] = {
        {"/trickle.zip", 1, 16 * 1024, "thirty bytes a second is a stall"},
        {"/pair/alone", 1, 16 * 1024, "a server that takes the request and says nothing has stalled, not vanished"},
        {"/endless.zip", 30, 1 << 20, "fifty kilobytes a second is steady, but three megabytes need too long"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.why);
        Downloader::Hints limits = hints;
        // Works on a copy so that the fixture's hints stay as they were for the next case. The
        // third case allows a 30 s stall, which leaves only the time limit to end it.
        limits.stallTimeoutSeconds = c.stallSeconds;
        limits.stallBytesPerSecond = 1024;
        limits.timeLimitBaseSeconds = 1;
        // For the endless route the limit is 1 + 3145745 / 1048576, about 4 seconds, while the
        // body needs about 63. Its 50000 bytes a second are well above the 1024 that count as a
        // stall, and the trickle's 30 are well below.
        limits.timeLimitBytesPerSecond = c.limitBytesPerSecond;
        Downloader downloader(limits);
        Record record;
        listen(downloader, record);
        const auto begin = std::chrono::steady_clock::now();
        downloader.createDownloadFileTask(server.url(c.path), local("slow.zip"), "3");
        ASSERT_TRUE(pumpUntil([&] { return record.ends() > 0; }, 20));
        ASSERT_EQ(record.errors.size(), 1u);
        EXPECT_EQ(record.errors[0].code, Downloader::kErrorTimedOut) << record.errors[0].text;
        // Both the server's own pace and the 20 s pump limit would allow longer waits, so this
        // shows that the configured limits ended the transfer.
        EXPECT_LT(std::chrono::steady_clock::now() - begin, std::chrono::seconds(12));
        EXPECT_FALSE(fs::exists(local("slow.zip")));
    }
}

TEST_F(DownloaderTest, InterruptedTransferKeepsTheOldFileAndOnlyThePartialTmp) {
    const std::string path = local("pack.zip");
    writeFile(path, "installed earlier");
    Downloader downloader(hints);
    Record record;
    listen(downloader, record);
    downloader.createDownloadFileTask(server.url("/cut.zip"), path, "3");
    ASSERT_TRUE(pumpUntil([&] { return record.ends() > 0; }, 15));
    ASSERT_EQ(record.errors.size(), 1u);
    EXPECT_EQ(readFile(path), "installed earlier");
    // The partial file holds exactly the bytes that came before the cut, neither padded to the
    // promised 100000 nor thrown away.
    EXPECT_EQ(readFile(path + ".tmp"), pattern(30000));
}

TEST_F(DownloaderTest, SeveralTasksRunAtOnce) {
    Downloader downloader(hints);
    Record record;
    listen(downloader, record);
    downloader.createDownloadFileTask(server.url("/pair/first"), local("first.txt"), "0");
    downloader.createDownloadFileTask(server.url("/pair/second"), local("second.txt"), "1");
    // Each handler waits for the other request. A downloader that ran its tasks one by one would
    // leave the first alone for 5 seconds and get a 503 error for it.
    ASSERT_TRUE(pumpUntil([&] { return record.ends() == 2; }, 15));
    EXPECT_TRUE(record.errors.empty()) << record.errors[0].text;
    EXPECT_EQ(readFile(local("first.txt")), "first");
    EXPECT_EQ(readFile(local("second.txt")), "second");
}

TEST_F(DownloaderTest, ASecondTaskIntoTheSameFileIsRefused) {
    Downloader downloader(hints);
    Record record;
    listen(downloader, record);
    const std::string path = local("pack.zip");
    downloader.createDownloadFileTask(server.url("/big.zip"), path, "first");
    downloader.createDownloadFileTask(server.url("/big.zip"), path, "second");
    // The two ends may come in either order, so the checks look at which id failed and not at
    // when. The refusal must not disturb the first transfer, whose file is compared in full.
    ASSERT_TRUE(pumpUntil([&] { return record.ends() == 2; }, 20));
    ASSERT_EQ(record.errors.size(), 1u);
    EXPECT_EQ(record.errors[0].id, "second");
    EXPECT_EQ(record.errors[0].code, Downloader::kErrorInvalidArguments);
    EXPECT_EQ(record.successes, std::vector<std::string>{"first"});
    EXPECT_EQ(readFile(path), pattern(kBigSize));
    // Once the first one is done, the same file can be fetched again.
    downloader.createDownloadFileTask(server.url("/big.zip"), path, "again");
    ASSERT_TRUE(pumpUntil([&] { return record.ends() == 3; }, 20));
    EXPECT_EQ(record.successes.back(), "again");
}

TEST_F(DownloaderTest, DestroyingStopsTasksAndSilencesQueuedCallbacks) {
    const std::string path = local("pack.zip");
    Record record;
    // Held by pointer so that the test can choose the moment of destruction, while the record
    // lives on to show any late callback.
    auto downloader = std::make_unique<Downloader>(hints);
    listen(*downloader, record);
    downloader->createDownloadFileTask(server.url("/endless.zip"), path, "3");
    ASSERT_TRUE(pumpUntil([&] { return !record.progress.empty(); }, 10));
    // Let more progress pile up in the main thread's queue, undelivered.
    std::this_thread::sleep_for(std::chrono::milliseconds(400));
    // Without reports waiting in the queue, the silence checked below would prove nothing.
    ASSERT_GT(engine::MainThreadQueue::getInstance().pending(), 0u);
    const size_t before = record.events();

    downloader.reset();
    // Closed before the destructor returned: nothing grows the partial file any more.
    const auto sizeAfterDestroy = fs::file_size(path + ".tmp");
    // This runs the queue with the old reports still in it. They must find their downloader gone
    // and leave the callbacks alone.
    pumpFor(0.5);
    EXPECT_EQ(record.events(), before) << "a callback arrived after the downloader was destroyed";
    EXPECT_FALSE(fs::exists(path));
    EXPECT_EQ(fs::file_size(path + ".tmp"), sizeAfterDestroy);
}

TEST_F(DownloaderTest, ACallbackMayDestroyItsOwnDownloader) {
    // As a cancel made from inside a callback does: the callback that is running goes with the
    // downloader, and must still be able to finish with what it captured.
    enum class Kind { Progress, Success, Error };
    struct Case {
        Kind kind;
        std::string url;
        const char* why;
    };
    const Case cases[] = {
        {Kind::Progress, server.url("/endless.zip"), "the first progress report cancels"},
        {Kind::Success, server.url("/status/200"), "the success cancels"},
        {Kind::Error, server.url("/status/404"), "the error cancels"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.why);
        auto downloader = std::make_unique<Downloader>(hints);
        std::vector<std::string> heard;
        // The note is captured by value and so lives inside the callback itself, while the
        // downloader and the list are only referred to. If reset() freed the running callback,
        // push_back would read a dead string.
        auto cancel = [&downloader, &heard, note = std::string(c.why)] {
            downloader.reset();
            heard.push_back(note);  // reads the capture after its owner was destroyed
        };
        // Just the callback under test is set. The downloader has to cope with the other two being
        // empty.
        if (c.kind == Kind::Progress) downloader->onTaskProgress = [cancel](const DownloadTask&, int64_t, int64_t, int64_t) { cancel(); };
        if (c.kind == Kind::Success) downloader->onFileTaskSuccess = [cancel](const DownloadTask&) { cancel(); };
        if (c.kind == Kind::Error) downloader->onTaskError = [cancel](const DownloadTask&, int, int, const std::string&) { cancel(); };
        downloader->createDownloadFileTask(c.url, local("self.bin"), "1");
        ASSERT_TRUE(pumpUntil([&] { return !heard.empty(); }, 15));
        // The endless route may have queued more progress by now, and that must not reach the
        // destroyed callback. The list would then hold the note twice.
        pumpFor(0.3);
        EXPECT_EQ(heard, std::vector<std::string>{c.why}) << "one call, then silence";
        EXPECT_EQ(downloader, nullptr);
        // The next case uses the same path and should start clean. fs::remove simply returns false
        // for a file that is not there, so both names can be tried each time.
        fs::remove(local("self.bin"));
        fs::remove(local("self.bin.tmp"));
    }
}

TEST_F(DownloaderTest, DefaultHintsApplyToPlainDownloaders) {
    // Without the test CA our server is a stranger; with it as the default, it is trusted.
    Downloader::setDefaultHints(Downloader::Hints{});
    {
        // Built without hints of its own, so it takes the defaults that are in force at this
        // point. They have to be set before the constructor runs.
        Downloader downloader;
        Record record;
        listen(downloader, record);
        downloader.createDownloadFileTask(server.url("/status/200"), local("a.txt"), "0");
        ASSERT_TRUE(pumpUntil([&] { return record.ends() > 0; }, 15));
        ASSERT_EQ(record.errors.size(), 1u);
        EXPECT_EQ(record.errors[0].code, Downloader::kErrorNoConnection);
    }
    Downloader::setDefaultHints(hints);
    {
        Downloader downloader;
        Record record;
        listen(downloader, record);
        downloader.createDownloadFileTask(server.url("/status/200"), local("b.txt"), "0");
        ASSERT_TRUE(pumpUntil([&] { return record.ends() > 0; }, 15));
        EXPECT_EQ(record.successes.size(), 1u);
        EXPECT_EQ(readFile(local("b.txt")), "<Error>refused</Error>");
    }
    // The defaults are shared by the whole process, so they are put back for the tests that
    // follow.
    Downloader::setDefaultHints(Downloader::Hints{});
}

}  // namespace

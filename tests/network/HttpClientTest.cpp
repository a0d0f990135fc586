/*
 * Checks the HttpClient from the bytes it puts on the wire to the moment its response reaches the
 * program. A request is sent, the transfer runs off the main thread, and its response is queued
 * for the main thread, where the request's onResponse and then its callback run as the queue is
 * drained. Most tests go through exchange(), which sends and pumps until the delivery. Others
 * drive the queue or a Stage by hand to pin down in which frame the delivery happens. The client
 * and the queue are singletons, so the fixture resets both around every test.
 */
#include <engine/app/Director.h>
#include <engine/base/MainThreadQueue.h>
#include <engine/network/HttpClient.h>
#include <engine/network/HttpRequest.h>
#include <engine/network/HttpResponse.h>
#include <engine/scene/Scene.h>
#include <engine/testing/Stage.h>
#include <gtest/gtest.h>

#include <chrono>
#include <condition_variable>
#include <fstream>
#include <optional>

#include "NetworkTestSupport.h"

namespace {

using engine::HttpClient;
using engine::HttpRequest;
using engine::HttpResponse;
using Clock = std::chrono::steady_clock;

// Responses delivered during a test. Kept here rather than in their requests: a response holds
// its request, so a request holding its response would never be freed.
std::vector<std::shared_ptr<HttpResponse>> g_delivered;

// A program-side request: looks at the response in its own entry point, then runs the callback.
class RecordingRequest : public HttpRequest {
public:
    // Stores the strong reference in g_delivered and only a weak one here, which is what keeps
    // request and response from holding each other. Counting comes before the base call, so the
    // callback already sees its own delivery counted.
    void onResponse(HttpClient* client, const std::shared_ptr<HttpResponse>& response) override {
        ++deliveries;
        threadOfDelivery = std::this_thread::get_id();
        g_delivered.push_back(response);
        m_last = response;
        HttpRequest::onResponse(client, response);
    }
    // Null until the response has been delivered, and null again once g_delivered lets go of it in
    // TearDown.
    std::shared_ptr<HttpResponse> last() const { return m_last.lock(); }
    int deliveries = 0;
    std::thread::id threadOfDelivery;

private:
    std::weak_ptr<HttpResponse> m_last;
};

class HttpClientTest : public ::testing::Test {
protected:
    void SetUp() override {
        engine::MainThreadQueue::getInstance().clear();
        client()->setSslCaFile(pki.caCert);
        // Short limits keep the hanging cases quick: a request to /hang fails after about 2
        // seconds, well before its handler would answer.
        client()->setTimeoutForConnect(2);
        client()->setTimeoutForRead(2);
        server.routes().Get(R"(/status/(\d+))", [](const httplib::Request& request, httplib::Response& response) {
            response.status = std::stoi(request.matches[1]);
            response.set_content("{\"object\":\"fault\",\"status\":" + std::string(request.matches[1]) + "}",
                                 "application/json");
        });
        server.routes().Get("/cookies", [](const httplib::Request&, httplib::Response& response) {
            // In this server library set_header adds a line and does not replace an earlier one of
            // the same name, so three Set-Cookie lines go out.
            response.set_header("Set-Cookie", "md.sid=s1; Path=/; HttpOnly");
            response.set_header("Set-Cookie", "md.fingerprint=f2; Path=/");
            response.set_header("Set-Cookie", "md.goods=g3; Path=/");
            response.set_content("{}", "application/json");
        });
        // Accepts the request and then never answers until the test ends.
        server.routes().Get("/hang", [this](const httplib::Request&, httplib::Response& response) {
            std::unique_lock<std::mutex> lock(m_hangMutex);
            // Ten seconds is longer than the time-outs the tests set, so a client that gets the
            // late answer has failed to cut the request. The stop flag frees the thread early at
            // the end of the test.
            m_hangWake.wait_for(lock, std::chrono::seconds(10), [this] { return server.stopping.load(); });
            response.set_content("late", "text/plain");
        });
        server.routes().Get(R"(/delay/(\d+))", [](const httplib::Request& request, httplib::Response& response) {
            std::this_thread::sleep_for(std::chrono::milliseconds(std::stoi(request.matches[1])));
            response.set_content("slow", "text/plain");
        });
        server.start();
    }

    void TearDown() override {
        {
            // The flag is set under the mutex so that a handler cannot test it, miss the
            // notification and then sleep on. Without the lock it could hold up the shutdown for
            // the rest of its ten seconds.
            std::lock_guard<std::mutex> lock(m_hangMutex);
            server.stopping = true;
        }
        m_hangWake.notify_all();
        // The client goes first, so that it cannot queue another response after the queue has been
        // emptied. The kept responses are let go last.
        HttpClient::destroyInstance();
        engine::MainThreadQueue::getInstance().clear();
        g_delivered.clear();
    }

    // Asks for the instance each time, since TearDown destroys it and a stored pointer would not
    // survive into the next test.
    static HttpClient* client() { return HttpClient::getInstance(); }

    static std::shared_ptr<RecordingRequest> get(const std::string& url) {
        auto request = std::make_shared<RecordingRequest>();
        request->setUrl(url);
        return request;
    }

    // Sends and runs the frame loop's queue until the one response arrived.
    static std::shared_ptr<HttpResponse> exchange(const std::shared_ptr<RecordingRequest>& request, double seconds = 10) {
        client()->send(request);
        // If time runs out without a delivery, last() gives null. That is why callers assert on
        // the response before they use it.
        pumpUntil([&] { return request->deliveries > 0; }, seconds);
        return request->last();
    }

    // Declared before the server, so they outlive its handler threads.
    std::mutex m_hangMutex;
    std::condition_variable m_hangWake;
    // The order matters: the certificates need the folder's path and the server needs the
    // certificates.
    TempDir dir;
    TestPki pki{dir.path()};
    HttpsServer server{pki.serverCert, pki.serverKey};
};

TEST_F(HttpClientTest, SendsUrlHeadersAndBodyExactlyAsGiven) {
    // This server keeps each request as raw text and sends back a canned reply, so the checks see
    // header order, case and spacing before any HTTP parser has touched them.
    RawTlsServer raw(pki.serverCert, pki.serverKey,
                     "HTTP/1.1 200 OK\r\nContent-Length: 2\r\nConnection: close\r\n\r\nok");
    // The bare brackets and the lower-case escapes such as %7b are deliberate. A client that
    // tidied URLs would send %5B or %7B, and the request line below would differ.
    auto request = get(raw.url("/kivcloud/v2/c_kiv_sessions?paths[]=c_kiv_score&where=%7b%22a%22%3a%20%22b%22%7d"));
    request->setRequestType(HttpRequest::Type::POST);
    // Lower-case "cookie", no space after the colon, and an empty value that must still go out.
    request->setHeaders({"Medable-Client-Key:abc123", "Content-Type:application/json; charset=utf-8", "cookie:",
                         "X-Order:last"});
    const std::string body = "{\"email\":\"a@b.c\",\"password\":\"x\"}";
    request->setRequestData(body.data(), body.size());

    auto response = exchange(request);
    ASSERT_TRUE(response);
    EXPECT_TRUE(response->isSucceed());
    ASSERT_EQ(raw.requests().size(), 1u);
    const std::string sent = raw.requests()[0];

    EXPECT_EQ(sent.substr(0, sent.find("\r\n")),
              "POST /kivcloud/v2/c_kiv_sessions?paths[]=c_kiv_score&where=%7b%22a%22%3a%20%22b%22%7d HTTP/1.1");
    // Each search includes the line break on both sides, so a header matches only as a whole line,
    // with no added space after the colon.
    size_t key = sent.find("\r\nMedable-Client-Key:abc123\r\n");
    size_t type = sent.find("\r\nContent-Type:application/json; charset=utf-8\r\n");
    size_t cookie = sent.find("\r\ncookie:\r\n");
    size_t last = sent.find("\r\nX-Order:last\r\n");
    ASSERT_NE(key, std::string::npos) << sent;
    ASSERT_NE(type, std::string::npos) << sent;
    ASSERT_NE(cookie, std::string::npos) << "the empty cookie header was dropped:\n" << sent;
    ASSERT_NE(last, std::string::npos) << sent;
    // The positions can be compared only because npos was ruled out first; as the largest value it
    // would spoil the order checks.
    EXPECT_LT(key, type);
    EXPECT_LT(type, cookie);
    EXPECT_LT(cookie, last);
    // libcurl can add an Expect line and a form content type to a POST by itself. Neither was
    // asked for, so neither may be sent.
    EXPECT_EQ(sent.find("Expect:"), std::string::npos) << sent;
    EXPECT_EQ(sent.find("Content-Type: application/x-www-form-urlencoded"), std::string::npos) << sent;
    // Skips the four characters of the blank line that ends the headers. What follows must be the
    // body to the last byte.
    EXPECT_EQ(sent.substr(sent.find("\r\n\r\n") + 4), body);
}

TEST_F(HttpClientTest, PostWithoutBodyOrTypeAddsNoBodyTypeOfItsOwn) {
    RawTlsServer raw(pki.serverCert, pki.serverKey,
                     "HTTP/1.1 200 OK\r\nContent-Length: 0\r\nConnection: close\r\n\r\n");
    auto request = get(raw.url("/accounts/me/logout"));
    request->setRequestType(HttpRequest::Type::POST);
    request->setHeaders({"Medable-Client-Key:k"});
    ASSERT_TRUE(exchange(request));
    ASSERT_EQ(raw.requests().size(), 1u);
    const std::string sent = raw.requests()[0];
    // Searching backwards from position 0 can match only at the very start, so this is a
    // starts-with test.
    EXPECT_EQ(sent.rfind("POST /accounts/me/logout HTTP/1.1\r\n", 0), 0u) << sent;
    // The empty body has to be announced, so that the server knows nothing more is coming and does
    // not wait for it.
    EXPECT_NE(sent.find("\r\nContent-Length: 0\r\n"), std::string::npos) << sent;
    EXPECT_EQ(sent.find("Content-Type"), std::string::npos) << sent;
}

TEST_F(HttpClientTest, StatusCodesAndBodiesArriveAndOnlyTwoHundredsSucceed) {
    struct Case {
        int status;
        bool succeed;
        const char* why;
    };
    const Case cases[] = {
        {200, true, "a plain answer"},
        {401, false, "a fault document the program still reads"},
        {408, false, "the server's own time-out, told apart from no response"},
        {500, false, "a server failure"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.why);
        auto response = exchange(get(server.url("/status/" + std::to_string(c.status))));
        ASSERT_TRUE(response);
        EXPECT_EQ(response->getResponseCode(), c.status);
        EXPECT_EQ(response->isSucceed(), c.succeed);
        const auto& data = response->getResponseData();
        // The body is raw bytes with no closing zero, so the string is built from the range and
        // not from a pointer.
        EXPECT_EQ(std::string(data.begin(), data.end()),
                  "{\"object\":\"fault\",\"status\":" + std::to_string(c.status) + "}");
    }
}

TEST_F(HttpClientTest, RawHeaderTextKeepsEverySetCookieLine) {
    auto response = exchange(get(server.url("/cookies")));
    ASSERT_TRUE(response);
    const std::string& headers = response->getResponseHeader();
    // The header text starts with the status line. Keeping the text raw matters for cookies, as a
    // map from name to value would hold just one of the three.
    EXPECT_EQ(headers.rfind("HTTP/1.1 200", 0), 0u) << headers;
    EXPECT_NE(headers.find("Set-Cookie: md.sid=s1; Path=/; HttpOnly\r\n"), std::string::npos) << headers;
    EXPECT_NE(headers.find("Set-Cookie: md.fingerprint=f2; Path=/\r\n"), std::string::npos) << headers;
    EXPECT_NE(headers.find("Set-Cookie: md.goods=g3; Path=/\r\n"), std::string::npos) << headers;
}

TEST_F(HttpClientTest, FailedTransfersAreNoResponseAndNeverSuccess) {
    // This server would answer normally, but its certificate comes from an authority other than
    // the one in the client's CA file. Only the certificate check can make the request fail.
    HttpsServer stranger(pki.strangerCert, pki.strangerKey);
    stranger.routes().Get("/", [](const httplib::Request&, httplib::Response& response) {
        response.set_content("should never be read", "text/plain");
    });
    stranger.start();
    struct Case {
        std::string url;
        // The least time a case must take. For /hang it is 1.5 and not 2, which leaves room for
        // timer slack and still shows that the request was waited on.
        double minimumSeconds;
        HttpResponse::Failure failure;
        const char* why;
    };
    const Case cases[] = {
        {"https://127.0.0.1:" + std::to_string(closedPort()) + "/", 0, HttpResponse::Failure::Connect,
         "nothing listens: refused at once"},
        {server.url("/hang"), 1.5, HttpResponse::Failure::Timeout, "accepted but never answered: ends with the 2 s time-out"},
        {stranger.url("/"), 0, HttpResponse::Failure::Certificate, "a certificate from an authority nobody trusts"},
        {"http://localhost:1/", 0, HttpResponse::Failure::Connect, "a plain port nobody serves"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.why);
        auto started = Clock::now();
        auto request = get(c.url);
        auto response = exchange(request, 10);
        double seconds = std::chrono::duration<double>(Clock::now() - started).count();
        ASSERT_TRUE(response);
        EXPECT_EQ(request->deliveries, 1);
        EXPECT_FALSE(response->isSucceed());
        EXPECT_EQ(response->getResponseCode(), HttpResponse::kNoResponse);
        EXPECT_TRUE(response->getResponseData().empty());
        EXPECT_TRUE(response->getResponseHeader().empty());
        EXPECT_FALSE(response->getErrorBuffer().empty());
        EXPECT_EQ(response->getFailure(), c.failure) << response->getErrorBuffer();
        EXPECT_GE(seconds, c.minimumSeconds);
        // Below the ten seconds after which /hang would answer, so the client itself must have
        // given up.
        EXPECT_LT(seconds, 8.0);
    }
}

TEST_F(HttpClientTest, WithoutTheCaFileOurServerIsNotTrusted) {
    client()->setSslCaFile("");
    auto response = exchange(get(server.url("/status/200")));
    ASSERT_TRUE(response);
    EXPECT_FALSE(response->isSucceed());
    EXPECT_EQ(response->getResponseCode(), HttpResponse::kNoResponse);
    EXPECT_EQ(response->getFailure(), HttpResponse::Failure::Certificate);
    // The client is kept and only the setting changes, so a new CA file must take effect for
    // requests sent after it.
    client()->setSslCaFile(pki.caCert);
    auto answered = exchange(get(server.url("/status/404")));
    ASSERT_TRUE(answered);
    EXPECT_EQ(answered->getFailure(), HttpResponse::Failure::None) << "an answer, even a 404, is no transport failure";
}

TEST_F(HttpClientTest, DeliveredOnceOnTheMainThreadAndNeverInsideSend) {
    bool callbackRan = false;
    auto request = get(server.url("/status/200"));
    request->setTag("tagged");
    request->setResponseCallback([&](HttpClient* from, const std::shared_ptr<HttpResponse>& response) {
        callbackRan = true;
        EXPECT_EQ(from, client());
        EXPECT_EQ(response->getHttpRequest(), request);
        EXPECT_EQ(response->getHttpRequest()->getTag(), "tagged");
    });
    client()->send(request);
    EXPECT_EQ(request->deliveries, 0);
    // The answer is ready long before this, but only the main thread's queue delivers it, and
    // not in the frame whose drain first sees it (that frame may be the one that sent it).
    auto& queue = engine::MainThreadQueue::getInstance();
    // Looks at the queue without draining it, for at most 2000 * 5 ms = 10 seconds. When the loop
    // ends early the response is waiting but still undelivered.
    for (int i = 0; i < 2000 && queue.pending() == 0; ++i) std::this_thread::sleep_for(std::chrono::milliseconds(5));
    ASSERT_GT(queue.pending(), 0u) << "the transfer never finished";
    EXPECT_EQ(request->deliveries, 0);
    engine::MainThreadQueue::getInstance().drain();
    EXPECT_EQ(request->deliveries, 0);
    // The first drain let the entry pass because it was new to that drain. The second finds it a
    // round old and delivers it.
    engine::MainThreadQueue::getInstance().drain();
    EXPECT_EQ(request->deliveries, 1);
    ASSERT_TRUE(pumpUntil([&] { return request->deliveries > 0; }, 10));
    // Keeps pumping after the delivery, so that a response queued twice would raise the count to
    // 2.
    pumpFor(0.2);
    EXPECT_EQ(request->deliveries, 1);
    EXPECT_TRUE(callbackRan);
    EXPECT_EQ(request->threadOfDelivery, std::this_thread::get_id());
}

TEST_F(HttpClientTest, AnAnswerBackWithinTheSendingFrameReachesTheListenerItsTimerAddsNextFrame) {
    engine::testing::Stage stage;
    auto* scene = engine::Scene::create();
    stage.run(scene);
    engine::Director* director = engine::Director::getInstance();
    auto request = get(server.url("/status/200"));
    bool listening = false;
    std::vector<std::string> heard;
    uint64_t sentInFrame = 0;
    uint64_t deliveredInFrame = 0;
    request->setResponseCallback([&](HttpClient*, const std::shared_ptr<HttpResponse>&) {
        // Records what the flag was at the moment of delivery, so a response that came too early
        // shows up as a readable mismatch.
        heard.push_back(listening ? "heard" : "lost: no listener yet");
        deliveredInFrame = director->getTotalFrames();
    });
    // What a scene does when it starts: send, and add its listener 0.01 s later. The loopback
    // answer is back before this frame's queue drain, which comes right after the timers.
    scene->scheduleOnce([&](float) {
        sentInFrame = director->getTotalFrames();
        client()->send(request);
        scene->scheduleOnce([&](float) { listening = true; }, 0.01f, "AddListener");
        auto& queue = engine::MainThreadQueue::getInstance();
        // Blocks inside the timer until the response is queued, which makes the tightest case
        // certain: the drain of this very frame will see it. Delivery there would come before the
        // listener's timer could run.
        for (int i = 0; i < 2000 && queue.pending() == 0; ++i) std::this_thread::sleep_for(std::chrono::milliseconds(5));
        ASSERT_GT(queue.pending(), 0u) << "the transfer never finished";
    }, 0, "Send");
    // The sending frame drains and holds the response back. In a later frame the timers run first
    // and set the flag, and the drain after them delivers.
    stage.stepFrames(4);
    EXPECT_EQ(heard, std::vector<std::string>{"heard"});
    EXPECT_GT(deliveredInFrame, sentInFrame) << "delivered in the frame that sent it";
}

TEST_F(HttpClientTest, ResponsesArriveInCompletionOrder) {
    std::vector<std::string> order;
    auto slow = get(server.url("/delay/400"));
    auto fast = get(server.url("/status/200"));
    // The callbacks capture the local list by reference, which holds because the test waits for
    // both before it returns.
    slow->setResponseCallback([&](HttpClient*, const std::shared_ptr<HttpResponse>&) { order.push_back("slow"); });
    fast->setResponseCallback([&](HttpClient*, const std::shared_ptr<HttpResponse>&) { order.push_back("fast"); });
    client()->send(slow);
    client()->send(fast);
    ASSERT_TRUE(pumpUntil([&] { return order.size() == 2; }, 10));
    // The slow request goes out first but is answered 400 ms later, so a client that handled
    // requests one by one would give the opposite order.
    EXPECT_EQ(order, (std::vector<std::string>{"fast", "slow"}));
}

TEST_F(HttpClientTest, AHangingRequestDoesNotHoldUpTheFrameLoop) {
    engine::testing::Stage stage;
    stage.run(engine::Scene::create());
    auto hanging = get(server.url("/hang"));
    client()->send(hanging);
    // Sixty whole frames of the director while the request hangs; none may wait on it.
    double slowestFrame = 0;
    int frames = 0;
    auto started = Clock::now();
    // Sixty rounds with a 10 ms sleep take at least 0.6 seconds. The limit of 1.5 seconds below
    // keeps the loop inside the 2 s read time-out, so the hanging request must still be
    // undelivered afterwards.
    for (; frames < 60; ++frames) {
        auto frameStart = Clock::now();
        stage.stepFrames(1);
        // Only the frame is timed, not the sleep. A single wait on the network would show in the
        // slowest frame even if the average stayed low.
        slowestFrame = std::max(slowestFrame, std::chrono::duration<double>(Clock::now() - frameStart).count());
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    double elapsed = std::chrono::duration<double>(Clock::now() - started).count();
    EXPECT_EQ(hanging->deliveries, 0);
    EXPECT_LT(slowestFrame, 0.05);
    EXPECT_LT(elapsed, 1.5);
    // Another request still gets through while the first one hangs.
    auto response = exchange(get(server.url("/status/200")));
    ASSERT_TRUE(response);
    EXPECT_TRUE(response->isSucceed());
    // The exchange above pumped the same queue, so this also shows that the quick response did not
    // bring the hanging one along.
    EXPECT_EQ(hanging->deliveries, 0);
    // Now the time-out is allowed to pass. The hanging request must still get its one delivery, as
    // a failure without a status.
    ASSERT_TRUE(pumpUntil([&] { return hanging->deliveries > 0; }, 10));
    EXPECT_EQ(hanging->last()->getResponseCode(), HttpResponse::kNoResponse);
}

}  // namespace

namespace {

// Only web URLs leave the program: a file or another scheme is refused before anything is read.
TEST_F(HttpClientTest, OnlyHttpAndHttpsUrlsAreSent) {
    const TempDir local;
    // The file really exists, so a client that did open local paths would come back with its text
    // and fail the checks below.
    const std::string secret = local.path() + "/secret.txt";
    { std::ofstream(secret) << "local file contents"; }
    // The upper-case scheme guards against a comparison that heeds case, and the bare path has no
    // scheme at all. A refused URL still gets a delivery, so callers need no separate path for it.
    const std::string urls[] = {"file://" + secret, "FILE://" + secret, "ftp://127.0.0.1:" + std::to_string(closedPort()) + "/x",
                                "gopher://127.0.0.1/", "dict://127.0.0.1/", secret};
    for (const auto& url : urls) {
        SCOPED_TRACE(url);
        auto request = get(url);
        auto response = exchange(request);
        ASSERT_TRUE(response);
        EXPECT_EQ(request->deliveries, 1);
        EXPECT_FALSE(response->isSucceed());
        EXPECT_EQ(response->getResponseCode(), HttpResponse::kNoResponse);
        EXPECT_TRUE(response->getResponseData().empty()) << "nothing of the file is read";
        EXPECT_FALSE(response->getErrorBuffer().empty());
    }
    EXPECT_TRUE(exchange(get(server.url("/status/200")))->isSucceed()) << "https still goes";
}

// A reply longer than the request's bound fails clearly, with or without a declared length;
// one at the bound arrives whole.
TEST_F(HttpClientTest, ReplyBodiesAreBoundedByTheirRequest) {
    constexpr size_t kBound = 256 * 1024;
    // set_content declares the length, so an oversized reply can be recognised from its headers.
    server.routes().Get(R"(/sized/(\d+))", [](const httplib::Request& request, httplib::Response& response) {
        response.set_content(std::string(std::stoul(request.matches[1]), 'x'), "application/json");
    });
    server.routes().Get(R"(/chunked/(\d+))", [](const httplib::Request& request, httplib::Response& response) {
        const size_t total = std::stoul(request.matches[1]);
        // A chunked reply declares no length, so the client has to count the bytes as they come.
        // At 256 KiB this sends 16 pieces of 16384 bytes.
        response.set_chunked_content_provider("application/json", [total](size_t offset, httplib::DataSink& sink) {
            if (offset >= total) {
                // Ends the chunked body properly. Without it the client would go on waiting for
                // another chunk.
                sink.done();
                return true;
            }
            const std::string piece(std::min<size_t>(16384, total - offset), 'y');
            return sink.write(piece.data(), piece.size());
        });
    });
    struct Case {
        std::string path;
        size_t bound;
        bool arrives;
    };
    // The sized cases lie exactly at the bound and one byte over it. The last two send the same 5
    // MiB, which is too long for the default bound but fits the one for lists.
    const Case cases[] = {
        {"/sized/" + std::to_string(kBound), kBound, true},
        {"/sized/" + std::to_string(kBound + 1), kBound, false},
        {"/chunked/" + std::to_string(kBound), kBound, true},
        {"/chunked/" + std::to_string(4 * kBound), kBound, false},
        {"/sized/" + std::to_string(5u << 20), HttpRequest::kDefaultMaxResponseBytes, false},
        {"/sized/" + std::to_string(5u << 20), HttpRequest::kListMaxResponseBytes, true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.path + " within " + std::to_string(c.bound));
        auto request = get(server.url(c.path));
        // The bound belongs to the single request, so it is set before sending and does not affect
        // the others.
        request->setMaxResponseBytes(c.bound);
        auto response = exchange(request);
        ASSERT_TRUE(response);
        EXPECT_EQ(response->isSucceed(), c.arrives);
        if (c.arrives) {
            EXPECT_EQ(response->getResponseCode(), 200);
            EXPECT_LE(response->getResponseData().size(), c.bound);
            // Together with the check above, this fixes the two replies at the bound to exactly
            // 262144 bytes, so a cut-off body cannot pass as a success.
            EXPECT_GE(response->getResponseData().size(), 256 * 1024u);
        } else {
            // The server did start a 200 answer, but an oversized one counts as no response, and
            // the part already received is not handed out.
            EXPECT_EQ(response->getResponseCode(), HttpResponse::kNoResponse);
            EXPECT_TRUE(response->getResponseData().empty());
            EXPECT_NE(response->getErrorBuffer().find("larger than"), std::string::npos) << response->getErrorBuffer();
        }
    }
}

// The stall limit cuts a reply that stops coming, not one that keeps coming slowly.
TEST_F(HttpClientTest, AStalledReplyIsCutButASlowOneArrives) {
    server.routes().Get("/trickle", [this](const httplib::Request&, httplib::Response& response) {
        response.set_chunked_content_provider("text/plain", [this](size_t offset, httplib::DataSink& sink) {
            // Sixteen single bytes with 250 ms before each take about 4 seconds in all, and no gap
            // comes near the 2 s stall limit.
            if (offset >= 16 || server.stopping) {
                sink.done();
                return true;
            }
            std::this_thread::sleep_for(std::chrono::milliseconds(250));
            return sink.write("z", 1);
        });
    });
    // The read limit is raised far above both transfers, so only the stall limit can explain a
    // cut.
    client()->setTimeoutForRead(20);
    client()->setTimeoutForStall(2);

    auto started = Clock::now();
    auto slow = exchange(get(server.url("/trickle")), 15);
    ASSERT_TRUE(slow);
    EXPECT_TRUE(slow->isSucceed()) << slow->getErrorBuffer();
    EXPECT_EQ(slow->getResponseData().size(), 16u);
    // Shows that the reply really outlasted the 2 s limit. The bound is a little under the nominal
    // 4 seconds to allow for timer slack.
    EXPECT_GE(std::chrono::duration<double>(Clock::now() - started).count(), 3.5) << "longer than the stall limit";

    started = Clock::now();
    auto stalled = exchange(get(server.url("/hang")), 15);
    ASSERT_TRUE(stalled);
    EXPECT_FALSE(stalled->isSucceed());
    // The /hang handler would answer after ten seconds, so ending before 8 rules out both that
    // late answer and the 20 s read limit.
    EXPECT_LT(std::chrono::duration<double>(Clock::now() - started).count(), 8.0) << "cut by the stall, not the 20 s";
}

}  // namespace

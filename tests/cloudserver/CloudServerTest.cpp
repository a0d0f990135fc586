// zindle-cloud seen from outside: the API, its faults and cookies, the CDN signatures and the
// misbehaviour switches, through a plain HTTPS client.
#include "CloudTestServer.h"

#include <gtest/gtest.h>
#include <rapidjson/document.h>

#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <functional>
#include <ctime>
#include <map>
#include <vector>

// The child started by posix_spawn gets this environment; POSIX leaves the declaration to the
// program.
extern char** environ;

namespace {

// Put before every path given to call(). The portal, admin, mailing list and CDN addresses lie
// outside it and are fetched with a plain client.
const char* kApi = "/kivcloud/v2";

// The parsed document cannot be copied, so a Reply is only moved. When there was no answer, json
// stays a null value and not a parse error, and the helpers below then return an empty string.
struct Reply {
    int status = 0;  // 0: no answer
    std::string body;
    std::string setCookies;  // every Set-Cookie value, one per line
    std::string headerText;  // every header as "name: value\n"
    rapidjson::Document json;
};

// Google Test makes a new fixture object for each test, so each test starts a server of its own
// and may leave accounts and misbehaviour switches behind.
class CloudServerTest : public ::testing::Test {
protected:
    void SetUp() override { ASSERT_TRUE(cloud.start()) << readWholeFile(cloud.serverLog()); }

    // Sends one request with a new client, so no cookie is remembered between calls and the caller
    // passes the cookie text itself. Anything but GET goes out as a POST, and a GET ignores the
    // body. An empty key or cookie leaves that header out altogether.
    Reply call(const std::string& method, const std::string& path, const std::string& body = "",
               const std::string& cookie = "", const std::string& key = CloudTestServer::kClientKey) {
        auto c = cloud.client();
        httplib::Headers headers;
        if (!key.empty()) headers.emplace("Medable-Client-Key", key);
        if (!cookie.empty()) headers.emplace("cookie", cookie);
        auto res = method == "GET" ? c->Get((std::string(kApi) + path).c_str(), headers)
                                   : c->Post((std::string(kApi) + path).c_str(), headers, body, "application/json");
        Reply r;
        // A dropped, cut or timed-out connection ends here with status 0, which tests compare like
        // any other status.
        if (!res) return r;
        r.status = res->status;
        r.body = res->body;
        // Headers are a multimap, so several Set-Cookie headers come by one at a time. The line
        // end after each value is what separates the cookies for the tests that search this text.
        for (const auto& [name, value] : res->headers) {
            r.headerText += name + ": " + value + "\n";
            if (name == "Set-Cookie") r.setCookies += value + "\n";
        }
        // Iterative: the deep replies the stand-in can send would overflow a recursive parse.
        r.json.Parse<rapidjson::kParseIterativeFlag>(r.body.c_str());
        return r;
    }

    // Takes the text between "name=" and the next semicolon. For "md.sid=abc; Path=/" the name has
    // 6 characters, so the value starts at 7, the semicolon is at 10, and 3 characters are
    // returned. A cookie that was not set gives an empty string, the same as one with an empty
    // value.
    static std::string cookieValue(const Reply& r, const std::string& name) {
        size_t at = r.setCookies.find(name + "=");
        if (at == std::string::npos) return "";
        size_t start = at + name.size() + 1;
        return r.setCookies.substr(start, r.setCookies.find(';', start) - start);
    }

    // The code at the top of the reply, or an empty string. A code alone does not mean a fault:
    // the normal answer of the API root carries "kivcloud" here.
    static std::string code(const Reply& r) {
        return r.json.IsObject() && r.json.HasMember("code") ? r.json["code"].GetString() : "";
    }
    // The more exact code inside a fault. A reply with no list of faults and one with an empty
    // list both give an empty string, so a test can also check that there is no sub-fault.
    static std::string firstSubCode(const Reply& r) {
        if (!r.json.IsObject() || !r.json.HasMember("faults") || r.json["faults"].Empty()) return "";
        return r.json["faults"][0]["code"].GetString();
    }

    // Registers an account; the cookie text a signed-in client then sends.
    std::string registerAccount(const std::string& email, const std::string& password = "Calm2024river") {
        // The address and password are put into the JSON unescaped, so they must not hold quotes
        // or backslashes.
        Reply r = call("POST", "/accounts/register",
                       R"({"name":{"first":"Ann"},"c_agree_emails":false,"email":")" + email +
                           R"(","mobile":"+447700900123","password":")" + password + R"("})");
        EXPECT_EQ(r.status, 200) << r.body;
        // Each entry ends in "; ", so further entries can be appended. The fingerprint is included
        // because a login without it counts as a new location.
        return "md.fingerprint=" + cookieValue(r, "md.fingerprint") + "; md.sid=" + cookieValue(r, "md.sid") + "; ";
    }

    // Everything but the start time and the app name is fixed, so two calls with the same
    // arguments give identical uploads. The tests of repeated sessions depend on that.
    static std::string sessionJson(const std::string& start, const std::string& app = "The Zindle") {
        return R"({"c_session_start_time":")" + start +
               R"(","c_session_duration":60000,"c_kiv_score":512.5,"c_num_stress_events":1,)"
               R"("c_num_relax_events":2,"c_num_steady_events":0,"c_app_name":")" + app +
               R"(","c_events_string":"3,121,100,200,300,"})";
    }

    CloudTestServer cloud;
};

// A second server on a port in use must not start: the kernel would share the connections
// between the two, and each would answer for the other at random.
TEST_F(CloudServerTest, APortInUseIsAnError) {
    const std::string dir = cloud.dir();
    // The certificate, keys and client key are the first server's and the data folder is separate,
    // so the port is the only thing the two compete for.
    std::vector<std::string> args = {ZINDLE_CLOUD_EXE, "--port", std::to_string(cloud.port()),
                                     "--data", dir + "/second-data", "--cert", dir + "/certs/server.pem",
                                     "--key", dir + "/certs/server-key.pem", "--client-key", CloudTestServer::kClientKey};
    std::vector<char*> argv;
    // The pointers lead into the strings of args, which must stay alive and unchanged until the
    // spawn. The null pushed after the loop ends the list for posix_spawn.
    for (auto& a : args) argv.push_back(a.data());
    argv.push_back(nullptr);
    int out[2];
    ASSERT_EQ(pipe(out), 0);
    posix_spawn_file_actions_t actions;
    // Output and errors of the child both go into the pipe, so the message is found whichever
    // stream it is written to.
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_adddup2(&actions, out[1], 1);
    posix_spawn_file_actions_adddup2(&actions, out[1], 2);
    posix_spawn_file_actions_addclose(&actions, out[0]);
    pid_t pid = 0;
    const int spawned = posix_spawn(&pid, argv[0], &actions, nullptr, argv.data(), environ);
    posix_spawn_file_actions_destroy(&actions);
    // The parent has to give up its own write end. While that is open, read would never report the
    // end of the output after the child has exited.
    close(out[1]);
    ASSERT_EQ(spawned, 0);
    // Until it ends or says it listens (a server that did start would never end).
    std::string output;
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(20);
    while (output.find("listening") == std::string::npos && std::chrono::steady_clock::now() < deadline) {
        pollfd p{out[0], POLLIN, 0};
        // Waits at most 100 ms at a time, so the deadline is looked at again even if the child
        // prints nothing.
        if (poll(&p, 1, 100) <= 0) continue;
        char buffer[256];
        const ssize_t n = read(out[0], buffer, sizeof buffer);
        // Zero is the end of the output, which means the child has closed its streams, normally by
        // exiting.
        if (n <= 0) break;
        output.append(buffer, static_cast<size_t>(n));
    }
    close(out[0]);
    const bool listening = output.find("listening") != std::string::npos;
    // A server that did start has to be stopped first, or waitpid would wait for it without end.
    if (listening) kill(pid, SIGTERM);
    int status = 0;
    waitpid(pid, &status, 0);
    EXPECT_FALSE(listening) << output;
    // The child must have exited by itself with status 1; being ended by a signal, as in a crash,
    // does not count.
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 1) << output;
    EXPECT_NE(output.find(std::to_string(cloud.port())), std::string::npos) << "the message names the port: " << output;
    // The first server still answers alone.
    EXPECT_EQ(call("POST", "/accounts/login", R"({"email":"x@example.org","password":"y"})").status, 401);
}

TEST_F(CloudServerTest, TheClientKeyIsChecked) {
    // An empty path asks for the API root, the cheap request other tests use to see that the
    // server still answers normally.
    EXPECT_EQ(call("GET", "").status, 200);
    Reply wrong = call("GET", "", "", "", "someOtherKey");
    EXPECT_EQ(wrong.status, 403);
    EXPECT_EQ(code(wrong), "kAccessDenied");
    // Here the header is not sent at all, which must be refused just like a wrong key.
    EXPECT_EQ(call("GET", "", "", "", "").status, 403);
}

TEST_F(CloudServerTest, SignUpFaultsCarryTheSubFaultTheAppReads) {
    registerAccount("taken@example.com");
    struct Case {
        const char* why;
        std::string body;
        const char* subCode;
        const char* reason;
    } cases[] = {
        {"taken e-mail", R"({"email":"Taken@Example.com","password":"Calm2024river"})", "kExists",
         "an unused email address"},
        {"weak password", R"({"email":"new@example.com","password":"abc"})", "kInvalidArgument", nullptr},
        {"invalid phone", R"({"email":"new@example.com","password":"Calm2024river","mobile":"+44abc"})",
         "kInvalidPhoneNumberFormat", nullptr},
        {"bad address", R"({"email":"not-an-address","password":"Calm2024river"})", "kInvalidEmailFormat", nullptr},
    };
    for (const auto& c : cases) {
        Reply r = call("POST", "/accounts/register", c.body);
        EXPECT_EQ(r.status, 400) << c.why;
        EXPECT_EQ(code(r), "kValidationError") << c.why;
        EXPECT_EQ(firstSubCode(r), c.subCode) << c.why;
        if (c.reason) {
            // Both sides are char pointers, so the text has to be compared; EXPECT_EQ would
            // compare the addresses.
            EXPECT_STREQ(r.json["faults"][0]["reason"].GetString(), c.reason) << c.why;
        }
    }
}

TEST_F(CloudServerTest, ANewLocationIsVerifiedWithTheMailedCode) {
    // The returned cookies are dropped on purpose: with them the next login would come from a
    // known location.
    registerAccount("ann@example.com");
    // Another device: no fingerprint yet.
    Reply first = call("POST", "/accounts/login", R"({"email":"ann@example.com","password":"Calm2024river"})");
    ASSERT_EQ(first.status, 200) << "a new location is a 200 that carries the fault";
    EXPECT_EQ(code(first), "kNewLocation");
    std::string fingerprint = cookieValue(first, "md.fingerprint");
    ASSERT_FALSE(fingerprint.empty());
    EXPECT_EQ(cookieValue(first, "md.sid"), "") << "no session before the location is verified";
    // Reads the code from the server's mail instead of a mailbox. It is kept as text, so leading
    // zeros survive.
    std::string mailed = cloud.lastMailedCode("ann@example.com");
    ASSERT_EQ(mailed.size(), 6u);
    auto mail = cloud.client()->Get("/admin/mail?email=ann@example.com");
    ASSERT_TRUE(mail);
    EXPECT_NE(mail->body.find("to=ann@example.com subject=location-verification code=" + mailed + "\n"),
              std::string::npos)
        << mail->body;
    // The mail list is filtered by address, so someone who was sent nothing gets an empty list.
    EXPECT_EQ(cloud.client()->Get("/admin/mail?email=bob@example.com")->body, "");

    std::string cookie = "md.fingerprint=" + fingerprint + "; ";
    // Repeats the login with a code added and with the fingerprint from the first answer. The code
    // only counts together with that fingerprint.
    auto verify = [&](const std::string& token) {
        return call("POST", "/accounts/login",
                    R"({"email":"ann@example.com","password":"Calm2024river","location":{"verificationToken":")" +
                        token + R"(","locationName":"The Zindle","singleUse":false}})",
                    cookie);
    };
    // Picks a code that is certain to be wrong: normally 000000, but 111111 if 000000 happens to
    // be the one mailed.
    Reply wrong = verify(mailed == "000000" ? "111111" : "000000");
    EXPECT_EQ(wrong.status, 404);
    EXPECT_EQ(code(wrong), "kNotFound");
    EXPECT_STREQ(wrong.json["reason"].GetString(), "Invalid location verification token.");

    // Sent after the wrong try, so this also shows that one wrong code does not use up the mailed
    // one.
    Reply right = verify(mailed);
    ASSERT_EQ(right.status, 200) << right.body;
    EXPECT_FALSE(cookieValue(right, "md.sid").empty());
    EXPECT_FALSE(cookieValue(right, "md.goods").empty());
    EXPECT_EQ(cookieValue(right, "md.fingerprint"), fingerprint);
    EXPECT_STREQ(right.json["name"]["first"].GetString(), "Ann");

    // From now on the location signs in at once.
    Reply again = call("POST", "/accounts/login", R"({"email":"ANN@example.com","password":"Calm2024river"})", cookie);
    EXPECT_EQ(again.status, 200);
    // The status cannot tell success from a new location, as both are 200; only the missing code
    // does.
    EXPECT_EQ(code(again), "");
}

TEST_F(CloudServerTest, AnExpiredCodeAndAMissingFingerprintAreRefused) {
    registerAccount("bob@example.com");
    // This login is made for its side effects: it issues a fingerprint and mails a code.
    Reply first = call("POST", "/accounts/login", R"({"email":"bob@example.com","password":"Calm2024river"})");
    std::string cookie = "md.fingerprint=" + cookieValue(first, "md.fingerprint") + "; ";
    std::string body = R"({"email":"bob@example.com","password":"Calm2024river","location":{"verificationToken":")" +
                       cloud.lastMailedCode("bob@example.com") + R"(","locationName":"x","singleUse":false}})";
    // Tried while the code is still valid, so the refusal can only come from the missing
    // fingerprint. After the codes expire, the two causes could not be told apart.
    Reply unverified = call("POST", "/accounts/login", body);
    EXPECT_EQ(unverified.status, 403);
    EXPECT_EQ(code(unverified), "kUnverifiedLocation");
    // Ages the mailed codes at once, which spares the test a real wait.
    ASSERT_EQ(cloud.admin("/admin/expire-codes"), "true");
    Reply expired = call("POST", "/accounts/login", body, cookie);
    EXPECT_EQ(expired.status, 400);
    EXPECT_EQ(code(expired), "kExpired");
}

TEST_F(CloudServerTest, WrongPasswordsLockTheAccount) {
    std::string cookie = registerAccount("cat@example.com");
    Reply wrong;
    // The fourth wrong password still gets the plain answer, and the fifth, sent below, is the
    // first to report the lock. The cookie makes this a known location, so no verification step
    // gets in the way.
    for (int i = 0; i < 4; ++i) wrong = call("POST", "/accounts/login", R"({"email":"cat@example.com","password":"nope"})", cookie);
    EXPECT_EQ(wrong.status, 401);
    EXPECT_EQ(code(wrong), "kInvalidCredentials");
    EXPECT_EQ(firstSubCode(wrong), "");
    Reply locked = call("POST", "/accounts/login", R"({"email":"cat@example.com","password":"nope"})", cookie);
    EXPECT_EQ(firstSubCode(locked), "kAccountLocked");
    Reply stillLocked = call("POST", "/accounts/login", R"({"email":"cat@example.com","password":"Calm2024river"})", cookie);
    EXPECT_EQ(firstSubCode(stillLocked), "kAccountLocked") << "the right password does not open a locked account";
    // An unknown address is answered like a wrong password, so the reply does not tell whether an
    // account exists.
    EXPECT_EQ(code(call("POST", "/accounts/login", R"({"email":"nobody@example.com","password":"x"})")),
              "kInvalidCredentials");
}

TEST_F(CloudServerTest, CookieEntriesEndWithASemicolonAndNoOtherHeaderHoldsMd) {
    Reply r = call("POST", "/accounts/register", R"({"email":"dee@example.com","password":"Calm2024river"})");
    ASSERT_EQ(r.status, 200);
    for (const char* name : {"md.sid=", "md.fingerprint=", "md.goods="}) {
        size_t at = r.setCookies.find(name);
        ASSERT_NE(at, std::string::npos) << name;
        size_t semicolon = r.setCookies.find(';', at);
        size_t lineEnd = r.setCookies.find('\n', at);
        // Both positions count from the start of the entry, so the semicolon has to be on the same
        // line. If there is none at all, find returns npos, the largest value, and the check fails
        // as well.
        EXPECT_LT(semicolon, lineEnd) << name;
    }
    // The app takes every "md" of the raw header text as a cookie entry.
    size_t count = 0;
    // Moves on by two, the length of the text searched for. Names and values of all headers are
    // counted, so one more "md" anywhere would break the total of three.
    for (size_t at = r.headerText.find("md"); at != std::string::npos; at = r.headerText.find("md", at + 2)) ++count;
    EXPECT_EQ(count, 3u) << r.headerText;
}

TEST_F(CloudServerTest, SessionsAreListedPageByPage) {
    std::string cookie = registerAccount("eve@example.com");
    // Starts run from 00:00 to 00:44, one minute apart. Two digits for the minute keep the order
    // of the text the same as the order in time.
    for (int i = 0; i < 45; ++i) {
        char start[32];
        std::snprintf(start, sizeof start, "2024-01-01T00:%02d:00.000Z", i);
        ASSERT_EQ(call("POST", "/c_kiv_sessions", sessionJson(start), cookie).status, 200);
    }
    // A session the app filter must leave out: 46 are stored, but only 45 belong to the app asked
    // for.
    ASSERT_EQ(call("POST", "/c_kiv_sessions", sessionJson("2024-01-02T00:00:00.000Z", "Other App"), cookie).status, 200);
    long total = 0, distinct = 0;
    ASSERT_TRUE(cloud.sessionCounts("eve@example.com", &total, &distinct));
    EXPECT_EQ(total, 46);
    EXPECT_EQ(distinct, 46);

    // The where clause and sort exactly as the app encodes them (lower-case per-cent).
    const std::string where = "%7b%22c%5fapp%5fname%22%3a%22The%20Zindle%22%7d";
    const std::string sort = "%7b%22c%5fsession%5fstart%5ftime%22%3a1%7d";
    // The 45 matching sessions in pages of 20 make 20, 20 and 5. Only the last page, from 40 to
    // 44, may say that nothing follows.
    struct Page {
        int skip;
        size_t count;
        bool hasMore;
    } pages[] = {{0, 20, true}, {20, 20, true}, {40, 5, false}};
    for (const auto& p : pages) {
        Reply list = call("GET", "/c_kiv_sessions?paths[]=c_session_start_time&paths[]=c_app_name&limit=20&skip=" +
                                     std::to_string(p.skip) + "&where=" + where + "&sort=" + sort,
                          "", cookie);
        ASSERT_EQ(list.status, 200) << list.body;
        EXPECT_EQ(list.json["data"].Size(), p.count) << "skip " << p.skip;
        EXPECT_EQ(list.json["hasMore"].GetBool(), p.hasMore) << "skip " << p.skip;
        const auto& firstItem = list.json["data"][0];
        // The request names two paths, and the events text is not one of them although each upload
        // contained it.
        EXPECT_FALSE(firstItem.HasMember("c_events_string")) << "only the paths asked for";
        EXPECT_STREQ(firstItem["c_app_name"].GetString(), "The Zindle");
    }
    // Newer than a time, the other form of where.
    const std::string after = "%7b%22%24and%22%3a%5b%7b%22c%5fapp%5fname%22%3a%22The%20Zindle%22%7d%2c%7b%22"
                              "c%5fsession%5fstart%5ftime%22%3a%7b%22%24gt%22%3a%222024-01-01T00%3a40%3a00.000Z%22%7d%7d%5d%7d";
    Reply newer = call("GET", "/c_kiv_sessions?limit=20&skip=0&where=" + after + "&sort=" + sort, "", cookie);
    ASSERT_EQ(newer.status, 200) << newer.body;
    // Later than 00:40 leaves minutes 41, 42, 43 and 44. The session at 00:40 itself is left out,
    // and the one of the next day fails the app filter.
    ASSERT_EQ(newer.json["data"].Size(), 4u);
    EXPECT_STREQ(newer.json["data"][0]["c_session_start_time"].GetString(), "2024-01-01T00:41:00.000Z");

    // The switch that lets another app's session through.
    cloud.admin("/admin/misbehave?ignoreAppFilter=1");
    Reply all = call("GET", "/c_kiv_sessions?limit=100&skip=0&where=" + where, "", cookie);
    // The same filter now lets through all 46, that is 45 and the one of the other app.
    EXPECT_EQ(all.json["data"].Size(), 46u);
}

TEST_F(CloudServerTest, ASessionSentTwiceIsStoredTwiceUnlessDeduplicationIsOn) {
    // Like the real service: what is sent is stored, so a client that sends twice is seen doing so.
    std::string cookie = registerAccount("eli@example.com");
    Reply first = call("POST", "/c_kiv_sessions", sessionJson("2024-01-01T00:00:00.000Z"), cookie);
    Reply second = call("POST", "/c_kiv_sessions", sessionJson("2024-01-01T00:00:00.000Z"), cookie);
    ASSERT_EQ(first.status, 200);
    ASSERT_EQ(second.status, 200);
    EXPECT_STRNE(first.json["_id"].GetString(), second.json["_id"].GetString());
    long total = 0, distinct = 0;
    // The total counts stored sessions, while the second number counts a repeated one once, so two
    // equal uploads give 2 and 1.
    ASSERT_TRUE(cloud.sessionCounts("eli@example.com", &total, &distinct));
    EXPECT_EQ(total, 2);
    EXPECT_EQ(distinct, 1);

    // The soak's option: a repeat answers the stored session and stores nothing.
    ASSERT_NE(cloud.admin("/admin/misbehave?dedupeUploads=1"), "");
    Reply third = call("POST", "/c_kiv_sessions", sessionJson("2024-01-01T00:00:00.000Z"), cookie);
    // Two equal sessions are already stored by now, and the answer names the first of them.
    EXPECT_STREQ(third.json["_id"].GetString(), first.json["_id"].GetString());
    ASSERT_TRUE(cloud.sessionCounts("eli@example.com", &total, &distinct));
    EXPECT_EQ(total, 2);
}

TEST_F(CloudServerTest, TheAddressIsTakenAsSent) {
    // The service does not trim: proving that is the client's work. Case does not matter.
    registerAccount("kit@example.com");
    Reply padded = call("POST", "/accounts/login", R"({"email":" kit@example.com ","password":"Calm2024river"})");
    // Read as an address nobody has, so the answer is the one for wrong credentials, although the
    // password is right.
    EXPECT_EQ(padded.status, 401);
    EXPECT_EQ(code(padded), "kInvalidCredentials");
    Reply upper = call("POST", "/accounts/login", R"({"email":"KIT@example.com","password":"Calm2024river"})");
    EXPECT_EQ(upper.status, 200);
    Reply paddedSignUp = call("POST", "/accounts/register", R"({"email":" lee@example.com","password":"Calm2024river"})");
    // Sign-up does look at the form of an address, so a single leading space is reported there as
    // a format fault.
    EXPECT_EQ(firstSubCode(paddedSignUp), "kInvalidEmailFormat");
}

TEST_F(CloudServerTest, RequestsAreCountedPerRoute) {
    // This helper sends a request too; it is the one sign-up counted below.
    std::string cookie = registerAccount("max@example.com");
    call("GET", "");
    call("POST", "/c_kiv_sessions", sessionJson("2024-01-01T00:00:00.000Z"), cookie);
    call("POST", "/c_kiv_sessions", sessionJson("2024-01-01T00:01:00.000Z"), cookie);
    cloud.admin("/admin/misbehave?mode=drop&count=1");
    call("GET", "/c_kiv_sessions", "", cookie);  // dropped, still counted: it arrived
    EXPECT_EQ(cloud.requestCount("POST /accounts/register"), 1);
    // Routes are counted under their method and their path without the API prefix, so the root is
    // "GET /".
    EXPECT_EQ(cloud.requestCount("GET /"), 1);
    EXPECT_EQ(cloud.requestCount("POST /c_kiv_sessions"), 2);
    EXPECT_EQ(cloud.requestCount("GET /c_kiv_sessions"), 1);
    EXPECT_EQ(cloud.requestCount("POST /accounts/login"), 0);
    cloud.resetRequestCounts();
    EXPECT_EQ(cloud.requestCount("POST /c_kiv_sessions"), 0);
}

TEST_F(CloudServerTest, APortalPageForTheSignedInAccount) {
    std::string cookie = registerAccount("ned@example.com");
    auto c = cloud.client();
    // Fetched without the client key: for this page the cookie alone decides who is signed in.
    auto page = c->Get("/portal/", {{"Cookie", cookie}});
    ASSERT_TRUE(page);
    EXPECT_EQ(page->status, 200);
    EXPECT_NE(page->body.find("ned@example.com"), std::string::npos);
    EXPECT_NE(page->body.find("href=\"corvane:homeClicked\""), std::string::npos);
    // The portal scene of the app calls this function after a load and leaves on the homeClicked
    // address, so the page has to offer both.
    EXPECT_NE(page->body.find("function setAppMode()"), std::string::npos);
    // A session id the server never gave out must be answered as signed out, without showing
    // anything of an account.
    auto signedOut = c->Get("/portal/", {{"Cookie", "md.sid=0123456789abcdef; "}});
    ASSERT_TRUE(signedOut);
    EXPECT_EQ(signedOut->status, 401);
    EXPECT_EQ(signedOut->body.find("ned@example.com"), std::string::npos);
    EXPECT_NE(signedOut->body.find("corvane:homeClicked"), std::string::npos) << "a way back even so";
}

TEST_F(CloudServerTest, UploadsAndListsAreRefusedWhenSignedOut) {
    std::string cookie = registerAccount("fay@example.com");
    EXPECT_EQ(call("POST", "/accounts/me/logout", "", cookie).status, 200);
    // The old cookie is sent again on purpose. The server itself has to end the session at logout
    // and not count on the client to forget it.
    Reply r = call("POST", "/c_kiv_sessions", sessionJson("2024-01-01T00:00:00.000Z"), cookie);
    EXPECT_EQ(r.status, 403);
    EXPECT_EQ(code(r), "kNotLoggedIn");
    EXPECT_EQ(code(call("GET", "/c_kiv_sessions", "", "")), "kNotLoggedIn");
}

TEST_F(CloudServerTest, UploadValidation) {
    std::string cookie = registerAccount("gus@example.com");
    // Each body breaks one rule, or is complete but for one field, so the sub-fault can be traced
    // to a single cause. The row with the wrong duration has a valid start time and app name for
    // that reason.
    struct Case {
        const char* why;
        std::string body;
        const char* subCode;
    } cases[] = {
        {"no start time", R"({"c_app_name":"The Zindle"})", "kRequired"},
        {"start time not UTC", R"({"c_session_start_time":"yesterday","c_app_name":"The Zindle"})", "kInvalidArgument"},
        {"duration not a number", R"({"c_session_start_time":"2024-01-01T00:00:00.000Z","c_app_name":"A","c_session_duration":"long"})",
         "kInvalidArgument"},
        {"no app name", R"({"c_session_start_time":"2024-01-01T00:00:00.000Z"})", "kRequired"},
    };
    for (const auto& c : cases) {
        Reply r = call("POST", "/c_kiv_sessions", c.body, cookie);
        EXPECT_EQ(r.status, 400) << c.why;
        EXPECT_EQ(firstSubCode(r), c.subCode) << c.why;
    }
    // Text that is not JSON has no fields to complain about, so the fault is in the top code and
    // not in a sub-fault.
    EXPECT_EQ(code(call("POST", "/c_kiv_sessions", "not json", cookie)), "kInvalidJSON");
    // Nested far deeper than any request of the service: refused, and the server lives on.
    const std::string deep = "{\"c_app_name\":" + std::string(200000, '[') + std::string(200000, ']') + "}";
    EXPECT_EQ(code(call("POST", "/c_kiv_sessions", deep, cookie)), "kInvalidJSON");
    EXPECT_EQ(call("GET", "").status, 200);
}

TEST_F(CloudServerTest, NotesComeBackNewestFirstAndOnlyToTheirAccount) {
    std::string cookie = registerAccount("hal@example.com");
    // The reply is a temporary that lives to the end of this statement, long enough for its text
    // to be copied into the string.
    std::string id = call("POST", "/c_kiv_sessions", sessionJson("2024-03-01T10:00:00.000Z"), cookie).json["_id"].GetString();
    for (const char* note : {"first note", "second note"}) {
        Reply posted = call("POST", "/c_kiv_sessions/" + id + "/posts/c_post",
                            std::string(R"({"body":{"name":"c_text","c_text":")") + note + "\"}}", cookie);
        ASSERT_EQ(posted.status, 200) << posted.body;
    }
    Reply notes = call("GET", "/c_kiv_sessions/" + id + "/posts/", "", cookie);
    ASSERT_EQ(notes.status, 200);
    // The second note was posted last and has to come first. A body goes out as one object and
    // comes back as an array, hence the extra index.
    EXPECT_STREQ(notes.json["data"][0]["body"][0]["c_text"].GetString(), "second note");

    Reply empty = call("POST", "/c_kiv_sessions/" + id + "/posts/c_post", R"({"body":{"name":"c_text","c_text":""}})", cookie);
    // An empty note is refused with a sub-fault and not stored as blank.
    EXPECT_EQ(firstSubCode(empty), "kInvalidString");

    std::string other = registerAccount("ivy@example.com");
    // Someone else's session is reported as not found, the same as an id that does not exist, so
    // the answer gives nothing away about it.
    EXPECT_EQ(code(call("GET", "/c_kiv_sessions/" + id + "/posts/", "", other)), "kNotFound");
    // An encoded "../" in place of the id is taken as just another unknown id and does not change
    // the route.
    EXPECT_EQ(code(call("GET", "/c_kiv_sessions/..%2f/posts/", "", cookie)), "kNotFound");
}

TEST_F(CloudServerTest, MisbehaviourSwitches) {
    auto html = [](const Reply& r) { return r.body.rfind("<!DOCTYPE html>", 0) == 0; };
    // False for a request without an answer, because nothing was parsed then.
    auto unparsable = [](const Reply& r) { return r.json.HasParseError(); };
    // Used where the status already says everything and the body does not matter.
    auto none = [](const Reply&) { return true; };
    // Each row arms one fault for a single request. For mode=deep, 100000 levels mean 100000
    // opening brackets and as many closing ones: 200000 bytes, with the first other character at
    // index 100000. A reply of mode=cutjson begins like the normal one but does not parse, while a
    // trickled one arrives whole.
    struct Case {
        const char* query;
        int status;  // 0: no answer at all
        std::function<bool(const Reply&)> body;
    } cases[] = {
        {"mode=drop&count=1", 0, none},
        {"mode=500&count=1", 500, html},
        {"mode=408&count=1", 408, none},
        {"mode=timeout&count=1&hangMs=300", 0, none},
        {"mode=truncate&phase=after&count=1", 0, none},
        {"mode=html200&count=1", 200, html},
        {"mode=html502&count=1", 502, html},
        {"mode=cutjson&phase=after&count=1", 200,
         [&](const Reply& r) { return unparsable(r) && r.body.rfind("{\"object\":\"org\"", 0) == 0; }},
        {"mode=deep&count=1&deepLevels=100000", 200,
         [](const Reply& r) { return r.body.size() == 200000 && r.body.find_first_not_of('[') == 100000; }},
        {"mode=huge&count=1&hugeBytes=3000000", 200,
         [](const Reply& r) { return r.body.size() == 3000000 && !r.json.HasParseError(); }},
        {"mode=trickle&phase=after&count=1&trickleBytesPerSecond=1000000", 200,
         [](const Reply& r) { return r.json.IsObject() && r.body.rfind("{\"object\":\"org\"", 0) == 0; }},
    };
    for (const auto& c : cases) {
        ASSERT_FALSE(cloud.admin(std::string("/admin/misbehave?") + c.query).empty()) << c.query;
        Reply r = call("GET", "");
        EXPECT_EQ(r.status, c.status) << c.query;
        // Only the first 80 characters are printed, since some of these bodies run to megabytes.
        EXPECT_TRUE(c.body(r)) << c.query << ": " << r.body.substr(0, 80);
        // None of these may look like a fault the service itself reported, or the client would act
        // on a code that was never sent.
        EXPECT_FALSE(r.json.IsObject() && r.json.HasMember("object") && r.json["object"] == "fault")
            << "no fault document to read: " << c.query;
        // The count of one is used up, so the next request has to work again. The reset then
        // clears the switch before the next row.
        EXPECT_EQ(call("GET", "").status, 200) << "after " << c.query;
        cloud.admin("/admin/reset");
    }
    // The service refusing the device answers with its fault document, once.
    ASSERT_FALSE(cloud.admin("/admin/misbehave?mode=accessdenied&count=1").empty());
    const Reply denied = call("GET", "");
    EXPECT_EQ(denied.status, 403);
    EXPECT_EQ(code(denied), "kAccessDenied");
    EXPECT_EQ(call("GET", "").status, 200);
    // A trickle is seen arriving: 64 bytes at 100 bytes a second take a good half second.
    cloud.admin("/admin/misbehave?mode=trickle&phase=after&count=1&trickleBytesPerSecond=100");
    auto started = std::chrono::steady_clock::now();
    Reply slow = call("GET", "");
    EXPECT_EQ(slow.status, 200);
    // At 100 bytes a second 64 bytes need about 640 ms; asking for 400 leaves room for the way the
    // pieces are timed.
    EXPECT_GE(std::chrono::steady_clock::now() - started, std::chrono::milliseconds(400)) << slow.body.size();
    // A fault can be kept to one route: the connectivity check is left alone.
    cloud.admin("/admin/misbehave?mode=html200&count=1&route=POST%20/accounts/login");
    // This request goes to another route, so it must neither be hit by the fault nor use up its
    // count. The first login then gets the page, and the second a normal answer.
    EXPECT_EQ(code(call("GET", "")), "kivcloud");
    EXPECT_TRUE(html(call("POST", "/accounts/login", R"({"email":"a@b.co","password":"x"})")));
    EXPECT_EQ(code(call("POST", "/accounts/login", R"({"email":"a@b.co","password":"x"})")), "kInvalidCredentials");

    // Signed-in requests can be told the account is signed out.
    std::string cookie = registerAccount("jo@example.com");
    cloud.admin("/admin/misbehave?mode=notloggedin&count=1");
    EXPECT_EQ(code(call("GET", "/c_kiv_sessions", "", cookie)), "kNotLoggedIn");
    // The same cookie works again, so the switch only claimed a sign-out and left the session
    // alive.
    EXPECT_EQ(call("GET", "/c_kiv_sessions", "", cookie).status, 200);
    // A session whose answer is lost after it was stored.
    cloud.admin("/admin/misbehave?mode=drop&phase=after&count=1");
    // The client sees no answer although the session is stored. It cannot tell this from a request
    // that never arrived, and sending again would store a second copy.
    EXPECT_EQ(call("POST", "/c_kiv_sessions", sessionJson("2024-05-05T05:05:05.000Z"), cookie).status, 0);
    long total = 0, distinct = 0;
    ASSERT_TRUE(cloud.sessionCounts("jo@example.com", &total, &distinct));
    EXPECT_EQ(total, 1);
}

TEST_F(CloudServerTest, RandomFailuresFollowTheSeed) {
    auto pattern = [&] {
        // Setting the same seed again restarts the sequence, so both runs of the pattern start
        // from the same point.
        cloud.admin("/admin/misbehave?failRate=0.5&seed=7&failModes=500");
        std::string seen;
        // One mark for each request, a dot for success and an x for failure, so that whole runs
        // compare as text.
        for (int i = 0; i < 16; ++i) seen += call("GET", "").status == 200 ? '.' : 'x';
        return seen;
    };
    std::string first = pattern();
    EXPECT_EQ(pattern(), first);
    // Both marks have to occur; a pattern of only one kind would repeat itself with any seed.
    EXPECT_NE(first.find('x'), std::string::npos);
    EXPECT_NE(first.find('.'), std::string::npos);
}

TEST_F(CloudServerTest, ThePasswordAndTheCookiesStayOutOfTheLogs) {
    std::string cookie = registerAccount("kim@example.com", "Secret4Log99");
    call("POST", "/accounts/login", R"({"email":"kim@example.com","password":"Secret4Log99"})", cookie);
    call("GET", "/c_kiv_sessions", "", cookie);
    // Skips the 7 characters of "md.sid=" and takes 48 of the value. The length must not exceed
    // that of the id, or the separator after it would be included and the text could not be found
    // in a log that does hold the id.
    std::string sid = cookie.substr(cookie.find("md.sid=") + 7, 48);
    for (const std::string& file : {cloud.serverLog(), cloud.mailLog()}) {
        std::string text = readWholeFile(file);
        EXPECT_EQ(text.find("Secret4Log99"), std::string::npos) << file;
        EXPECT_EQ(text.find(sid), std::string::npos) << file;
    }
    // Shows that requests do reach the log, so the secrets above are not missing merely because
    // nothing was written.
    EXPECT_NE(readWholeFile(cloud.serverLog()).find("/kivcloud/v2/c_kiv_sessions"), std::string::npos);
}

TEST_F(CloudServerTest, TheMailingListTakesAnAddress) {
    auto c = cloud.client();
    auto ok = c->Get("/mailinglist/subscribe/post-json?u=zindle&id=news&EMAIL=lee%40example.com");
    ASSERT_TRUE(ok);
    // The outcome is read from the body, not from the HTTP status.
    EXPECT_NE(ok->body.find("\"result\":\"success\""), std::string::npos);
    auto bad = c->Get("/mailinglist/subscribe/post-json?u=zindle&id=news&EMAIL=nobody");
    ASSERT_TRUE(bad);
    EXPECT_NE(bad->body.find("\"result\":\"error\""), std::string::npos);
}

// ---- The CDN ----

class CdnTest : public CloudServerTest {
protected:
    // The base has to run first, as the content folder belongs to the server it starts. The file
    // written here is the one served as /TheZindle/ItemList.json.
    void SetUp() override {
        CloudServerTest::SetUp();
        std::FILE* f = std::fopen((cloud.cdnFolder() + "/ItemList.json").c_str(), "w");
        ASSERT_NE(f, nullptr);
        std::fputs("{\"items\":[]}", f);
        std::fclose(f);
    }

    // A signature made with the openssl tool, apart from any code of ours.
    std::string sign(const std::string& resource, long expires) {
        // The signature covers these exact bytes. The server sees only the address, the expiry and
        // the signature, so spacing and order of fields matter, and no line end may follow.
        std::string policy = "{\"Statement\":[{\"Resource\":\"" + resource +
                             "\",\"Condition\":{\"DateLessThan\":{\"AWS:EpochTime\":" + std::to_string(expires) + "}}}]}";
        std::string policyFile = cloud.dir() + "/policy.txt";
        std::FILE* f = std::fopen(policyFile.c_str(), "w");
        std::fputs(policy.c_str(), f);
        std::fclose(f);
        // Base64 uses three characters that mean something in a query, so + becomes -, = becomes _
        // and / becomes ~. For example "ab+/c=" turns into "ab-~c_". The -A option keeps it all on
        // one line.
        std::string command = "openssl dgst -sha1 -sign '" + cloud.privateKeyFile() + "' '" + policyFile +
                              "' | openssl base64 -A | tr '+=/' '-_~'";
        std::FILE* p = popen(command.c_str(), "r");
        std::string out;
        char buf[512];
        while (std::fgets(buf, sizeof buf, p)) out += buf;
        pclose(p);
        return out;
    }

    // The signature goes into the query as it is, because sign() has already replaced the
    // characters that would need escaping. Returns 0 when there is no answer.
    int get(const std::string& path, long expires, const std::string& signature, const std::string& keyPair) {
        auto c = cloud.client();
        auto res = c->Get((path + "?Expires=" + std::to_string(expires) + "&Signature=" + signature +
                          "&Key-Pair-Id=" + keyPair).c_str());
        return res ? res->status : 0;
    }
};

TEST_F(CdnTest, OnlyAValidSignatureOfThatResourceBeforeItsExpiryIsServed) {
    const long now = static_cast<long>(std::time(nullptr));
    const std::string path = "/TheZindle/ItemList.json";
    const std::string good = sign(cloud.baseUrl() + path, now + 900);
    // A signature of 256 bytes makes 86 groups of three, the last one padded, and so 86 * 4 = 344
    // characters. A failed openssl run would give another length and stop the test here.
    ASSERT_EQ(good.size(), 344u);
    std::string tampered = good;
    // Replaces one character with one that is sure to differ, keeping the length and the alphabet
    // valid.
    tampered[10] = tampered[10] == 'A' ? 'B' : 'A';
    // Each row departs from the valid one in a single respect. The expired one is properly signed
    // for its own past time, so only the clock can refuse it. In the row with now + 901 the expiry
    // sent is no longer the one that was signed, and the localhost row shows that the host name is
    // part of the resource.
    struct Case {
        const char* why;
        long expires;
        std::string signature;
        std::string keyPair;
        int status;
    } cases[] = {
        {"valid", now + 900, good, CloudTestServer::kKeyPairId, 200},
        {"tampered signature", now + 900, tampered, CloudTestServer::kKeyPairId, 403},
        {"another key pair", now + 900, good, "APKAOTHERKEYPAIR0000", 403},
        {"expiry changed after signing", now + 901, good, CloudTestServer::kKeyPairId, 403},
        {"expired", now - 10, sign(cloud.baseUrl() + path, now - 10), CloudTestServer::kKeyPairId, 403},
        {"signed for another resource", now + 900, sign(cloud.baseUrl() + "/TheZindle/Other.json", now + 900),
         CloudTestServer::kKeyPairId, 403},
        {"signed for localhost", now + 900, sign("https://localhost:" + std::to_string(cloud.port()) + path, now + 900),
         CloudTestServer::kKeyPairId, 403},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(get(path, c.expires, c.signature, c.keyPair), c.status) << c.why;
    }
}

TEST_F(CdnTest, AThrottledDownloadIsSeenMoving) {
    std::string big(40000, 'z');
    std::FILE* f = std::fopen((cloud.cdnFolder() + "/Pack.zip").c_str(), "w");
    ASSERT_NE(f, nullptr);
    std::fputs(big.c_str(), f);
    std::fclose(f);
    // At this rate the 40000 bytes take about a second; the check on the time asks for 700 ms.
    ASSERT_NE(cloud.admin("/admin/misbehave?cdnBytesPerSecond=40000"), "");
    const long expires = static_cast<long>(std::time(nullptr)) + 900;
    const std::string path = "/TheZindle/Pack.zip";
    std::vector<size_t> received;
    auto c = cloud.client();
    auto started = std::chrono::steady_clock::now();
    auto res = c->Get((path + "?Expires=" + std::to_string(expires) + "&Signature=" + sign(cloud.baseUrl() + path, expires) +
                       "&Key-Pair-Id=" + CloudTestServer::kKeyPairId).c_str(),
                      [&](const char*, size_t n) {
                          // Called for each piece as it arrives. Returning true keeps the download
                          // going, while false would cancel it.
                          received.push_back(n);
                          return true;
                      });
    auto took = std::chrono::steady_clock::now() - started;
    ASSERT_TRUE(res);
    EXPECT_EQ(res->status, 200);
    size_t total = 0;
    for (size_t n : received) total += n;
    // The pieces together must make up the whole file, so throttling may delay the data but not
    // lose any.
    EXPECT_EQ(total, big.size());
    EXPECT_GE(received.size(), 10u) << "the body comes in many pieces";
    EXPECT_GE(took, std::chrono::milliseconds(700)) << "40 kB at 40 kB/s";
}

TEST_F(CdnTest, NothingOutsideTheContentFolderIsServed) {
    const long expires = static_cast<long>(std::time(nullptr)) + 900;
    std::string link = cloud.cdnFolder() + "/key.pem";
    // The link lies inside the content folder but leads to a key outside it, so looking at the
    // path text alone would not be enough to refuse it.
    ASSERT_EQ(symlink(cloud.privateKeyFile().c_str(), link.c_str()), 0);
    // Leaving the folder, by path or by link, and asking for the folder itself give 403. Only a
    // name inside it that does not exist gives 404.
    struct Case {
        const char* path;
        int status;
    } cases[] = {
        {"/TheZindle/../certs/cdn-private.pem", 403},
        {"/TheZindle/%2e%2e/certs/cdn-private.pem", 403},
        {"/TheZindle/key.pem", 403},  // a link out of the folder
        {"/TheZindle/", 403},
        {"/TheZindle/missing.json", 404},
    };
    for (const auto& c : cases) {
        // Each path is signed exactly as it is requested, so the signature is valid and the status
        // comes from the check of the path.
        EXPECT_EQ(get(c.path, expires, sign(cloud.baseUrl() + c.path, expires), CloudTestServer::kKeyPairId), c.status)
            << c.path;
    }
}

}  // namespace

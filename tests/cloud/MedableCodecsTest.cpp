// The wire formats of the cloud account: request lines and bodies, the where clauses, the time
// texts, the compressed events, faults and their messages, cookies and the e-mail rule.
#include "ProgramHarness.h"

#include "cloud/MailchimpRequest.h"
#include "cloud/MedableKivSessions.h"
#include "cloud/MedableLocationVerify.h"
#include "cloud/MedableLogin.h"
#include "cloud/CloudChannel.h"
#include "cloud/MedableManager.h"
#include "cloud/MedableRegister.h"
#include "cloud/MedableSessionNote.h"
#include "cloud/MedableSessionNoteGet.h"
#include "cloud/MedableSessionUpload.h"
#include "cloud/MedableUtils.h"
#include "cloud/UserInfo.h"
#include "shell/ui/AppUtils.h"
#include "storage/DBaseManager.h"

#include <engine/base/FileUtils.h>
#include <engine/network/HttpResponse.h>

#include <gtest/gtest.h>

#include <sys/stat.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <ctime>

using namespace Medable;

namespace {

// The API address the requests are given, as the account manager gives its own.
const std::string kApi = "https://127.0.0.1:1/kivcloud/v2";

// Requests are built here and looked at without being sent; their replies come from answer(). Each
// test has its own program harness, which provides the settings, the database and the account
// manager that some of the code reads.
class MedableCodecsTest : public ::testing::Test {
protected:
    void SetUp() override { program.start(nullptr); }

    // Delivers a made-up response to a request, as the HTTP client would.
    template <typename Request>
    static void answer(Request& request, long status, const std::string& body, const std::string& headers = "") {
        auto response = std::make_shared<engine::HttpResponse>(nullptr);
        response->setResponseCode(status);
        response->responseData().assign(body.begin(), body.end());
        response->responseHeader() = headers;
        request.onResponse(nullptr, response);
    }

    // Copies by range and not as a C string, so a NUL in the data would not cut the text short.
    static std::string body(const engine::HttpRequest& r) {
        return std::string(r.getRequestData().begin(), r.getRequestData().end());
    }

    ProgramHarness program;
};

// The body is compared as a whole text, so the order of the members and the absence of spaces are
// part of what is pinned, as is the escaped quote in the password.
TEST_F(MedableCodecsTest, ALoginIsTheTwoMembersInOrderWithTheThreeHeaders) {
    MedableLogin login("KEY", "ann@example.com", "pa\"ss", "md.sid=1; ", kApi);
    EXPECT_EQ(login.getRequestType(), engine::HttpRequest::Type::POST);
    EXPECT_EQ(login.getUrl(), "https://127.0.0.1:1/kivcloud/v2/accounts/login");
    EXPECT_EQ(body(login), R"({"email":"ann@example.com","password":"pa\"ss"})");
    // Each header is a single "name:value" string without a space after the colon. The cookie text
    // is passed on as given, with its trailing "; ".
    EXPECT_EQ(login.getHeaders(), (std::vector<std::string>{"Medable-Client-Key:KEY",
                                                           "Content-Type:application/json; charset=utf-8",
                                                           "cookie:md.sid=1; "}));
    // Without a cookie the header still goes, empty.
    MedableLogin fresh("KEY", "a@b.co", "x", "", kApi);
    // The size is asserted first, because the next line indexes the third header.
    ASSERT_EQ(fresh.getHeaders().size(), 3u);
    EXPECT_EQ(fresh.getHeaders()[2], "cookie:");
}

// A bare host, with or without a port, gets the scheme and the API path added. An address that
// already has both is kept, apart from a trailing slash, so that paths can be joined with one
// slash.
TEST_F(MedableCodecsTest, TheApiAddressComesFromTheConfiguredHost) {
    struct Case {
        const char* configured;
        const char* full;
    } cases[] = {
        {"api.example.com", "https://api.example.com/kivcloud/v2"},
        {"127.0.0.1:48443", "https://127.0.0.1:48443/kivcloud/v2"},
        {"https://127.0.0.1:48443/kivcloud/v2", "https://127.0.0.1:48443/kivcloud/v2"},
        {"https://127.0.0.1:48443/kivcloud/v2/", "https://127.0.0.1:48443/kivcloud/v2"},
    };
    for (const auto& c : cases) {
        // The order matters: the old instance goes, the new settings are stored, and only then is
        // an instance made again, so that no case sees the address of the case before it.
        MedableManager::ReleaseInstance();
        MedableManager::configure(c.configured, "KEY", "https://portal.example/");
        MedableManager::GetInstance();
        EXPECT_EQ(MedableManager::apiUrlFull(), c.full) << c.configured;
        EXPECT_EQ(MedableManager::apiKey(), "KEY");
        EXPECT_EQ(MedableManager::webviewUrl(), "https://portal.example/");
    }
}

TEST_F(MedableCodecsTest, SessionListQueriesEncodeTheWhereClauseStrictly) {
    // The brackets of "paths[]" go out plain. Only the values of where and sort are encoded.
    const std::string paths =
        "?paths[]=c_session_start_time&paths[]=c_session_duration&paths[]=c_kiv_score&paths[]=c_num_stress_events"
        "&paths[]=c_num_relax_events&paths[]=c_num_steady_events&paths[]=c_app_name";
    // Decoded, this is {"c_session_start_time":1}, oldest first. A steady order is what makes
    // paging by limit and skip work: with 20 and 40 the third page of twenty is asked for.
    const std::string sort = "&sort=%7b%22c%5fsession%5fstart%5ftime%22%3a1%7d";
    MedableKivSessions all("KEY", "", kApi);
    all.setForAllSessions("The Zindle", 20, 40);
    EXPECT_EQ(all.getUrl(), "https://127.0.0.1:1/kivcloud/v2/c_kiv_sessions" + paths +
                                "&limit=20&skip=40&where=%7b%22c%5fapp%5fname%22%3a%22The%20Zindle%22%7d" + sort);
    MedableKivSessions newer("KEY", "", kApi);
    newer.setForUpdatedSessions("The Zindle", "2024-01-01T00:00:04.000Z", 20, 0);
    // Decoded, the clause is {"$and":[{"c_app_name":"The
    // Zindle"},{"c_session_start_time":{"$gt":"2024-01-01T00:00:04.000Z"}}]}. "$gt" excludes the
    // given moment itself, so the session that started exactly then is not fetched a second time.
    EXPECT_EQ(newer.getUrl(),
              "https://127.0.0.1:1/kivcloud/v2/c_kiv_sessions" + paths +
                  "&limit=20&skip=0&where=%7b%22%24and%22%3a%5b%7b%22c%5fapp%5fname%22%3a%22The%20Zindle%22%7d%2c%7b"
                  "%22c%5fsession%5fstart%5ftime%22%3a%7b%22%24gt%22%3a%222024%2d01%2d01T00%3a00%3a04%2e000Z%22%7d%7d"
                  "%5d%7d" + sort);
    EXPECT_EQ(all.getRequestType(), engine::HttpRequest::Type::GET);
}

// The strict form leaves only letters and digits as they are. The loose one keeps "-._" and turns
// a space into "+". A literal "+" has to become %2b, or a reader of the query would take it for a
// space.
TEST_F(MedableCodecsTest, UrlEncoding) {
    struct Case {
        std::string text;
        bool strict;
        std::string encoded;
    } cases[] = {
        {"Az09", true, "Az09"},
        {"a b", true, "a%20b"},
        {"a b", false, "a+b"},
        {"-._", true, "%2d%2e%5f"},
        {"-._", false, "-._"},
        {"{\"}", true, "%7b%22%7d"},
        {"\xc3\xa9", true, "%c3%a9"},  // bytes, lower-case hex
        {"a+b@c", true, "a%2bb%40c"},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(MedableRequest::UrlEncode(c.text, c.strict), c.encoded) << c.text;
    }
}

TEST_F(MedableCodecsTest, UtcTextsAreIndependentOfTheDeviceZone) {
    const char* savedTz = std::getenv("TZ");
    // The value is copied because the pointer from getenv need not stay valid once setenv changes
    // the variable.
    std::string saved = savedTz ? savedTz : "";
    struct Case {
        std::int64_t seconds;
        const char* text;
    } cases[] = {
        {0, "1970-01-01T00:00:00.000Z"},
        {951782400, "2000-02-29T00:00:00.000Z"},   // a leap day of a century leap year
        {1709251199, "2024-02-29T23:59:59.000Z"},
        {2147483647, "2038-01-19T03:14:07.000Z"},
    };
    // The zones lie on both sides of UTC and include a half-hour offset (Kolkata, +5:30) and the
    // far end of the range (Kiritimati, +14). A conversion that slipped into local time would be
    // off in at least one of them.
    for (const char* zone : {"UTC", "Europe/Paris", "America/Los_Angeles", "Asia/Kolkata", "Pacific/Kiritimati"}) {
        setenv("TZ", zone, 1);
        // The C library takes up the changed TZ for certain only after tzset; without it a later
        // zone could be tested with the rules of an earlier one.
        tzset();
        for (const auto& c : cases) {
            EXPECT_EQ(MedableUtils::convertEpochToUTSStr(c.seconds), c.text) << zone;
            EXPECT_EQ(MedableUtils::convertUTCStrToEpoch(c.text), c.seconds) << zone;
        }
    }
    // An unset TZ and an empty one mean different things to the C library, so a variable that was
    // missing is removed again. This happens before the remaining checks and keeps the last zone
    // from leaking into other tests of the process.
    if (savedTz) setenv("TZ", saved.c_str(), 1); else unsetenv("TZ");
    tzset();
    // 10:00:00 on that day is 1704103200, and 30 seconds make 1704103230. Rounding .999 up would
    // give 1704103231.
    EXPECT_EQ(MedableUtils::convertUTCStrToEpoch("2024-01-01T10:00:30.999Z"), 1704103230) << "fraction dropped";
    // Unreadable text gives 0, the same value as the epoch itself, so a caller cannot tell the two
    // apart. Each field is held to its range: month 13, day 32, hour 24 and minute 60 are all
    // refused.
    for (const char* bad : {"", "yesterday", "2024-01-01", "2024-13-01T00:00:00.000Z", "2024-01-01T24:00:00Z",
                            "2024-01-32T00:00:00Z", "2024-01-01T00:60:00Z"}) {
        EXPECT_EQ(MedableUtils::convertUTCStrToEpoch(bad), 0) << bad;
    }
}

TEST_F(MedableCodecsTest, CompressedEvents) {
    std::vector<KivSession::KivEvent> three = {{1, 1500}, {2, 3200}, {3, 5000}};
    // The text holds the count, then one digit per event with its number, then the times, each
    // closed by a comma. "123" therefore stands for the events 1, 2 and 3. With no events the
    // digit part is empty but its comma stays, giving "0,,".
    EXPECT_EQ(MedableUtils::convertToCompressedSessionString(three), "3,123,1500,3200,5000,");
    EXPECT_EQ(MedableUtils::convertToCompressedSessionString({}), "0,,");

    // "2,13,100,900," reads as two events: number 1 at 100 and number 3 at 900. The "13" is two
    // digits, not the number thirteen.
    auto two = MedableUtils::convertFromCompressedToEvents("2,13,100,900,");
    ASSERT_EQ(two.size(), 2u);
    EXPECT_EQ(two[0].eventNum, 1);
    EXPECT_EQ(two[0].timestamp, 100);
    EXPECT_EQ(two[1].eventNum, 3);
    EXPECT_EQ(two[1].timestamp, 900);
    EXPECT_TRUE(MedableUtils::convertFromCompressedToEvents("0,,").empty());
    auto back = MedableUtils::convertFromCompressedToEvents(MedableUtils::convertToCompressedSessionString(three));
    ASSERT_EQ(back.size(), 3u);
    EXPECT_EQ(back[2].timestamp, 5000);

    // Outside text that does not hold what it announces gives no events, and no huge reservation.
    for (const char* bad : {"", "3,12,1,2,", "2,13,100", "2,1x,100,900,", "999999999,1,1,", "2147483648,1,1,",
                            "2,13,100,99999999999,", "-1,,", "2;13;100;900;"}) {
        EXPECT_TRUE(MedableUtils::convertFromCompressedToEvents(bad).empty()) << bad;
    }
}

TEST_F(MedableCodecsTest, TheSessionJsonAndItsSource) {
    MedableManager::GetInstance()->setAppName("The Zindle");
    SessionData data;
    data.duration = 90000;
    data.startTime = 1704103200;
    data.numRelaxEvents = 2;
    data.numStressEvents = 1;
    data.numSteadyEvents = 1;
    // The four points cover the three states and repeat the first, so the digit string below shows
    // both the mapping and the order.
    data.dataPoints = {{1000, SessionData::KivStatusRelax},
                       {2500, SessionData::KivStatusStress},
                       {4000, SessionData::KivStatusSteady},
                       {5000, SessionData::KivStatusRelax}};
    KivSession session;
    MedableUtils::createKivSessionFromData(data, session, "The Zindle");
    EXPECT_EQ(session.startTimeText, "2024-01-01T10:00:00.000Z");
    // Compared with what the data itself computes, so this checks that the score is carried over
    // and does not pin the scoring formula.
    EXPECT_DOUBLE_EQ(session.score, static_cast<double>(data.GetScore()));
    ASSERT_EQ(session.events.size(), 4u);
    EXPECT_EQ(session.events[2].eventNum, 3) << "steady is numbered 3 on the wire";

    // A fixed score makes the expected text independent of the formula. 512.5 has an exact binary
    // form, so it prints without stray digits.
    session.score = 512.5;
    // The digits "1231" spell relax, stress, steady, relax in the numbering of the wire: 1, 2 and
    // 3 in that order. Members are compared in order, as in the login body.
    EXPECT_EQ(MedableUtils::kivSessionToJson(session),
              R"({"c_session_start_time":"2024-01-01T10:00:00.000Z","c_session_duration":90000,"c_kiv_score":512.5,)"
              R"("c_num_stress_events":1,"c_num_relax_events":2,"c_num_steady_events":1,"c_app_name":"The Zindle",)"
              R"("c_events_string":"4,1231,1000,2500,4000,5000,"})");
    // A session without events still sends the member, as "0,,", instead of leaving it out.
    session.events.clear();
    EXPECT_NE(MedableUtils::kivSessionToJson(session).find(R"("c_events_string":"0,,")"), std::string::npos);

    MedableSessionUpload upload("KEY", "", kApi);
    upload.setSessionData(session);
    EXPECT_EQ(body(upload), MedableUtils::kivSessionToJson(session));
    // The cloud's id is known only from the reply. The request writes it into its own copy of the
    // session, from where getSession() hands it on.
    answer(upload, 200, R"({"_id":"abc123","object":"c_kiv_session"})");
    EXPECT_EQ(upload.getSession().id, "abc123");
}

TEST_F(MedableCodecsTest, FaultsGiveTheErrorAndTheMessageKey) {
    // Each row is a reply, the error it must lead to, and the key of the message shown for it.
    // Several rows share an error and differ only in the key, since sub-faults and the reason text
    // pick the message.
    struct Case {
        const char* why;
        long status;
        std::string body;
        MedableError error;
        const char* key;
    } cases[] = {
        {"new location", 200, R"({"object":"fault","code":"kNewLocation"})", ErrNewLocation,
         "MEDABLE_ERR_NEEDS_LOCATION_VERIFY"},
        {"weak password", 400,
         R"({"object":"fault","code":"kValidationError","faults":[{"code":"kInvalidArgument"},{"code":"kExists"}]})",
         ErrValidation, "MEDABLE_ERR_PASSWORD_TOO_WEAK"},
        {"taken e-mail", 400,
         R"({"object":"fault","code":"kValidationError","faults":[{"code":"kExists","reason":"an unused email address"}]})",
         ErrValidation, "MEDABLE_ERR_EMAIL_TAKEN"},
        {"exists, other reason", 400, R"({"object":"fault","code":"kValidationError","faults":[{"code":"kExists"}]})",
         ErrValidation, "MEDABLE_ERR_UNKOWN_ERROR"},
        {"invalid phone", 400,
         R"({"object":"fault","code":"kValidationError","faults":[{"code":"kInvalidPhoneNumberFormat"}]})", ErrValidation,
         "MEDABLE_ERR_INVALID_PHONE_NUM"},
        {"invalid note", 400, R"({"object":"fault","code":"kValidationError","faults":[{"code":"kInvalidString"}]})",
         ErrValidation, "MEDABLE_ERR_INVALID_NOTE"},
        {"validation alone", 400, R"({"object":"fault","code":"kValidationError"})", ErrValidation,
         "MEDABLE_ERR_VALIDATION"},
        {"wrong password", 401, R"({"object":"fault","code":"kInvalidCredentials"})", ErrInvalidCredentials,
         "MEDABLE_ERR_INVALID_USERNAME_PASSWORD"},
        {"locked", 401, R"({"object":"fault","code":"kInvalidCredentials","faults":[{"code":"kAccountLocked"}]})",
         ErrInvalidCredentials, "MEDABLE_ERR_ACCOUNT_LOCKED"},
        {"credentials with another sub-fault", 401,
         R"({"object":"fault","code":"kInvalidCredentials","faults":[{"code":"kExpired"}]})", ErrInvalidCredentials,
         "MEDABLE_ERR_UNKOWN_ERROR"},
        {"wrong code", 404, R"({"object":"fault","code":"kNotFound","reason":"Invalid location verification token."})",
         ErrNotFound, "MEDABLE_ERR_INVALID_VERIFY_TOKEN"},
        {"not found", 404, R"({"object":"fault","code":"kNotFound"})", ErrNotFound, "MEDABLE_ERR_RESOURCE_NOT_FOUND"},
        {"expired code", 400, R"({"object":"fault","code":"kExpired"})", ErrExpired,
         "MEDABLE_ERR_VERIFICATION_TOKEN_EXPIRED"},
        {"signed out", 403, R"({"object":"fault","code":"kNotLoggedIn"})", ErrLoginRequired, "MEDABLE_ERR_LOGIN_REQUIRED"},
        {"session expired", 403, R"({"object":"fault","code":"kSessionExpired"})", ErrInvalidCredentials,
         "MEDABLE_ERR_INVALID_USERNAME_PASSWORD"},
        {"account disabled", 403, R"({"object":"fault","code":"kAccountLocked"})", ErrAccountLocked,
         "MEDABLE_ERR_ACCOUNT_DISABLED"},
        {"access denied", 403, R"({"object":"fault","code":"kAccessDenied"})", ErrAccessDenied, "MEDABLE_ERR_ACCESS_DENIED"},
        {"unhandled access", 500, R"({"object":"fault","code":"kError","reason":"Unhandled account access error"})",
         ErrUnhandled, "MEDABLE_ERR_UNHANDLED_ACCOUNT_ACCESS"},
        {"code not in the table", 500, R"({"object":"fault","code":"kSomethingNew"})", ErrUnhandled,
         "MEDABLE_ERR_UNKOWN_ERROR"},
        {"not a fault document", 500, R"({"object":"account","code":"kNotLoggedIn"})", ErrUnhandled,
         "MEDABLE_ERR_UNKOWN_ERROR"},
        {"body not JSON", 502, "<html>bad gateway</html>", ErrUnhandled, "MEDABLE_ERR_UNKOWN_ERROR"},
        {"408 without a fault", 408, "", ErrTimeout, "MEDABLE_ERR_REQUEST_TIMEOUT_RETRY_OFFLINE"},
        {"no response", -1, "", ErrNoConnection, "MEDABLE_ERR_NO_INTERNET_CONNECTION"},
        {"status 0", 0, "", ErrNoConnection, "MEDABLE_ERR_NO_INTERNET_CONNECTION"},
        {"invalid e-mail", 400, R"({"object":"fault","code":"kInvalidEmailFormat"})", ErrInvalidEmail,
         "MEDABLE_ERR_UNKOWN_ERROR"},
        {"duplicate key", 400, R"({"object":"fault","code":"kDuplicateKey"})", ErrDuplicateKey, "MEDABLE_ERR_EMAIL_TAKEN"},
    };
    for (const auto& c : cases) {
        MedableLogin request("KEY", "a@b.co", "x", "", kApi);
        answer(request, c.status, c.body);
        // The fault's own code decides first, and the HTTP status is asked only when that gives
        // ErrUnhandled. So a fault inside a 200 still counts, as "new location" shows, while an
        // empty 408 or a status of 0 falls through to the status. A 502 with an HTML body stays
        // unhandled after both steps.
        MedableError error = MedableUtils::manageFault(request.getFault().code);
        if (error == ErrUnhandled) error = MedableUtils::checkHttpResponseCode(request);
        EXPECT_EQ(error, c.error) << c.why;
        // The key needs both the fault and the final error. For ErrValidation the sub-faults
        // choose: kInvalidArgument gives the weak password text even when kExists is listed beside
        // it, and kExists alone gives the taken e-mail only with the matching reason.
        EXPECT_EQ(MedableUtils::getFullErrorMessageKey(request.getFault(), error), c.key) << c.why;
    }
}

TEST_F(MedableCodecsTest, FaultReadingKeepsTheTextsAndOneLevelOfSubFaults) {
    MedableLogin request("KEY", "a@b.co", "x", "", kApi);
    // The sub-fault list holds three entries: an object with a list of its own, a bare string, and
    // an object with a code outside the table. They show what is flattened, what is skipped and
    // what is kept without a code.
    answer(request, 400,
           R"({"object":"fault","code":"kValidationError","message":"Validation error.","reason":"r",)"
           R"("faults":[{"code":"kExists","message":"m1","reason":"an unused email address","faults":[{"code":"kError"}]},)"
           R"("not an object",{"code":"kBogus"}]})");
    const auto& fault = request.getFault();
    EXPECT_EQ(fault.code, MedableRequest::kValidationError);
    EXPECT_EQ(fault.codeName, "kValidationError");
    EXPECT_EQ(fault.message, "Validation error.");
    EXPECT_EQ(fault.reason, "r");
    // Two of the three are left, because the bare string is passed over. The unknown code keeps
    // its place in the list as kFaultNone with an empty name, so one strange entry does not cost
    // the others.
    ASSERT_EQ(fault.faults.size(), 2u);
    EXPECT_EQ(fault.faults[0].code, MedableRequest::kExists);
    EXPECT_EQ(fault.faults[0].message, "m1");
    EXPECT_TRUE(fault.faults[0].faults.empty()) << "no deeper level";
    EXPECT_EQ(fault.faults[1].code, MedableRequest::kFaultNone);
    EXPECT_EQ(fault.faults[1].codeName, "");
    // The first half of the pair is the number behind the name. The two numbers are pinned here,
    // so renumbering the codes shows up as a failure.
    EXPECT_EQ(MedableRequest::getFaultCodeAndString("kValidationError").first, 69);
    EXPECT_EQ(MedableUtils::getFaultCodeAndString("kNewLocation").first, 33);
}

// Only an answer that never came (no response, or 408) counts as a time-out: the sign-in scene
// offers offline play by that count.
TEST_F(MedableCodecsTest, OnlyTransportFailuresCountAsTimeouts) {
    CloudChannel channel;
    // 408, -1 and 0 count and 500 does not, which makes the three expected below. The status 0
    // stands last on purpose for the next check: the last error is then ErrNoConnection.
    for (long status : {408L, -1L, 500L, 0L}) {
        MedableLogin request("KEY", "a@b.co", "x", "", kApi);
        answer(request, status, "");
        channel.noteFailure(request);
    }
    EXPECT_EQ(channel.timeouts(), 3);
    EXPECT_EQ(channel.lastError(), ErrNoConnection);
    MedableLogin refused("KEY", "a@b.co", "x", "", kApi);
    answer(refused, 408, R"({"object":"fault","code":"kInvalidCredentials"})");
    channel.noteFailure(refused);
    EXPECT_EQ(channel.timeouts(), 3) << "a fault of its own is no time-out, whatever the status";
    EXPECT_EQ(channel.lastError(), ErrInvalidCredentials);
}

TEST_F(MedableCodecsTest, CookiesAreReadFromTheRawHeaderText) {
    const std::string headers =
        "HTTP/1.1 200 OK\r\nContent-Type: application/json\r\n"
        "Set-Cookie: md.sid=abc123; Path=/; HttpOnly\r\nSet-Cookie: md.fingerprint=fp9; Path=/\r\n\r\n";
    // Only the cookies of the account are taken from the text; Path, HttpOnly and the other header
    // lines are passed over. The map is sorted by key, so the fingerprint comes before the sid
    // whatever order they arrived in.
    auto map = MedableUtils::cookieStringToMap(headers);
    EXPECT_EQ(map, (MedableUtils::CookieMap{{"md.fingerprint", "fp9"}, {"md.sid", "abc123"}}));
    // Each pair, the last one included, is closed by "; ". This is the form in which the login
    // test passes a cookie to its request.
    EXPECT_EQ(MedableUtils::cookieMapToString(map), "md.fingerprint=fp9; md.sid=abc123; ");
    // The first entry of a key wins; an entry without its ";" ends at its line or the text.
    EXPECT_EQ(MedableUtils::cookieStringToMap("md.sid=1; md.sid=2; md.goods=g"),
              (MedableUtils::CookieMap{{"md.goods", "g"}, {"md.sid", "1"}}));
    EXPECT_TRUE(MedableUtils::cookieStringToMap("Path=/; Secure;").empty());

    using M = MedableUtils::CookieMap;
    // A received value wins over a stored one, and a stored one over nothing. The exception is the
    // last row: when the stored value equals the received fingerprint it is kept, so "f" is chosen
    // although "g" was received under the same key.
    struct Case {
        const char* why;
        M stored;
        M received;
        std::string key;
        std::string chosen;
    } cases[] = {
        {"neither", {}, {}, "md.sid", ""},
        {"stored only", {{"md.sid", "s"}}, {}, "md.sid", "s"},
        {"received only", {}, {{"md.sid", "r"}}, "md.sid", "r"},
        {"both: the received one", {{"md.sid", "s"}}, {{"md.sid", "r"}}, "md.sid", "r"},
        {"stored equals the received fingerprint", {{"md.fingerprint", "f"}},
         {{"md.fingerprint", "f"}}, "md.fingerprint", "f"},
        {"stored goods equal the received fingerprint", {{"md.goods", "f"}},
         {{"md.goods", "g"}, {"md.fingerprint", "f"}}, "md.goods", "f"},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(MedableUtils::checkEqualCookie(c.stored, c.received, c.key), c.chosen) << c.why;
    }
}

TEST_F(MedableCodecsTest, CookieMergingFallsBackToTheStoredFingerprint) {
    // The merge draws on three places: the sid comes from the reply, the goods from the stored
    // cookie text, and the fingerprint from its own setting, since neither of the others has one.
    // Both settings must be written before the call.
    AppUtils::setLocalSetting("fingerprint", "oldfp");
    AppUtils::setLocalSetting("cookie", "md.goods=g1; ");
    auto merged = MedableUtils::checkToUpdateCookieMap({{"md.sid", "new"}}, true);
    EXPECT_EQ(merged, (MedableUtils::CookieMap{{"md.fingerprint", "oldfp"}, {"md.goods", "g1"}, {"md.sid", "new"}}));
}

// Quotes change what the local part may hold: a space or an escaped quote passes inside them and
// is refused outside. The domain needs a dot between non-empty parts, so a dot at its start or
// end, or two in a row, fails.
TEST_F(MedableCodecsTest, TheEmailRule) {
    struct Case {
        const char* address;
        bool valid;
    } cases[] = {
        {"ann@example.com", true},
        {"first.last+tag@mail.example.co.uk", true},
        {"\"john doe\"@example.com", true},
        {"\"a\\\"b\"@example.com", true},
        {"\"quoted\".part@example.com", true},
        {"ann@example", false},       // no dot after the at-sign
        {"ann.@example.com", false},  // the local part ends with a dot
        {"annexample.com", false},
        {"@example.com", false},
        {"ann@", false},
        {"ann@.example.com", false},
        {"ann@example..com", false},
        {"ann@example.com.", false},
        {"an(n@example.com", false},
        {"ann@exa]mple.com", false},
        {"a\"b\"@example.com", false},      // a quote in the middle of an atom
        {"\"ab\"c@example.com", false},      // a quoted string followed by neither "@" nor "."
        {"\"unterminated@example.com", false},
        {"ann smith@example.com", false},
        {"ann@exa mple.com", false},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(MedableUtils::checkValidEmail(c.address), c.valid) << c.address;
    }
}

TEST_F(MedableCodecsTest, TheSessionListReader) {
    bool hasMore = false;
    // The events arrive in two forms, as the compressed text (a1) or as a list of objects (a2).
    // The list also holds a bare 7 and members of the wrong type, which must cost only themselves
    // and not the rest of the reply.
    auto sessions = MedableKivSessions::readSessionList(
        R"({"object":"list","hasMore":true,"data":[)"
        R"({"_id":"a1","c_session_start_time":"2024-01-01T10:00:00.000Z","c_session_duration":60000,"c_kiv_score":612.7,)"
        R"("c_num_stress_events":2.9,"c_num_relax_events":5,"c_num_steady_events":1,"c_app_name":"The Zindle",)"
        R"("c_events_string":"2,13,100,900,"},)"
        R"({"_id":"a2","c_events_string":[{"c_eventNum":2,"c_timestamp":40},{"c_eventNum":"x"}],"c_num_relax_events":1e12},)"
        R"(7,)"
        R"({"_id":"a3","c_events_string":17,"c_app_name":5}]})",
        &hasMore);
    EXPECT_TRUE(hasMore);
    // Four entries are sent and three come back: the 7 is no session, whereas a2 and a3 stay in
    // spite of their odd members.
    ASSERT_EQ(sessions.size(), 3u);
    EXPECT_EQ(sessions[0].id, "a1");
    EXPECT_EQ(sessions[0].startTime, 1704103200);
    EXPECT_EQ(sessions[0].duration, 60000);
    EXPECT_DOUBLE_EQ(sessions[0].score, 612.7);
    EXPECT_EQ(sessions[0].numStressEvents, 2) << "truncated toward zero";
    EXPECT_EQ(sessions[0].appName, "The Zindle");
    ASSERT_EQ(sessions[0].events.size(), 2u);
    EXPECT_EQ(sessions[0].events[1].timestamp, 900);
    // The second element has "x" for its number and is dropped, which leaves the event 2 at 40.
    ASSERT_EQ(sessions[1].events.size(), 1u);
    EXPECT_EQ(sessions[1].events[0].eventNum, 2);
    // 1e12 does not fit, and converting such a double to int is undefined in C++, so the count
    // stays at 0. The missing start time of the same entry ends up as 0 too.
    EXPECT_EQ(sessions[1].numRelaxEvents, 0) << "a number beyond an int is not taken";
    EXPECT_EQ(sessions[1].startTime, 0);
    EXPECT_TRUE(sessions[2].events.empty());
    EXPECT_EQ(sessions[2].appName, "");

    // hasMore is still true from the first reading, so the false seen below must have been written
    // by this call. The text "true" in quotes does not count.
    MedableKivSessions::readSessionList(R"({"hasMore":"true","data":[]})", &hasMore);
    EXPECT_FALSE(hasMore) << "only the literal true";
    EXPECT_TRUE(MedableKivSessions::readSessionList("not json", &hasMore).empty());
}

TEST_F(MedableCodecsTest, StartTimesAfter2038KeepTheirValue) {
    bool hasMore = false;
    auto sessions = MedableKivSessions::readSessionList(
        R"({"object":"list","data":[{"_id":"b1","c_session_start_time":"2040-01-01T00:00:00.000Z",)"
        R"("c_session_duration":1000,"c_num_relax_events":1,"c_app_name":"The Zindle"}]})",
        &hasMore);
    ASSERT_EQ(sessions.size(), 1u);
    // 2208988800 lies above 2147483647, the last second that a signed 32-bit time can hold, so the
    // value survives only if every step on the way is 64 bits wide.
    EXPECT_EQ(sessions[0].startTime, INT64_C(2208988800));
    // Stored and found again by that start time.
    ASSERT_TRUE(DBaseManager::getInstance()->createEncryptedDB("a password"));
    ASSERT_TRUE(DBaseManager::getInstance()->addNewMedSession(sessions[0], true));
    EXPECT_TRUE(DBaseManager::getInstance()->checkEntryAlreadyInDB(INT64_C(2208988800)));
    // Cut to 32 bits the value becomes 2208988800 - 4294967296 = -2085978496. Finding an entry
    // under that number would mean that the column or the lookup narrows it, which the check
    // before could miss if both sides narrowed alike.
    EXPECT_FALSE(DBaseManager::getInstance()->checkEntryAlreadyInDB(static_cast<int32_t>(INT64_C(2208988800))));
    // The upload mark and the query for the last time handle the same start time, so they are held
    // to the full width as well.
    DBaseManager::getInstance()->markSessionForUpload(INT64_C(2208988800), 0);
    EXPECT_EQ(DBaseManager::getInstance()->getLastSessionTime(), INT64_C(2208988800));
}

TEST_F(MedableCodecsTest, NotesGoToTheSessionAndComeBackFromTheFirstPost) {
    MedableSessionNote note("KEY", "md.sid=1; ", "5f1c2e", "Felt \"calm\"", kApi);
    EXPECT_EQ(note.getUrl(), "https://127.0.0.1:1/kivcloud/v2/c_kiv_sessions/5f1c2e/posts/c_post");
    EXPECT_EQ(body(note), R"({"body":{"name":"c_text","c_text":"Felt \"calm\""}})");
    // The id becomes part of the path, so it is encoded strictly. Otherwise "../" would lead to
    // another route, "?" would start a query and "#" would cut off the rest of the address.
    MedableSessionNote hostile("KEY", "", "../accounts?x#", "n", kApi);
    EXPECT_EQ(hostile.getUrl(), "https://127.0.0.1:1/kivcloud/v2/c_kiv_sessions/%2e%2e%2faccounts%3fx%23/posts/c_post");

    MedableSessionNoteGet get("KEY", "", "5f1c2e", kApi);
    EXPECT_EQ(get.getUrl(), "https://127.0.0.1:1/kivcloud/v2/c_kiv_sessions/5f1c2e/posts/");
    // The note is the c_text of the first post; the second is ignored. In the reply a post's body
    // is a list of members, while the request above sends a single object.
    answer(get, 200, R"({"data":[{"body":[{"name":"c_text","c_text":"newest"}]},{"body":[{"c_text":"older"}]}]})");
    EXPECT_EQ(get.getNoteText(), "newest");
    // The same request is answered again, so the empty result also shows that the earlier "newest"
    // is cleared and not left standing.
    answer(get, 200, R"({"data":[]})");
    EXPECT_EQ(get.getNoteText(), "");
    // Here data is an object where a list is expected, which reads as no note.
    answer(get, 200, R"({"data":{"body":"x"}})");
    EXPECT_EQ(get.getNoteText(), "");
}

TEST_F(MedableCodecsTest, TheSignUpBody) {
    UserInfo info;
    info.firstName = "Ann";
    info.email = "ann@example.com";
    info.password = "pw";
    info.phonePrefix = "+44";
    info.phoneNumber = "7700900123";
    MedableRegister bare("KEY", info, kApi);
    // Gender, date of birth and country are unset and therefore absent, not sent empty. The
    // agreement to e-mails always goes, as false here. Prefix and number are joined into one
    // mobile number.
    EXPECT_EQ(body(bare), R"({"name":{"first":"Ann"},"c_agree_emails":false,"email":"ann@example.com",)"
                          R"("mobile":"+447700900123","password":"pw"})");
    EXPECT_EQ(bare.getHeaders()[2], "cookie:");
    // The stored number 2 goes out as "m", and 1, tried further down, as "f".
    info.gender = 2;
    info.dateOfBirth = "1990-05-04";
    info.countryName = "United Kingdom";
    info.countryCode = "GB";
    info.agreeEmails = true;
    MedableRegister full("KEY", info, kApi);
    EXPECT_EQ(body(full), R"({"name":{"first":"Ann"},"c_agree_emails":true,"email":"ann@example.com",)"
                          R"("mobile":"+447700900123","password":"pw","gender":"m","dob":"1990-05-04","c_user_country":"GB"})");
    info.gender = 1;
    // The code "GB" is still set at this point. Clearing the name alone removes the country from
    // the body, so the name decides whether the code is sent.
    info.countryName.clear();
    EXPECT_EQ(body(MedableRegister("KEY", info, kApi)).find("c_user_country"), std::string::npos);
    EXPECT_NE(body(MedableRegister("KEY", info, kApi)).find(R"("gender":"f")"), std::string::npos);
}

// A password is sent whole, whatever bytes it holds: the database is keyed with all of it, so a
// request cut at a NUL would sign in with another password than the one that opens the database.
TEST_F(MedableCodecsTest, EveryRequestCarryingAPasswordSendsItWhole) {
    // The length of 15 must be given, since a string built from the bare literal would end at the
    // NUL after "Calm". It counts 4 + 1 + 5 + 1 + 4 bytes. The literal is split because "\x01"
    // would otherwise swallow the digits of 2024 as part of its hex number.
    const std::string password("Calm\0river\x01" "2024", 15);
    const std::string sent = R"("password":"Calm\u0000river\u00012024")";
    UserInfo info;
    info.firstName = "Ann";
    info.email = "ann@example.com";
    info.password = password;
    struct Case {
        const char* why;
        std::string body;
    };
    // A new request that carries the password belongs in this table, or its encoding goes
    // unchecked.
    const Case cases[] = {
        {"sign-in", body(MedableLogin("KEY", "ann@example.com", password, "", kApi))},
        {"sign-in with the mailed code",
         body(MedableLocationVerify("KEY", "123456", "ann@example.com", password, "", "Zindle", kApi))},
        {"sign-up", body(MedableRegister("KEY", info, kApi))},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.why);
        EXPECT_NE(c.body.find(sent), std::string::npos) << c.body;
    }
}

TEST_F(MedableCodecsTest, UserInfoDirtiness) {
    UserInfo info;
    EXPECT_FALSE(info.isDirty());
    // One answered profile question is enough to count as changed, and clear() must take that back
    // completely.
    info.gender = 1;
    EXPECT_TRUE(info.isDirty());
    info.clear();
    EXPECT_FALSE(info.isDirty());
    info.setLegalsAccepted(false);
    EXPECT_TRUE(info.isDirty()) << "answered, even with no";
    EXPECT_FALSE(info.getLegalsAccepted());
    info.clearProfileInfo();
    EXPECT_EQ(info.legalsAccepted, 2);
    // -1 is a value that no real day has, so a cleared date cannot be mistaken for a chosen one.
    EXPECT_EQ(info.dobDay, -1);
}

TEST_F(MedableCodecsTest, TheMailingListRequest) {
    // The service is set on the class and not on one request, so it has to be in place before the
    // request is made, whose address is built from the three parts.
    MailchimpRequest::setService("https://lists.example/mailinglist/", "zindle", "news");
    MailchimpRequest request("ann+1@example.com");
    // The address goes through strict encoding: the "+" in "ann+1" becomes %2b, and even the dot
    // is written as %2e.
    EXPECT_EQ(request.getUrl(), "https://lists.example/mailinglist/subscribe/post-json?u=zindle&id=news&EMAIL=ann%2b1%40example%2ecom");
    EXPECT_EQ(request.getHeaders(), (std::vector<std::string>{"Content-Type:application/json; charset=utf-8",
                                                             "dataType:jsonp", "cache:false", "jsonp:c"}));
}

TEST_F(MedableCodecsTest, TextHelpers) {
    EXPECT_EQ(MedableUtils::convertToLowerCase("AnN@Ex.COM"), "ann@ex.com");
    EXPECT_EQ(MedableUtils::convertFirstToUpperCase("ann"), "Ann");
    // The first letter here is two bytes long and not ASCII. It stays as it is, since changing one
    // byte alone would break the character.
    EXPECT_EQ(MedableUtils::convertFirstToUpperCase("\xc3\xa9lodie"), "\xc3\xa9lodie");
    EXPECT_EQ(MedableUtils::removeSpacesFromStr(" a b  c "), "abc");
    // 3723000 ms are 1 h 2 min 3 s. The helper gives the minutes within the hour, 2, and not the
    // 62 of the whole time; the next one gives the seconds within the minute.
    EXPECT_EQ(MedableUtils::convertToMinutes(3723000), 2);
    EXPECT_EQ(MedableUtils::convertToSeconds(3723000), 3);
    EXPECT_EQ(MedableUtils::getAcountNamesFromResponse(R"({"name":{"first":"Ann","last":"Lee"}})"),
              (std::pair<std::string, std::string>{"Ann", "Lee"}));
    // A name that is a plain text and not an object gives two empty names. The caller gets the
    // same result as for a reply without names.
    EXPECT_EQ(MedableUtils::getAcountNamesFromResponse(R"({"name":"Ann"})"), (std::pair<std::string, std::string>{}));
    EXPECT_EQ(MedableUtils::getAccountGenderFromResponse(R"({"gender":"f"})"), "f");
    EXPECT_EQ(MedableUtils::getAccountGenderFromResponse("[]"), "");
}

TEST_F(MedableCodecsTest, EveryReplyReaderSurvivesDeepNesting) {
    // Every reply passes through these readers; none may recurse once per level. A million levels
    // are far more than any stack holds frames for.
    const int levels = 1000000;
    // Three shapes are tried: lists that are never closed, the same lists closed properly, and
    // objects that are never closed. The balanced one is valid JSON, so it cannot be turned away
    // for a missing bracket.
    const std::string open(levels, '[');
    const std::string balanced = open + std::string(levels, ']');
    std::string objects;
    for (int i = 0; i < levels; ++i) objects += "{\"a\":";
    const std::string& nestedObjects = objects;
    // The loop goes over pointers because a braced list of strings would copy them, and the
    // objects alone take five million characters.
    for (const std::string* body : {&open, &balanced, &nestedObjects}) {
        MedableLogin login("KEY", "ann@example.com", "pw", "", kApi);
        answer(login, 200, *body);
        // Giving up on the depth is not a fault sent by the cloud, so the fault stays empty. That
        // nothing was read shows only in replyUnderstood().
        EXPECT_EQ(login.getFault().code, MedableRequest::kFaultNone);
        EXPECT_FALSE(login.replyUnderstood());
        MedableSessionUpload upload("KEY", "", kApi);
        answer(upload, 200, *body);
        EXPECT_EQ(upload.getSession().id, "");
        MedableSessionNoteGet note("KEY", "", "5f1c2e", kApi);
        answer(note, 200, *body);
        EXPECT_EQ(note.getNoteText(), "");
        // Set to true first, so that the false expected below has to come from the reader.
        bool hasMore = true;
        EXPECT_TRUE(MedableKivSessions::readSessionList(*body, &hasMore).empty());
        EXPECT_FALSE(hasMore);
        EXPECT_EQ(MedableUtils::getAcountNamesFromResponse(*body), (std::pair<std::string, std::string>{}));
        EXPECT_EQ(MedableUtils::getAccountGenderFromResponse(*body), "");
    }
}

TEST_F(MedableCodecsTest, A200IsUnderstoodOnlyWithTheDocumentItsRequestExpects) {
    const std::string html = "<!DOCTYPE html><html><body>Sign in to the hotel network</body></html>";
    const std::string account = R"({"_id":"a1","object":"account","email":"ann@example.com"})";
    // The first half of a valid reply, as when a connection breaks off in the middle: it begins
    // correctly but is never closed.
    const std::string cut = account.substr(0, account.size() / 2);
    const std::string list = R"({"object":"list","data":[],"hasMore":false})";
    const std::string fault = R"({"object":"fault","code":"kError","message":"x"})";
    struct Case {
        // The rows hold different request types behind the common base, since each type has its
        // own idea of the right document.
        std::shared_ptr<MedableRequest> request;
        std::string body;
        long status;
        bool understood;
    } cases[] = {
        {std::make_shared<MedableLogin>("KEY", "a@b.co", "pw", "", kApi), account, 200, true},
        {std::make_shared<MedableLogin>("KEY", "a@b.co", "pw", "", kApi), html, 200, false},
        {std::make_shared<MedableLogin>("KEY", "a@b.co", "pw", "", kApi), cut, 200, false},
        {std::make_shared<MedableLogin>("KEY", "a@b.co", "pw", "", kApi), list, 200, false},
        {std::make_shared<MedableLogin>("KEY", "a@b.co", "pw", "", kApi), fault, 200, false},
        {std::make_shared<MedableLogin>("KEY", "a@b.co", "pw", "", kApi), account, 500, false},
        {std::make_shared<MedableSessionUpload>("KEY", "", kApi), account, 200, true},
        {std::make_shared<MedableSessionUpload>("KEY", "", kApi), R"({"object":"c_kiv_session"})", 200, false},
        {std::make_shared<MedableKivSessions>("KEY", "", kApi), list, 200, true},
        {std::make_shared<MedableKivSessions>("KEY", "", kApi), account, 200, false},
        {std::make_shared<MedableKivSessions>("KEY", "", kApi), html, 200, false},
        {std::make_shared<MedableSessionNoteGet>("KEY", "", "5f1c2e", kApi), list, 200, true},
        {std::make_shared<MedableSessionNoteGet>("KEY", "", "5f1c2e", kApi), cut, 200, false},
    };
    for (const auto& c : cases) {
        // The template works on the base class here, so the reading particular to each request is
        // reached through virtual calls.
        answer(*c.request, c.status, c.body);
        EXPECT_EQ(c.request->replyUnderstood(), c.understood) << c.request->getUrl() << " " << c.status << " " << c.body;
    }
}

}  // namespace

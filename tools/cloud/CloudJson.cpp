/*
 * Holds the JSON, cookie and input-checking helpers that route handlers build on. Requests pass
 * through parse, which limits nesting, and then through readers that copy checked members into
 * CloudStore structures; replies go the other way, through writers into a response. Readers return
 * false on bad input, and some have already filled part of their output by then, so callers should
 * use the result only after true. The functions share no mutable state.
 */
#include "CloudJson.h"

#include <httplib.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <ctime>
#include <utility>

namespace CloudJson {

namespace {

// An empty list means no selection was made, so every member is wanted.
bool wanted(const std::vector<std::string>& paths, const char* name) {
    return paths.empty() || std::find(paths.begin(), paths.end(), name) != paths.end();
}

// The depth of a parsed document, walked with an explicit stack so a deep one cannot exhaust ours.
bool depthAtMost(const rapidjson::Value& root, unsigned limit) {
    // The root counts as level 1 and plain values count too: in {"a":[1]} the object is 1, the
    // array 2 and the number 3, so a limit of 2 refuses it.
    std::vector<std::pair<const rapidjson::Value*, unsigned>> pending{{&root, 1}};
    while (!pending.empty()) {
        auto [value, depth] = pending.back();
        pending.pop_back();
        if (depth > limit) return false;
        if (value->IsArray()) {
            for (const auto& item : value->GetArray()) pending.push_back({&item, depth + 1});
        } else if (value->IsObject()) {
            for (const auto& member : value->GetObject()) pending.push_back({&member.value, depth + 1});
        }
    }
    return true;
}

}  // namespace

// Wall-clock milliseconds since 1970, the same scale parseUtc produces, so the two can be compared
// directly.
int64_t nowMs() {
    return std::chrono::duration_cast<std::chrono::milliseconds>(
               std::chrono::system_clock::now().time_since_epoch())
        .count();
}

// Passes the length explicitly, so text with embedded zero bytes is written whole.
// AdminRoutes::requestCounts also uses it for member names, which the writer accepts as strings in
// key position.
void str(Writer& w, const std::string& s) {
    w.String(s.data(), static_cast<rapidjson::SizeType>(s.size()));
}

// A session note as the service lists and returns it.
void writePost(Writer& w, const CloudStore::Post& post) {
    w.StartObject();
    w.Key("_id");
    str(w, post.id);
    w.Key("object");
    w.String("post");
    w.Key("type");
    w.String("c_post");
    w.Key("body");
    w.StartArray();
    w.StartObject();
    w.Key("name");
    w.String("c_text");
    w.Key("c_text");
    str(w, post.text);
    w.EndObject();
    w.EndArray();
    w.EndObject();
}

// Writes members only; the caller opens and closes the object. That lets sendFault append "faults"
// or "path" to the same object.
void writeFault(Writer& w, const std::string& code, const std::string& message, int status,
                const std::string& reason) {
    w.Key("object");
    w.String("fault");
    w.Key("name");
    w.String("error");
    w.Key("code");
    str(w, code);
    w.Key("message");
    str(w, message);
    w.Key("status");
    w.Int(status);
    if (!reason.empty()) {
        w.Key("reason");
        str(w, reason);
    }
}

// The HTTP status is repeated in the body and in each nested fault. The "faults" array is left out
// when there are none, instead of being sent empty.
void sendFault(httplib::Response& res, int status, const std::string& code, const std::string& message,
               const std::string& reason, const std::vector<SubFault>& faults) {
    rapidjson::StringBuffer buffer;
    Writer w(buffer);
    w.StartObject();
    writeFault(w, code, message, status, reason);
    if (!faults.empty()) {
        w.Key("faults");
        w.StartArray();
        for (const auto& f : faults) {
            w.StartObject();
            writeFault(w, f.code, "Validation error.", status, f.reason);
            w.Key("path");
            str(w, f.path);
            w.EndObject();
        }
        w.EndArray();
    }
    w.EndObject();
    res.status = status;
    res.set_content(buffer.GetString(), "application/json; charset=utf-8");
}

void sendJson(httplib::Response& res, const std::string& body) {
    res.status = 200;
    res.set_content(body, "application/json; charset=utf-8");
}

// httplib's set_header adds to a multimap, so several calls give several Set-Cookie headers
// instead of replacing the first.
void setCookie(httplib::Response& res, const std::string& name, const std::string& value) {
    // Every entry ends with ";" and no other header carries "md": the program reads cookies from
    // the raw header text that way.
    res.set_header("Set-Cookie", name + "=" + value + "; Path=/; Secure; HttpOnly");
}

// Collects cookies from all Cookie headers of the request. "md.sid=ab; x=1" gives md.sid as "ab"
// and x as "1".
std::map<std::string, std::string> parseCookies(const httplib::Request& req) {
    std::map<std::string, std::string> cookies;
    auto range = req.headers.equal_range("Cookie");
    for (auto it = range.first; it != range.second; ++it) {
        const std::string& text = it->second;
        size_t pos = 0;
        while (pos < text.size()) {
            size_t end = text.find(';', pos);
            if (end == std::string::npos) end = text.size();
            std::string entry = text.substr(pos, end - pos);
            size_t first = entry.find_first_not_of(' ');
            if (first != std::string::npos) {
                entry.erase(0, first);
                size_t eq = entry.find('=');
                // Splitting at the first "=" keeps later ones in the value. Entries without "=" or
                // without a name are skipped.
                if (eq != std::string::npos && eq > 0) {
                    std::string value = entry.substr(eq + 1);
                    while (!value.empty() && value.back() == ' ') value.pop_back();
                    // emplace does not overwrite, so the first cookie of a repeated name wins.
                    cookies.emplace(entry.substr(0, eq), value);
                }
            }
            pos = end + 1;
        }
    }
    return cookies;
}

// Lowers ASCII letters only, independent of the locale; other bytes, such as those of UTF-8
// letters, stay as they are.
std::string lowerTrimmed(std::string s) {
    size_t a = s.find_first_not_of(" \t\r\n");
    size_t b = s.find_last_not_of(" \t\r\n");
    // Text of nothing but whitespace needs its own case, since substr at npos would throw.
    s = a == std::string::npos ? std::string() : s.substr(a, b - a + 1);
    for (char& c : s) {
        if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
    }
    return s;
}

bool plausibleEmail(const std::string& email) {
    size_t at = email.find('@');
    if (at == 0 || at == std::string::npos || email.find('@', at + 1) != std::string::npos) return false;
    std::string domain = email.substr(at + 1);
    size_t dot = domain.find('.');
    // The dot test must come first: for "a@" the domain is empty, and calling back() on it would
    // be undefined.
    return dot != std::string::npos && dot > 0 && domain.back() != '.' &&
           email.find_first_of(" \t\r\n") == std::string::npos;
}

// Needs at least 8 bytes from two of four groups: lower case, upper case, digits and everything
// else. "abcdefg1" passes with two groups, "abcdefgh" fails with one. Length is in bytes, so a
// non-ASCII letter counts more than once.
bool strongPassword(const std::string& password) {
    if (password.size() < 8) return false;
    int classes = 0;
    bool lower = false, upper = false, digit = false, other = false;
    for (unsigned char c : password) {
        if (c >= 'a' && c <= 'z') lower = true;
        else if (c >= 'A' && c <= 'Z') upper = true;
        else if (c >= '0' && c <= '9') digit = true;
        else other = true;
    }
    classes = lower + upper + digit + other;
    return classes >= 2;
}

// A plus sign followed by 7 to 15 digits, without spaces or dashes. The size test also guards the
// access to the first character.
bool validMobile(const std::string& mobile) {
    if (mobile.size() < 8 || mobile.size() > 16 || mobile[0] != '+') return false;
    for (size_t i = 1; i < mobile.size(); ++i) {
        if (mobile[i] < '0' || mobile[i] > '9') return false;
    }
    return true;
}

// Reads a time such as "1970-01-02T00:00:01.5Z" into milliseconds; *ms is written only on success.
bool parseUtc(const std::string& text, int64_t* ms) {
    int y, mo, d, h, mi;
    double sec;
    char z = 0;
    int consumed = 0;
    // %n is not counted among the conversions, so 7 means all fields up to the "Z" were read.
    // Comparing consumed with the length refuses anything after the "Z".
    if (std::sscanf(text.c_str(), "%4d-%2d-%2dT%2d:%2d:%lf%c%n", &y, &mo, &d, &h, &mi, &sec, &z, &consumed) != 7 ||
        z != 'Z' || static_cast<size_t>(consumed) != text.size()) {
        return false;
    }
    // The seconds test is written as a negation so that NaN, which %lf can read, fails it. Values
    // from 60 up to 61 leave room for a leap second.
    if (y < 1970 || y > 9999 || mo < 1 || mo > 12 || d < 1 || d > 31 || h > 23 || mi > 59 || h < 0 || mi < 0 ||
        !(sec >= 0 && sec < 61)) {
        return false;
    }
    std::tm tm{};
    tm.tm_year = y - 1900;
    tm.tm_mon = mo - 1;
    tm.tm_mday = d;
    tm.tm_hour = h;
    tm.tm_min = mi;
    // Seconds are added separately because tm_sec holds whole numbers only. In the example above
    // timegm gives 86400, so the result is 86400000 + 1500 = 86401500. timegm, unlike mktime,
    // ignores the local time zone.
    tm.tm_sec = 0;
    *ms = static_cast<int64_t>(timegm(&tm)) * 1000 + static_cast<int64_t>(sec * 1000.0 + 0.5);
    return true;
}

bool parse(const std::string& text, rapidjson::Document* doc) {
    // The iterative parser does not recurse, so deep nesting cannot exhaust the stack before
    // depthAtMost gets to measure it.
    doc->Parse<rapidjson::kParseIterativeFlag>(text.c_str(), text.size());
    return !doc->HasParseError() && depthAtMost(*doc, kMaxDepth);
}

// On false the 400 response is already written, so the caller should just return.
bool readBodyObject(const httplib::Request& req, httplib::Response& res, rapidjson::Document* doc) {
    if (parse(req.body, doc) && doc->IsObject()) {
        return true;
    }
    sendFault(res, 400, "kInvalidJSON", "The request body is not a JSON object.");
    return false;
}

// A missing member, one of another type and an empty string all give "", so callers cannot tell
// them apart. obj must be a JSON object, as FindMember requires.
std::string memberString(const rapidjson::Value& obj, const char* name) {
    auto it = obj.FindMember(name);
    return it != obj.MemberEnd() && it->value.IsString()
               ? std::string(it->value.GetString(), it->value.GetStringLength())
               : std::string();
}

void writeAccount(Writer& w, const CloudStore::Account& a) {
    w.StartObject();
    w.Key("_id");
    str(w, a.id);
    w.Key("object");
    w.String("account");
    w.Key("email");
    str(w, a.email);
    w.Key("name");
    w.StartObject();
    w.Key("first");
    str(w, a.firstName);
    w.Key("last");
    str(w, a.lastName);
    w.EndObject();
    // Optional details are omitted when empty, so a client sees no member instead of an empty
    // string.
    if (!a.gender.empty()) {
        w.Key("gender");
        str(w, a.gender);
    }
    if (!a.dob.empty()) {
        w.Key("dob");
        str(w, a.dob);
    }
    if (!a.mobile.empty()) {
        w.Key("mobile");
        str(w, a.mobile);
    }
    w.EndObject();
}

// The id and the object type are written whatever paths says; the other members only if wanted.
// Names must stay in step with readSessionDocument, which reads the same ones.
void writeSession(Writer& w, const CloudStore::KivSession& k, const std::vector<std::string>& paths) {
    w.StartObject();
    w.Key("_id");
    str(w, k.id);
    w.Key("object");
    w.String("c_kiv_session");
    if (wanted(paths, "c_session_start_time")) { w.Key("c_session_start_time"); str(w, k.startText); }
    if (wanted(paths, "c_session_duration")) { w.Key("c_session_duration"); w.Int64(k.duration); }
    if (wanted(paths, "c_kiv_score")) { w.Key("c_kiv_score"); w.Double(k.score); }
    if (wanted(paths, "c_num_stress_events")) { w.Key("c_num_stress_events"); w.Int64(k.stress); }
    if (wanted(paths, "c_num_relax_events")) { w.Key("c_num_relax_events"); w.Int64(k.relax); }
    if (wanted(paths, "c_num_steady_events")) { w.Key("c_num_steady_events"); w.Int64(k.steady); }
    if (wanted(paths, "c_app_name")) { w.Key("c_app_name"); str(w, k.appName); }
    if (wanted(paths, "c_events_string")) { w.Key("c_events_string"); str(w, k.events); }
    w.EndObject();
}

// Stops at the first bad member and describes it in *problem, whose path names that member. Start
// time and app name are required. The other members are optional and leave *k as it was when
// absent, so pass a fresh session.
bool readSessionDocument(const rapidjson::Value& doc, CloudStore::KivSession* k, SubFault* problem) {
    auto start = doc.FindMember("c_session_start_time");
    if (start == doc.MemberEnd()) {
        *problem = {"kRequired", "c_session_start_time", "Required property"};
        return false;
    }
    if (!start->value.IsString() || !parseUtc(start->value.GetString(), &k->startMs)) {
        *problem = {"kInvalidArgument", "c_session_start_time", "A date in UTC is expected"};
        return false;
    }
    // The text is kept as sent beside the parsed startMs, so writeSession returns it exactly as it
    // came, with no reformatting.
    k->startText = start->value.GetString();
    struct IntMember {
        const char* name;
        int64_t* out;
    } ints[] = {{"c_session_duration", &k->duration},
                {"c_num_stress_events", &k->stress},
                {"c_num_relax_events", &k->relax},
                {"c_num_steady_events", &k->steady}};
    for (const auto& m : ints) {
        auto it = doc.FindMember(m.name);
        if (it == doc.MemberEnd()) continue;
        // A number written as 3.0 is parsed as a double and refused here, even though its value is
        // whole.
        if (!it->value.IsInt64() || it->value.GetInt64() < 0) {
            *problem = {"kInvalidArgument", m.name, "A whole number of 0 or more is expected"};
            return false;
        }
        *m.out = it->value.GetInt64();
    }
    auto score = doc.FindMember("c_kiv_score");
    if (score != doc.MemberEnd()) {
        // Unlike the counters, the score may be whole, fractional or negative; GetDouble converts
        // integers as well.
        if (!score->value.IsNumber()) {
            *problem = {"kInvalidArgument", "c_kiv_score", "A number is expected"};
            return false;
        }
        k->score = score->value.GetDouble();
    }
    auto app = doc.FindMember("c_app_name");
    // A missing name, a non-string and an empty string are all reported as a missing required
    // property.
    if (app == doc.MemberEnd() || !app->value.IsString() || app->value.GetStringLength() == 0) {
        *problem = {"kRequired", "c_app_name", "Required property"};
        return false;
    }
    k->appName = app->value.GetString();
    auto events = doc.FindMember("c_events_string");
    if (events != doc.MemberEnd()) {
        if (!events->value.IsString()) {
            *problem = {"kInvalidArgument", "c_events_string", "A string is expected"};
            return false;
        }
        k->events = events->value.GetString();
    }
    return true;
}

// Translates a filter into the fields of one SessionQuery.
// {"$and":[{"c_app_name":"x"},{"c_session_start_time":{"$gt":"1970-01-01T00:00:01Z"}}]} sets
// appName to "x" and startAfterMs to 1000. An empty object is accepted and adds no condition.
bool readWhere(const rapidjson::Value& where, CloudStore::SessionQuery* q, unsigned depth) {
    if (!where.IsObject() || depth > kMaxDepth) return false;
    for (auto it = where.MemberBegin(); it != where.MemberEnd(); ++it) {
        std::string name = it->name.GetString();
        if (name == "$and") {
            if (!it->value.IsArray()) return false;
            for (const auto& part : it->value.GetArray()) {
                // The parts write into the same query, which is what joins them. If two parts set
                // the same field, the later one replaces the earlier.
                if (!readWhere(part, q, depth + 1)) return false;
            }
        } else if (name == "c_app_name") {
            if (!it->value.IsString()) return false;
            q->appName = it->value.GetString();
        } else if (name == "c_session_start_time") {
            if (!it->value.IsObject()) return false;
            auto gt = it->value.FindMember("$gt");
            int64_t ms = 0;
            if (gt == it->value.MemberEnd() || !gt->value.IsString() || !parseUtc(gt->value.GetString(), &ms)) {
                return false;
            }
            q->startAfterMs = ms;
        } else {
            // An unknown condition fails the whole filter; ignoring it would return more sessions
            // than were asked for.
            return false;
        }
    }
    return true;
}

// An absent parameter yields the fallback, which is not checked against low and high. A present
// one must lie within them, ends included; on false *out is untouched.
bool readCount(const httplib::Request& req, const char* name, int fallback, int low, int high, int* out) {
    if (!req.has_param(name)) {
        *out = fallback;
        return true;
    }
    std::string text = req.get_param_value(name);
    // Nine digits are at most 999999999, which fits an int, so std::stoi cannot throw. Signs are
    // refused, while leading zeros pass: "007" is 7.
    if (text.empty() || text.size() > 9 || text.find_first_not_of("0123456789") != std::string::npos) {
        return false;
    }
    int value = std::stoi(text);
    if (value < low || value > high) return false;
    *out = value;
    return true;
}

// Matches the lower-case hex that CloudIds::randomHex produces, up to 64 digits; upper-case hex is
// refused.
bool plausibleId(const std::string& id) {
    return !id.empty() && id.size() <= 64 && id.find_first_not_of("0123456789abcdef") == std::string::npos;
}

}  // namespace CloudJson

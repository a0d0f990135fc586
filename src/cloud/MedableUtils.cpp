// The cloud group of MedableUtils: the wire formats, the events file, faults and cookies.
#include "cloud/MedableUtils.h"

#include "cloud/MedableManager.h"
#include "localisation/LanguageManager.h"
#include "storage/DBaseManager.h"
#include "storage/SettingsStore.h"

#include <engine/base/FileUtils.h>
#include <engine/network/HttpResponse.h>

#include <rapidjson/document.h>
#include <rapidjson/stringbuffer.h>
#include <rapidjson/writer.h>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <climits>
#include <cstdio>
#include <cstring>

namespace Medable {

namespace {

// The same key appears as a literal in the list in checkToUpdateCookieMap; the two must stay
// equal.
constexpr const char* kFingerprintKey = "md.fingerprint";
// The most events a text may announce: far beyond any session, small enough to refuse before
// anything is reserved.
constexpr long kMaxEvents = 1000000;

bool isDigit(char c) {
    return c >= '0' && c <= '9';
}

// Reads decimal digits at `pos` up to `end` into a non-negative int; false on overflow or none.
bool readNumber(const std::string& text, size_t* pos, int* out) {
    // The start is kept to tell "no digits" from a parsed 0. A failed call may already have moved
    // *pos, so callers give up rather than try again from there.
    size_t start = *pos;
    long long value = 0;
    while (*pos < text.size() && isDigit(text[*pos])) {
        value = value * 10 + (text[*pos] - '0');
        // Checked after each digit: the value was at most INT_MAX before the step, so ten times it
        // plus nine still fits a long long and cannot overflow before the test.
        if (value > INT_MAX) {
            return false;
        }
        ++*pos;
    }
    *out = static_cast<int>(value);
    return *pos > start;
}

// File names are appended straight to this path, so it has to end with a separator.
std::string writablePath() {
    return engine::FileUtils::getInstance().getWritablePath();
}

// Printable ASCII other than space, outside the specials of an address.
bool isAtomChar(unsigned char c) {
    // The lower bound also keeps out NUL, which strchr would otherwise find as the terminator of
    // the list. A dot passes here, so where dots may stand is checked by the caller.
    return c > ' ' && c < 127 && std::strchr("()<>@,;:\\\"[]", c) == nullptr;
}

}  // namespace

// ---- Times ----

std::string MedableUtils::convertEpochToUTSStr(std::int64_t t) {
    // Broken down in UTC, whatever the device's time zone: 0 gives "1970-01-01T00:00:00.000Z".
    std::time_t seconds = static_cast<std::time_t>(t);
    std::tm tm{};
    gmtime_r(&seconds, &tm);
    // Whole seconds: the three decimals are always ".000" (written without the locale's point).
    char text[96];
    std::snprintf(text, sizeof text, "%04d-%02d-%02dT%02d:%02d:%02d.000Z", tm.tm_year + 1900, tm.tm_mon + 1,
                  tm.tm_mday, tm.tm_hour, tm.tm_min, tm.tm_sec);
    return text;
}

// Does the calendar arithmetic itself, so the local time zone and tm_isdst play no part. Example:
// 1 March 2000 gives era 5, year of era 0 and day of year 0, so 5 * 146097 - 719468 = 11017 days.
std::int64_t MedableUtils::utc_mktime(const std::tm& tm) {
    // Days from 1970-01-01 to the civil date, in the proleptic Gregorian calendar.
    std::int64_t year = static_cast<std::int64_t>(tm.tm_year) + 1900;
    std::int64_t month = tm.tm_mon + 1;
    // Years are counted from March, so January and February belong to the year before. That puts
    // the leap day at the very end of a year, where it shifts no other month.
    year -= month <= 2 ? 1 : 0;
    // Rounds down for negative years too; plain division would round towards zero and pick the
    // wrong era.
    std::int64_t era = (year >= 0 ? year : year - 399) / 400;
    std::int64_t yearOfEra = year - era * 400;
    // The fraction gives the days before a month counted from March: March is 0 and gives 0, April
    // is 1 and gives 155 / 5 = 31.
    std::int64_t dayOfYear = (153 * (month + (month > 2 ? -3 : 9)) + 2) / 5 + tm.tm_mday - 1;
    std::int64_t dayOfEra = yearOfEra * 365 + yearOfEra / 4 - yearOfEra / 100 + dayOfYear;
    // 146097 is the number of days in 400 Gregorian years, and 719468 the days from 1 March of
    // year 0 to 1 January 1970.
    std::int64_t days = era * 146097 + dayOfEra - 719468;
    return days * 86400 + tm.tm_hour * 3600 + tm.tm_min * 60 + tm.tm_sec;
}

// The inverse of convertEpochToUTSStr for times in its range. Text that does not match or is out
// of range gives 0, which is also the value of the epoch itself, so a caller cannot tell the two
// apart.
std::int64_t MedableUtils::convertUTCStrToEpoch(const std::string& text) {
    int year = 0, month = 0, day = 0, hour = 0, minute = 0;
    double second = 0;
    if (std::sscanf(text.c_str(), "%d-%d-%dT%d:%d:%lfZ", &year, &month, &day, &hour, &minute, &second) != 6) {
        return 0;
    }
    // Seconds may reach 60 to admit a leap second. The test is written as a negated range so that
    // a NaN, for which every comparison is false, is refused as well.
    if (year < 1900 || year > 9999 || month < 1 || month > 12 || day < 1 || day > 31 || hour < 0 || hour > 23 ||
        minute < 0 || minute > 59 || !(second >= 0 && second < 61)) {
        return 0;
    }
    std::tm tm{};
    tm.tm_year = year - 1900;
    tm.tm_mon = month - 1;
    tm.tm_mday = day;
    tm.tm_hour = hour;
    tm.tm_min = minute;
    // The fraction is dropped, not rounded: 59.9 becomes 59.
    tm.tm_sec = static_cast<int>(second);
    return utc_mktime(tm);
}

// ---- The session JSON and the compressed events ----

std::string MedableUtils::kivSessionToJson(const KivSession& session) {
    rapidjson::StringBuffer buffer;
    rapidjson::Writer<rapidjson::StringBuffer> w(buffer);
    // Passes the length explicitly, so a NUL inside a text is escaped instead of ending it.
    auto text = [&w](const std::string& s) { w.String(s.data(), static_cast<rapidjson::SizeType>(s.size())); };
    w.StartObject();
    w.Key("c_session_start_time");
    text(session.startTimeText);
    w.Key("c_session_duration");
    w.Int(session.duration);
    w.Key("c_kiv_score");
    w.Double(session.score);
    w.Key("c_num_stress_events");
    w.Int(session.numStressEvents);
    w.Key("c_num_relax_events");
    w.Int(session.numRelaxEvents);
    w.Key("c_num_steady_events");
    w.Int(session.numSteadyEvents);
    w.Key("c_app_name");
    text(session.appName);
    w.Key("c_events_string");
    // The events travel as one string in the compressed form, not as a JSON array.
    text(convertToCompressedSessionString(session.events));
    w.EndObject();
    return std::string(buffer.GetString(), buffer.GetSize());
}

// The form is the count, a comma, one digit per event, a comma, then each timestamp followed by a
// comma. Events {1, 100} and {3, 250} give "2,13,100,250,", and no events give "0,,". Event
// numbers must stay within 0 to 9, because the reader takes exactly one character for each.
std::string MedableUtils::convertToCompressedSessionString(const std::vector<KivSession::KivEvent>& events) {
    std::string text = std::to_string(events.size()) + ",";
    for (const auto& e : events) {
        text += std::to_string(e.eventNum);
    }
    text += ",";
    for (const auto& e : events) {
        text += std::to_string(e.timestamp);
        text += ",";
    }
    return text;
}

// Reads the form written by convertToCompressedSessionString. Any deviation returns an empty list,
// never a partial one, so a malformed text looks the same as a session without events.
std::vector<KivSession::KivEvent> MedableUtils::convertFromCompressedToEvents(const std::string& text) {
    std::vector<KivSession::KivEvent> none;
    size_t pos = 0;
    int count = 0;
    if (!readNumber(text, &pos, &count) || pos >= text.size() || text[pos] != ',') {
        return none;
    }
    ++pos;
    // Each event needs one digit and at least two characters of timestamp: a count the text
    // cannot hold is refused before anything is reserved.
    if (count > kMaxEvents || static_cast<size_t>(count) * 3 > text.size() - pos) {
        return none;
    }
    std::vector<KivSession::KivEvent> events(static_cast<size_t>(count));
    for (auto& e : events) {
        // The index needs no bounds check here: the test above left at least three characters for
        // each event.
        if (!isDigit(text[pos])) {
            return none;
        }
        e.eventNum = text[pos++] - '0';
    }
    if (pos >= text.size() || text[pos] != ',') {
        return none;
    }
    ++pos;
    for (auto& e : events) {
        // The comma is required after the last timestamp too, so a text cut off inside a number is
        // refused instead of yielding a shortened time.
        if (!readNumber(text, &pos, &e.timestamp) || pos >= text.size() || text[pos] != ',') {
            return none;
        }
        ++pos;
    }
    return events;
}

// Fills the session from a finished measurement, replacing its events. The id is not touched, so a
// reused session keeps the one it had.
void MedableUtils::createKivSessionFromData(const SessionData& sessionData, KivSession& session) {
    session.duration = sessionData.duration;
    session.startTime = sessionData.startTime;
    session.numRelaxEvents = sessionData.numRelaxEvents;
    session.numStressEvents = sessionData.numStressEvents;
    session.numSteadyEvents = sessionData.numSteadyEvents;
    session.score = static_cast<double>(sessionData.GetScore());
    session.appName = MedableManager::GetInstance()->getAppName();
    session.startTimeText = convertEpochToUTSStr(sessionData.startTime);
    session.difficulty = sessionData.difficulty;
    session.events.clear();
    for (const auto& point : sessionData.dataPoints) {
        // These numbers are the stored form of the status, and readEventDataFromFile maps them
        // back; a change here must be made there as well, and files already written would then
        // read differently.
        int number = point.status == SessionData::KivStatusRelax    ? 1
                     : point.status == SessionData::KivStatusStress ? 2
                     : point.status == SessionData::KivStatusSteady ? 3
                                                                    : 0;
        // Points with any other status are dropped, so the session can hold fewer events than
        // there were data points.
        if (number != 0) {
            session.events.push_back({number, point.time});
        }
    }
}

// ---- The events file ----

bool MedableUtils::writeEventsDataToFile(const KivSession& session) {
    // Written whole or not at all: a temporary file, flushed to disk, then renamed over the name.
    // Owner-only, since the events are the user's own physiology.
    const std::string path = writablePath() + std::to_string(session.startTime) + ".txt";
    // The temporary name lies in the same directory, because rename replaces a file in one step
    // only within one file system.
    const std::string temporary = path + ".tmp";
    const std::string text = convertToCompressedSessionString(session.events);
    // O_TRUNC discards what an interrupted earlier write may have left, and O_NOFOLLOW makes the
    // open fail if the temporary name is a symbolic link.
    const int fd = ::open(temporary.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC | O_NOFOLLOW, S_IRUSR | S_IWUSR);
    if (fd < 0) return false;
    // The mode given to open applies only when the file is created; a leftover temporary file
    // would keep its old permissions without this.
    bool ok = ::fchmod(fd, S_IRUSR | S_IWUSR) == 0;
    // write may take only part of the data, so the loop goes on from what was done. An interrupted
    // call is repeated, while a result of 0 or any other error ends the loop as a failure.
    for (size_t done = 0; ok && done < text.size();) {
        const ssize_t n = ::write(fd, text.data() + done, text.size() - done);
        if (n < 0 && errno == EINTR) continue;
        ok = n > 0;
        if (ok) done += static_cast<size_t>(n);
    }
    // The call stands before "&& ok" here and on the next line, so it runs even after a failure
    // and the descriptor is closed on every path. The rename has the opposite order, since it may
    // happen only if everything succeeded.
    ok = ::fsync(fd) == 0 && ok;
    ok = ::close(fd) == 0 && ok;
    ok = ok && ::rename(temporary.c_str(), path.c_str()) == 0;
    // On failure only the temporary file is removed; an events file already under the final name
    // stays as it was.
    if (!ok) ::unlink(temporary.c_str());
    return ok;
}

// Adds the stored events to the session whose startTime names the file. Points already present are
// not cleared here, and a missing or malformed file adds nothing.
void MedableUtils::readEventDataFromFile(SessionData& sessionData) {
    std::string path = writablePath() + std::to_string(sessionData.startTime) + ".txt";
    if (!engine::FileUtils::getInstance().isFileExist(path)) {
        return;
    }
    for (const auto& e : convertFromCompressedToEvents(engine::FileUtils::getInstance().getStringFromFile(path))) {
        SessionData::DataPoint point;
        point.time = e.timestamp;
        if (e.eventNum == 1) point.status = SessionData::KivStatusRelax;
        else if (e.eventNum == 2) point.status = SessionData::KivStatusStress;
        else if (e.eventNum == 3) point.status = SessionData::KivStatusSteady;
        else continue;
        sessionData.AddDataPoint(point);
    }
}

// The name comes without directory or extension; for an events file it is the start time in
// decimal.
void MedableUtils::deleteFile(const std::string& name) {
    engine::FileUtils::getInstance().removeFile(writablePath() + name + ".txt");
}

// ---- Faults and messages ----

MedableError MedableUtils::manageFault(int faultCode) {
    // Reduces the service's many codes to the errors the app tells apart. Three credential and
    // session codes share one result, and codes not listed, kFaultNone included, become
    // ErrUnhandled.
    switch (faultCode) {
        case MedableRequest::kInvalidCredentials:
        case MedableRequest::kNoCredentialsSupplied:
        case MedableRequest::kSessionExpired:
            return ErrInvalidCredentials;
        case MedableRequest::kNotLoggedIn: return ErrLoginRequired;
        case MedableRequest::kNewLocation: return ErrNewLocation;
        case MedableRequest::kUnverifiedLocation: return ErrUnverifiedLocation;
        case MedableRequest::kInvalidArgument: return ErrInvalidArgument;
        case MedableRequest::kAccountLocked: return ErrAccountLocked;
        case MedableRequest::kInvalidEmailFormat: return ErrInvalidEmail;
        case MedableRequest::kNotFound: return ErrNotFound;
        case MedableRequest::kValidationError: return ErrValidation;
        case MedableRequest::kExists: return ErrExists;
        case MedableRequest::kDuplicateKey: return ErrDuplicateKey;
        case MedableRequest::kInvalidString: return ErrInvalidString;
        case MedableRequest::kExpired: return ErrExpired;
        case MedableRequest::kAccessDenied: return ErrAccessDenied;
        case MedableRequest::kInvalidPhoneNumberFormat: return ErrInvalidPhoneNumber;
        default: return ErrUnhandled;
    }
}

MedableError MedableUtils::checkHttpResponseCode(const MedableRequest& request) {
    long code = request.getResponseCode();
    // A cloud whose certificate is not trusted answers no better later: no time-out to retry.
    if (code == -1 && request.getTransportFailure() == engine::HttpResponse::Failure::Certificate) {
        return ErrNoConnection;
    }
    // These three statuses count towards the manager's time-outs, but only 408 is reported as one.
    // Every other status, even 200, gives ErrUnhandled without being counted.
    if (code == 408 || code == 0 || code == -1) {
        MedableManager::GetInstance()->addToTimeouts();
        return code == 408 ? ErrTimeout : ErrNoConnection;
    }
    return ErrUnhandled;
}

std::string MedableUtils::getFullErrorMessageKey(const MedableRequest::MedableFault& fault, MedableError error) {
    const bool sub = !fault.faults.empty();
    // Only the first nested fault is consulted. ErrNone stands for "no nested fault", as
    // manageFault itself never returns it.
    const MedableError first = sub ? manageFault(fault.faults.front().code) : ErrNone;
    switch (error) {
        case ErrInvalidCredentials:
            // A nested fault changes the meaning: invalid credentials with a nested kAccountLocked
            // report the lock, and any other nested fault gives the unknown error, not the
            // wrong-password text.
            if (sub) return first == ErrAccountLocked ? "MEDABLE_ERR_ACCOUNT_LOCKED" : "MEDABLE_ERR_UNKOWN_ERROR";
            return "MEDABLE_ERR_INVALID_USERNAME_PASSWORD";
        case ErrLoginRequired: return "MEDABLE_ERR_LOGIN_REQUIRED";
        case ErrNewLocation: return "MEDABLE_ERR_NEEDS_LOCATION_VERIFY";
        case ErrAccountLocked: return "MEDABLE_ERR_ACCOUNT_DISABLED";
        case ErrUnhandled:
            // The reason is compared with the service's exact wording, so a different wording
            // falls back to the general message. The same holds for the other reason texts below.
            return fault.reason == "Unhandled account access error" ? "MEDABLE_ERR_UNHANDLED_ACCOUNT_ACCESS"
                                                                     : "MEDABLE_ERR_UNKOWN_ERROR";
        case ErrNotFound:
            return fault.reason == "Invalid location verification token." ? "MEDABLE_ERR_INVALID_VERIFY_TOKEN"
                                                                          : "MEDABLE_ERR_RESOURCE_NOT_FOUND";
        // A validation error is explained by its first nested fault: an invalid string is shown as
        // a bad note, and an invalid argument as a weak password.
        case ErrValidation:
            if (!sub) return "MEDABLE_ERR_VALIDATION";
            switch (first) {
                case ErrExists:
                    return fault.faults.front().reason == "an unused email address" ? "MEDABLE_ERR_EMAIL_TAKEN"
                                                                                    : "MEDABLE_ERR_UNKOWN_ERROR";
                case ErrInvalidString: return "MEDABLE_ERR_INVALID_NOTE";
                case ErrInvalidPhoneNumber: return "MEDABLE_ERR_INVALID_PHONE_NUM";
                case ErrInvalidArgument: return "MEDABLE_ERR_PASSWORD_TOO_WEAK";
                default: return "MEDABLE_ERR_UNKOWN_ERROR";
            }
        case ErrExists:
        case ErrDuplicateKey: return "MEDABLE_ERR_EMAIL_TAKEN";
        case ErrTimeout: return "MEDABLE_ERR_REQUEST_TIMEOUT_RETRY_OFFLINE";
        case ErrNoConnection: return "MEDABLE_ERR_NO_INTERNET_CONNECTION";
        case ErrExpired: return "MEDABLE_ERR_VERIFICATION_TOKEN_EXPIRED";
        case ErrAccessDenied: return "MEDABLE_ERR_ACCESS_DENIED";
        default: return "MEDABLE_ERR_UNKOWN_ERROR";
    }
}

std::string MedableUtils::getFullErrorMessage(const MedableRequest::MedableFault& fault, MedableError error) {
    return LanguageManager::GetInstance()->getStringForKey(getFullErrorMessageKey(fault, error));
}

std::pair<MedableRequest::MedableFaultCodes, std::string> MedableUtils::getFaultCodeAndString(
    const std::string& codeText) {
    return MedableRequest::getFaultCodeAndString(codeText);
}

std::string MedableUtils::getResponseString(const std::shared_ptr<engine::HttpResponse>& response) {
    if (!response) {
        return std::string();
    }
    const auto& body = response->getResponseData();
    return std::string(body.begin(), body.end());
}

// ---- Cookies ----

MedableUtils::CookieMap MedableUtils::cookieStringToMap(const std::string& text) {
    // Picks out entries by searching for "md", so attributes between them are skipped:
    // "md.sid=abc; Path=/" gives only md.sid with "abc". If a key occurs twice, emplace keeps the
    // first value.
    CookieMap map;
    size_t pos = 0;
    while ((pos = text.find("md", pos)) != std::string::npos) {
        // An entry without its ";" ends with its line.
        size_t end = text.find_first_of(";\r\n", pos);
        if (end == std::string::npos) end = text.size();
        std::string entry = text.substr(pos, end - pos);
        // Splits at the first "=", so a value that contains "=" itself stays whole.
        size_t eq = entry.find('=');
        if (eq != std::string::npos) {
            map.emplace(entry.substr(0, eq), entry.substr(eq + 1));
        }
        // The search always moves forward: the end lies past the "md" just found, as neither
        // letter is a delimiter.
        pos = end;
    }
    return map;
}

// Writes a form that cookieStringToMap reads back, with "; " after the last entry too. An empty
// map gives an empty text.
std::string MedableUtils::cookieMapToString(const CookieMap& map) {
    std::string text;
    for (const auto& [key, value] : map) {
        text += key + "=" + value + "; ";
    }
    return text;
}

std::string MedableUtils::checkEqualCookie(const CookieMap& stored, const CookieMap& received, const std::string& key) {
    auto valueOf = [](const CookieMap& map, const std::string& k) {
        auto it = map.find(k);
        return it == map.end() ? std::string() : it->second;
    };
    std::string mine = valueOf(stored, key);
    std::string theirs = valueOf(received, key);
    // When one side lacks the key the other side's value is used, so a reply that sets only some
    // cookies does not lose the rest; with neither, the result is empty.
    if (mine.empty()) return theirs;
    if (theirs.empty()) return mine;
    return mine == valueOf(received, kFingerprintKey) ? mine : theirs;
}

// Merges the received cookies with the stored ones, taken from the settings or the database as the
// flag says. It only returns the result; saving it is left to the caller.
MedableUtils::CookieMap MedableUtils::checkToUpdateCookieMap(const CookieMap& received, bool fromLocalStore) {
    std::string storedText =
        fromLocalStore ? SettingsStore::getLocalSetting("cookie") : DBaseManager::getInstance()->getCookie();
    CookieMap stored = cookieStringToMap(storedText);
    // The index operator creates a missing entry as empty, so an absent and an empty fingerprint
    // both fall back to the separately saved one.
    if (stored[kFingerprintKey].empty()) {
        stored[kFingerprintKey] = SettingsStore::getLocalSetting("fingerprint");
    }
    CookieMap result;
    // Only these three cookies survive the merge; any other "md" entry, stored or received, is
    // dropped.
    for (const char* key : {"md.fingerprint", "md.goods", "md.sid"}) {
        std::string value = checkEqualCookie(stored, received, key);
        if (!value.empty()) {
            result[key] = value;
        }
    }
    return result;
}

void MedableUtils::removeFingerprint() {
    std::string cookie = DBaseManager::getInstance()->getCookie();
    size_t start = cookie.find(kFingerprintKey);
    if (start == std::string::npos) {
        return;
    }
    size_t end = cookie.find(';', start);
    if (end == std::string::npos) {
        return;
    }
    // The + 1 takes the semicolon along: "md.fingerprint=f; md.sid=s; " becomes " md.sid=s; ". The
    // space left in front does no harm to cookieStringToMap, which searches for "md".
    cookie.erase(start, end - start + 1);
    DBaseManager::getInstance()->addCookie(cookie);
    // The saved copy has to go as well, or checkToUpdateCookieMap would put the fingerprint back
    // from it.
    SettingsStore::setLocalSetting("fingerprint", "");
}

// ---- Account details in responses ----

std::pair<std::string, std::string> MedableUtils::getAcountNamesFromResponse(const std::string& body) {
    rapidjson::Document document;
    std::pair<std::string, std::string> names;
    // The parse must succeed before the document is examined. Bad JSON, or a reply without a
    // "name" object, gives two empty names.
    if (!MedableRequest::parseReply(body.data(), body.size(), &document) || !document.IsObject()) {
        return names;
    }
    auto name = document.FindMember("name");
    if (name == document.MemberEnd() || !name->value.IsObject()) {
        return names;
    }
    auto first = name->value.FindMember("first");
    auto last = name->value.FindMember("last");
    // Each half stands alone: a reply with only "first" fills that one and leaves the other empty.
    if (first != name->value.MemberEnd() && first->value.IsString()) names.first = first->value.GetString();
    if (last != name->value.MemberEnd() && last->value.IsString()) names.second = last->value.GetString();
    return names;
}

std::string MedableUtils::getAccountGenderFromResponse(const std::string& body) {
    rapidjson::Document document;
    if (!MedableRequest::parseReply(body.data(), body.size(), &document) || !document.IsObject()) {
        return std::string();
    }
    auto gender = document.FindMember("gender");
    // The text is returned as the service sent it; a missing or non-string gender gives an empty
    // one.
    return gender != document.MemberEnd() && gender->value.IsString() ? gender->value.GetString() : std::string();
}

// ---- Text ----

bool MedableUtils::checkValidEmail(const std::string& text) {
    // Walks the text once, first the local part and then the domain, and refuses at the first
    // character out of place. Characters outside ASCII are refused in both.
    const size_t n = text.size();
    size_t i = 0;
    bool afterQuoted = false;
    // The local part, up to the first at-sign outside quotes.
    while (i < n && text[i] != '@') {
        unsigned char c = static_cast<unsigned char>(text[i]);
        if (c == '"') {
            // A quoted part may open only at the start or after a dot: a."b c"@x.org passes here,
            // a"b"@x.org does not.
            if (!(i == 0 || text[i - 1] == '.' || afterQuoted)) {
                return false;
            }
            ++i;
            while (i < n && text[i] != '"') {
                // A backslash takes the next character with it, so an escaped quote does not close
                // the part. The escaped character must still be printable ASCII.
                if (text[i] == '\\') {
                    ++i;
                    if (i >= n) return false;
                }
                unsigned char q = static_cast<unsigned char>(text[i]);
                if (q < ' ' || q >= 127) return false;
                ++i;
            }
            if (i >= n) return false;  // no closing quote
            ++i;
            // After the closing quote only a dot or the at-sign may follow, which also refuses a
            // text that ends there.
            if (i >= n || (text[i] != '@' && text[i] != '.')) return false;
            afterQuoted = true;
            continue;
        }
        if (!isAtomChar(c)) return false;
        afterQuoted = false;
        ++i;
    }
    // Refuses an empty local part, a text without an at-sign, and a dot just before the at-sign.
    if (i == 0 || i >= n || text[i - 1] == '.') {
        return false;
    }
    // The domain.
    const size_t domain = ++i;
    if (domain >= n || text[domain] == '.' || text.back() == '.') {
        return false;
    }
    int dots = 0;
    for (; i < n; ++i) {
        unsigned char c = static_cast<unsigned char>(text[i]);
        if (c == '.') {
            // Looking back one character is valid even at the first step, where it finds the
            // at-sign.
            if (text[i - 1] == '.') return false;
            ++dots;
        } else if (!isAtomChar(c)) {
            return false;
        }
    }
    // At least one dot is required, so "user@localhost" is refused.
    return dots >= 1;
}

std::string MedableUtils::convertToLowerCase(const std::string& text) {
    std::string out = text;
    for (char& c : out) {
        // Changes only ASCII letters and ignores the locale, so the bytes of UTF-8 characters pass
        // through unchanged.
        if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
    }
    return out;
}

std::string MedableUtils::convertFirstToUpperCase(const std::string& text) {
    std::string out = text;
    // An empty text, or one that does not begin with a lower-case ASCII letter, comes back as it
    // was.
    if (!out.empty() && out[0] >= 'a' && out[0] <= 'z') {
        out[0] = static_cast<char>(out[0] - 'a' + 'A');
    }
    return out;
}

std::string MedableUtils::removeSpacesFromStr(const std::string& text) {
    std::string out;
    for (char c : text) {
        // Only the space character is removed; tabs and line breaks stay.
        if (c != ' ') out.push_back(c);
    }
    return out;
}

int MedableUtils::convertToMinutes(std::int64_t ms) {
    // The minutes within the hour, not the total: 3725000 ms is 62 whole minutes, which gives 2.
    return static_cast<int>(ms / 60000 % 60);
}

int MedableUtils::convertToSeconds(std::int64_t ms) {
    // The seconds within the minute: 3725000 ms is 3725 seconds, which gives 5.
    return static_cast<int>(ms / 1000 % 60);
}

}  // namespace Medable

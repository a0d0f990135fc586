// MedableUtils: the static helpers shared by the account code: codecs of the cloud service's
// formats, and the period keys of the session totals, which it forwards to their owner in storage.
#pragma once

#include <cstdint>

// Types of the cloud group below.
#include "cloud/MedableError.h"
#include "cloud/MedableRequest.h"
#include "core/SessionData.h"
#include "storage/KivSession.h"
#include "storage/SessionPeriods.h"

#include <ctime>
#include <map>
#include <memory>
#include <string>
#include <utility>
#include <vector>

namespace engine {
class HttpResponse;
}

namespace Medable {

class MedableUtils {
public:
    // Period keys of the session totals, kept by the session database (storage/SessionPeriods.h).
    static std::int64_t getStartOfDay(std::int64_t unixSeconds) { return SessionPeriods::getStartOfDay(unixSeconds); }
    static std::int64_t getStartOfWeek(std::int64_t unixSeconds) { return SessionPeriods::getStartOfWeek(unixSeconds); }
    static std::int64_t getStartOfMonth(std::int64_t unixSeconds) {
        return SessionPeriods::getStartOfMonth(unixSeconds);
    }

    // Wire formats, cookies and text helpers.
    using CookieMap = std::map<std::string, std::string>;

    // UTC text "YYYY-MM-DDTHH:MM:SS.000Z" of Unix seconds.
    static std::string convertEpochToUTSStr(std::int64_t t);
    // Unix seconds of such a text, whatever the device's time zone; fractional seconds dropped;
    // 0 for a text that is not a whole date and time in range.
    static std::int64_t convertUTCStrToEpoch(const std::string& text);
    // Unix seconds of a UTC calendar time by calendar arithmetic alone.
    static std::int64_t utc_mktime(const std::tm& tm);

    static std::string kivSessionToJson(const KivSession& session);
    // "N," then the N event numbers as one run of digits, ",", then each timestamp followed by ",".
    static std::string convertToCompressedSessionString(const std::vector<KivSession::KivEvent>& events);
    // Empty for a text that does not hold exactly what its count announces.
    static std::vector<KivSession::KivEvent> convertFromCompressedToEvents(const std::string& text);
    static void createKivSessionFromData(const SessionData& sessionData, KivSession& session);

    // The events file of a session waiting for upload: writable directory + start time + ".txt".
    static bool writeEventsDataToFile(const KivSession& session);
    static void readEventDataFromFile(SessionData& sessionData);
    static void deleteFile(const std::string& name);

    static MedableError manageFault(int faultCode);
    // 408 gives ErrTimeout and no response ErrNoConnection, each counted as a time-out by the
    // account manager; any other status ErrUnhandled.
    static MedableError checkHttpResponseCode(const MedableRequest& request);
    // The language key of the message for a fault and its error, and its text in the user's language.
    static std::string getFullErrorMessageKey(const MedableRequest::MedableFault& fault, MedableError error);
    static std::string getFullErrorMessage(const MedableRequest::MedableFault& fault, MedableError error);
    static std::pair<MedableRequest::MedableFaultCodes, std::string> getFaultCodeAndString(const std::string& codeText);
    static std::string getResponseString(const std::shared_ptr<engine::HttpResponse>& response);

    // Cookie entries of a text ("md" keys only), and back as "key=value; " in key order.
    static CookieMap cookieStringToMap(const std::string& text);
    static std::string cookieMapToString(const CookieMap& map);
    static std::string checkEqualCookie(const CookieMap& stored, const CookieMap& received, const std::string& key);
    // Merges received cookies with the stored ones (the settings store's when `fromLocalStore`,
    // else the session database's) into "md.fingerprint", "md.goods" and "md.sid".
    static CookieMap checkToUpdateCookieMap(const CookieMap& received, bool fromLocalStore);
    static void removeFingerprint();

    static std::pair<std::string, std::string> getAcountNamesFromResponse(const std::string& body);
    static std::string getAccountGenderFromResponse(const std::string& body);

    static bool checkValidEmail(const std::string& text);
    static std::string convertToLowerCase(const std::string& text);
    static std::string convertFirstToUpperCase(const std::string& text);
    static std::string removeSpacesFromStr(const std::string& text);
    static int convertToMinutes(std::int64_t ms);
    static int convertToSeconds(std::int64_t ms);
};

}  // namespace Medable

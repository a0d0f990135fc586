// MedableUtils: the account code's helpers under the one name older callers know. Each group has
// its own home, and this class only forwards to them: the UTC time texts (cloud/TimeTexts.h), the
// session JSON (cloud/SessionJson.h) and the events text (storage/EventsText.h), faults and their
// messages (cloud/FaultMessages.h), cookie texts (cloud/CookieTexts.h, and cloud/CookieStore.h for
// the stored ones), text checks (cloud/TextChecks.h) and the period keys (storage/SessionPeriods.h).
#pragma once

#include "cloud/CookieStore.h"
#include "cloud/CookieTexts.h"
#include "cloud/FaultMessages.h"
#include "cloud/MedableError.h"
#include "cloud/MedableRequest.h"
#include "cloud/SessionJson.h"
#include "cloud/TextChecks.h"
#include "cloud/TimeTexts.h"
#include "core/SessionData.h"
#include "storage/EventsText.h"
#include "storage/KivSession.h"
#include "storage/SessionPeriods.h"

#include <cstdint>
#include <ctime>
#include <memory>
#include <string>
#include <utility>
#include <vector>

namespace Medable {

// Gives callers static functions that each hand their arguments to one helper and return its
// result, so no state is held here and no call has to come before another. Most results depend on
// the helper alone, but the cookie group also reaches the stored cookies through CookieStore. A
// session usually passes through in two steps: createKivSessionFromData builds the record, then
// kivSessionToJson writes it out. A change of behaviour belongs in the helper, where code that
// calls it directly sees it too.
class MedableUtils {
public:
    using CookieMap = CookieTexts::CookieMap;

    static std::int64_t getStartOfDay(std::int64_t t) { return SessionPeriods::getStartOfDay(t); }
    static std::int64_t getStartOfWeek(std::int64_t t) { return SessionPeriods::getStartOfWeek(t); }
    static std::int64_t getStartOfMonth(std::int64_t t) { return SessionPeriods::getStartOfMonth(t); }

    static std::string convertEpochToUTSStr(std::int64_t t) { return TimeTexts::utcText(t); }
    static std::int64_t convertUTCStrToEpoch(const std::string& text) { return TimeTexts::epochOf(text); }
    static std::int64_t utc_mktime(const std::tm& tm) { return TimeTexts::utcMktime(tm); }
    static int convertToMinutes(std::int64_t ms) { return TimeTexts::minutesOf(ms); }
    static int convertToSeconds(std::int64_t ms) { return TimeTexts::secondsOf(ms); }

    // Writes the record as it stands, so appName and startTimeText must be filled in first;
    // createKivSessionFromData sets both.
    static std::string kivSessionToJson(const KivSession& session) { return SessionJson::toJson(session); }
    // Uses the same encoder that toJson uses for c_events_string, so the two texts agree for the
    // same events.
    static std::string convertToCompressedSessionString(const std::vector<KivSession::KivEvent>& events) {
        return EventsText::encode(events);
    }
    static std::vector<KivSession::KivEvent> convertFromCompressedToEvents(const std::string& text) {
        return EventsText::decode(text);
    }
    // The whole record is replaced, so anything the caller had set in `session` beforehand, an id
    // for instance, is overwritten.
    static void createKivSessionFromData(const SessionData& data, KivSession& session, const std::string& appName) {
        session = SessionJson::fromSessionData(data, appName);
    }

    static MedableError manageFault(int faultCode) { return FaultMessages::errorOfFault(faultCode); }
    // Judges by the status code alone. A 200 with an unreadable body is not told apart here, which
    // is why the connectivity check in ProfileRequests also asks replyUnderstood().
    static MedableError checkHttpResponseCode(const MedableRequest& request) {
        return FaultMessages::errorOfStatus(request.getResponseCode());
    }
    static std::string getFullErrorMessageKey(const MedableRequest::MedableFault& fault, MedableError error) {
        return FaultMessages::messageKey(fault, error);
    }
    static std::string getFullErrorMessage(const MedableRequest::MedableFault& fault, MedableError error) {
        return FaultMessages::message(fault, error);
    }
    // Answered by MedableRequest itself and not by FaultMessages like its neighbours; the code
    // comes first in the pair, the string second.
    static std::pair<MedableRequest::MedableFaultCodes, std::string> getFaultCodeAndString(const std::string& code) {
        return MedableRequest::getFaultCodeAndString(code);
    }
    static std::string getResponseString(const std::shared_ptr<engine::HttpResponse>& response) {
        return FaultMessages::responseText(response);
    }
    static std::pair<std::string, std::string> getAcountNamesFromResponse(const std::string& body) {
        return FaultMessages::accountNames(body);
    }
    static std::string getAccountGenderFromResponse(const std::string& body) {
        return FaultMessages::accountGender(body);
    }

    static CookieMap cookieStringToMap(const std::string& text) { return CookieTexts::toMap(text); }
    static std::string cookieMapToString(const CookieMap& map) { return CookieTexts::toText(map); }
    // Both maps have the same type, so swapping `stored` and `received` compiles without a
    // warning. Keep the order.
    static std::string checkEqualCookie(const CookieMap& stored, const CookieMap& received, const std::string& key) {
        return CookieTexts::pick(stored, received, key);
    }
    // Unlike cookieStringToMap, the result depends on what is stored at the time of the call as
    // well as on the argument.
    static CookieMap checkToUpdateCookieMap(const CookieMap& received, bool fromLocalStore) {
        return CookieStore::mergedWithStored(received, fromLocalStore);
    }
    // Works on the stored cookies only: a CookieMap the caller already holds keeps its entries.
    static void removeFingerprint() { CookieStore::removeStoredFingerprint(); }

    static bool checkValidEmail(const std::string& text) { return TextChecks::isValidEmail(text); }
    static std::string convertToLowerCase(const std::string& text) { return TextChecks::lowerCase(text); }
    static std::string convertFirstToUpperCase(const std::string& text) { return TextChecks::firstUpperCase(text); }
    static std::string removeSpacesFromStr(const std::string& text) { return TextChecks::withoutSpaces(text); }
};

}  // namespace Medable

// Fuzzes every reader of what the cloud service sends back: fault documents, session lists, notes,
// account documents, the compressed events, the cookie headers and the UTC times. Where a reader
// has a writer, what it reads must survive being written and read again.
#include "cloud/MedableKivSessions.h"
#include "cloud/MedableRequest.h"
#include "cloud/MedableSessionNoteGet.h"
#include "cloud/MedableSessionUpload.h"
#include "cloud/MedableUtils.h"

#include <engine/network/HttpResponse.h>

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <memory>
#include <string>

namespace {

void check(bool holds) {
    if (!holds) std::abort();
}

std::shared_ptr<engine::HttpResponse> responseOf(const std::shared_ptr<engine::HttpRequest>& request,
                                                 const std::string& body, const std::string& headers) {
    auto response = std::make_shared<engine::HttpResponse>(request);
    response->setResponseCode(200);
    response->setSucceed(true);
    response->responseData().assign(body.begin(), body.end());
    response->responseHeader() = headers;
    return response;
}

void fuzzEvents(const std::string& text) {
    const auto events = Medable::MedableUtils::convertFromCompressedToEvents(text);
    if (events.empty()) return;
    const auto again =
        Medable::MedableUtils::convertFromCompressedToEvents(Medable::MedableUtils::convertToCompressedSessionString(events));
    check(again.size() == events.size());
    for (size_t i = 0; i < events.size(); ++i) {
        check(again[i].eventNum == events[i].eventNum && again[i].timestamp == events[i].timestamp);
    }
}

void fuzzTime(const std::string& text) {
    const int64_t seconds = Medable::MedableUtils::convertUTCStrToEpoch(text);
    if (seconds != 0) {
        check(Medable::MedableUtils::convertUTCStrToEpoch(Medable::MedableUtils::convertEpochToUTSStr(seconds)) == seconds);
    }
}

void fuzzCookies(const std::string& headers, const std::string& other) {
    using Medable::MedableUtils;
    const auto received = MedableUtils::cookieStringToMap(headers);
    const auto stored = MedableUtils::cookieStringToMap(other);
    for (const auto& [key, value] : received) {
        // Only the service's own entries are taken from a header.
        check(key.compare(0, 2, "md") == 0);
        (void)MedableUtils::checkEqualCookie(stored, received, key);
    }
    (void)MedableUtils::checkEqualCookie(stored, received, "md.sid");
    (void)MedableUtils::cookieMapToString(received);
    // No settings store is open: the stored side is empty.
    (void)MedableUtils::checkToUpdateCookieMap(received, true);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const std::string text(reinterpret_cast<const char*>(data), size);
    // A NUL splits the input into a body and the header block that came with it.
    const size_t split = text.find('\0');
    const std::string body = text.substr(0, split);
    const std::string headers = split == std::string::npos ? text : text.substr(split + 1);

    auto fault = std::make_shared<Medable::MedableRequest>("key", "");
    fault->onResponse(nullptr, responseOf(fault, body, headers));
    const auto& read = fault->getFault();
    (void)Medable::MedableUtils::getFullErrorMessageKey(read, Medable::MedableUtils::manageFault(read.code));
    (void)Medable::MedableUtils::getFaultCodeAndString(body);

    bool hasMore = false;
    (void)Medable::MedableKivSessions::readSessionList(body, &hasMore);
    const std::string api = "https://127.0.0.1/kivcloud/v2";
    auto sessions = std::make_shared<Medable::MedableKivSessions>("key", "", api);
    sessions->onResponse(nullptr, responseOf(sessions, body, headers));

    auto note = std::make_shared<Medable::MedableSessionNoteGet>("key", "", "id", api);
    note->onResponse(nullptr, responseOf(note, body, headers));

    auto upload = std::make_shared<Medable::MedableSessionUpload>("key", "", api);
    upload->onResponse(nullptr, responseOf(upload, body, headers));

    (void)Medable::MedableUtils::getAcountNamesFromResponse(body);
    (void)Medable::MedableUtils::getAccountGenderFromResponse(body);

    fuzzEvents(body);
    fuzzTime(body);
    fuzzCookies(headers, body);
    return 0;
}

/*
 * Asks for one page of sessions and turns the JSON answer into KivSession records. The constructor
 * sets the bare address, one of the two setFor methods then adds the whole query through
 * appendQuery, and readResponse later fills the list and the more-pages flag that the getters
 * return. Reading is lenient: a field that is missing or of the wrong type is left empty or at its
 * default, and the session is still listed.
 */
#include "cloud/MedableKivSessions.h"

#include "cloud/TimeTexts.h"
#include "storage/EventsText.h"

#include <engine/network/HttpResponse.h>

#include <rapidjson/stringbuffer.h>
#include <rapidjson/writer.h>

#include <climits>
#include <cmath>

namespace Medable {

namespace {

// Holds the "?" of the query, so it must come first after the address, and everything later joins
// with "&".
constexpr const char* kPaths =
    "?paths[]=c_session_start_time&paths[]=c_session_duration&paths[]=c_kiv_score&paths[]=c_num_stress_events"
    "&paths[]=c_num_relax_events&paths[]=c_num_steady_events&paths[]=c_app_name";

using Writer = rapidjson::Writer<rapidjson::StringBuffer>;

// Writes a complete object, so it can be the whole filter or one element of the "$and" array; the
// writer escapes quotes in the name.
void writeAppName(Writer& w, const std::string& appName) {
    w.StartObject();
    w.Key("c_app_name");
    w.String(appName.data(), static_cast<rapidjson::SizeType>(appName.size()));
    w.EndObject();
}

// A JSON number that fits an int, truncated toward zero; false for anything else.
bool readInt(const rapidjson::Value& object, const char* name, int* out) {
    auto it = object.FindMember(name);
    if (it == object.MemberEnd() || !it->value.IsNumber()) {
        return false;
    }
    double value = it->value.GetDouble();
    // Checked before the cast, since converting an out-of-range double to int is undefined. The
    // bounds lie one outside int because truncation follows: 2147483647.9 passes and becomes
    // 2147483647, while 2147483648 is refused.
    if (!std::isfinite(value) || value <= static_cast<double>(INT_MIN) - 1.0 ||
        value >= static_cast<double>(INT_MAX) + 1.0) {
        return false;
    }
    *out = static_cast<int>(std::trunc(value));
    return true;
}

std::string readString(const rapidjson::Value& object, const char* name) {
    auto it = object.FindMember(name);
    return it != object.MemberEnd() && it->value.IsString()
               ? std::string(it->value.GetString(), it->value.GetStringLength())
               : std::string();
}

}  // namespace

MedableKivSessions::MedableKivSessions(const std::string& key, const std::string& cookie, const std::string& apiUrl)
    : MedableRequest(key, cookie) {
    setRequestType(Type::GET);
    setUrl(apiUrl + "/c_kiv_sessions");
    // A page of an account's history is the largest reply the service gives: bounded all the same.
    setMaxResponseBytes(kListMaxResponseBytes);
}

void MedableKivSessions::appendQuery(const std::string& where, int limit, int skip) {
    static const std::string sort = "{\"c_session_start_time\":1}";
    // Adds to the current address, so it is meant to run once per request. Ascending start time
    // puts the pages in time order: limit 20 with skip 20 asks for the 21st to 40th sessions.
    // Filter and sort are JSON, whose quotes and braces need encoding in an address.
    setUrl(getUrl() + kPaths + "&limit=" + std::to_string(limit) + "&skip=" + std::to_string(skip) +
           "&where=" + UrlEncode(where, true) + "&sort=" + UrlEncode(sort, true));
}

void MedableKivSessions::setForAllSessions(const std::string& appName, int limit, int skip) {
    rapidjson::StringBuffer buffer;
    Writer w(buffer);
    writeAppName(w, appName);
    appendQuery(buffer.GetString(), limit, skip);
}

void MedableKivSessions::setForUpdatedSessions(const std::string& appName, const std::string& after, int limit,
                                               int skip) {
    rapidjson::StringBuffer buffer;
    Writer w(buffer);
    w.StartObject();
    w.Key("$and");
    w.StartArray();
    writeAppName(w, appName);
    w.StartObject();
    w.Key("c_session_start_time");
    w.StartObject();
    // Strictly later: a session that starts exactly at `after` is left out.
    w.Key("$gt");
    w.String(after.data(), static_cast<rapidjson::SizeType>(after.size()));
    w.EndObject();
    w.EndObject();
    w.EndArray();
    w.EndObject();
    appendQuery(buffer.GetString(), limit, skip);
}

std::vector<KivSession> MedableKivSessions::readSessionList(const std::string& body, bool* hasMore) {
    rapidjson::Document document;
    if (!parseReply(body.data(), body.size(), &document)) {
        *hasMore = false;
        return {};
    }
    return readSessionList(document, hasMore);
}

std::vector<KivSession> MedableKivSessions::readSessionList(const rapidjson::Document& document, bool* hasMore) {
    std::vector<KivSession> sessions;
    *hasMore = false;
    if (!document.IsObject()) {
        return sessions;
    }
    // hasMore must not be null, as it is written on every path. Only a JSON true counts, not 1 or
    // "true".
    auto more = document.FindMember("hasMore");
    *hasMore = more != document.MemberEnd() && more->value.IsTrue();
    auto data = document.FindMember("data");
    if (data == document.MemberEnd() || !data->value.IsArray()) {
        return sessions;
    }
    for (const auto& item : data->value.GetArray()) {
        if (!item.IsObject()) {
            continue;
        }
        KivSession session;
        session.id = readString(item, "_id");
        session.startTimeText = readString(item, "c_session_start_time");
        if (!session.startTimeText.empty()) {
            session.startTime = TimeTexts::epochOf(session.startTimeText);
        }
        readInt(item, "c_session_duration", &session.duration);
        if (auto score = item.FindMember("c_kiv_score"); score != item.MemberEnd() && score->value.IsNumber()) {
            session.score = score->value.GetDouble();
        }
        readInt(item, "c_num_stress_events", &session.numStressEvents);
        readInt(item, "c_num_relax_events", &session.numRelaxEvents);
        readInt(item, "c_num_steady_events", &session.numSteadyEvents);
        session.appName = readString(item, "c_app_name");
        // Events come either as one encoded text or as an array of objects; other types add no
        // events.
        if (auto events = item.FindMember("c_events_string"); events != item.MemberEnd()) {
            if (events->value.IsString() && events->value.GetStringLength() > 0) {
                session.events = EventsText::decode(events->value.GetString());
            } else if (events->value.IsArray()) {
                for (const auto& e : events->value.GetArray()) {
                    KivSession::KivEvent event;
                    // An event is kept only when both numbers can be read, so one with c_eventNum
                    // 2 but a text timestamp is dropped while its session stays.
                    if (e.IsObject() && readInt(e, "c_eventNum", &event.eventNum) &&
                        readInt(e, "c_timestamp", &event.timestamp)) {
                        session.events.push_back(event);
                    }
                }
            }
        }
        sessions.push_back(std::move(session));
    }
    return sessions;
}

void MedableKivSessions::readResponse(const engine::HttpResponse& response, const rapidjson::Document* document) {
    // Cleared first, so a failed or unreadable answer leaves an empty page and no further page to
    // fetch, not the results of an earlier answer.
    m_sessions.clear();
    m_hasMore = false;
    if (response.getResponseCode() != 200 || !document) {
        return;
    }
    m_sessions = readSessionList(*document, &m_hasMore);
}

}  // namespace Medable

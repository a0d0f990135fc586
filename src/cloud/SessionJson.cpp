/*
 * Builds the upload JSON from a session record, and converts between play data and records.
 * fromSessionData makes the record and passes it through withCloudFields, whose two texts toJson
 * later writes unchanged. addDataPoints goes the other way, from events back to play data.
 */
#include "cloud/SessionJson.h"
#include "storage/SessionRecord.h"

#include "cloud/TimeTexts.h"
#include "storage/EventsText.h"

#include <rapidjson/stringbuffer.h>
#include <rapidjson/writer.h>

namespace Medable {

std::string SessionJson::toJson(const KivSession& session) {
    rapidjson::StringBuffer buffer;
    rapidjson::Writer<rapidjson::StringBuffer> w(buffer);
    auto text = [&w](const std::string& s) { w.String(s.data(), static_cast<rapidjson::SizeType>(s.size())); };
    w.StartObject();
    w.Key("c_session_start_time");
    text(session.startTimeText);
    w.Key("c_session_duration");
    w.Int(session.duration);
    // The score must be finite: with its default flags the writer puts out no value for NaN or
    // infinity.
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
    text(EventsText::encode(session.events));
    w.EndObject();
    return std::string(buffer.GetString(), buffer.GetSize());
}

KivSession SessionJson::fromSessionData(const SessionData& data, const std::string& appName) {
    return withCloudFields(sessionRecordOf(data), appName);
}

KivSession SessionJson::withCloudFields(const KivSession& played, const std::string& appName) {
    // Works on a copy, so the caller's record stays as it was and fields such as the id carry
    // over.
    KivSession session = played;
    session.appName = appName;
    session.startTimeText = TimeTexts::utcText(played.startTime);
    return session;
}

void SessionJson::addDataPoints(const std::vector<KivSession::KivEvent>& events, SessionData& data) {
    // Points are added to those already in `data`. Events numbered 1, 7, 3 give two points, relax
    // and steady; the 7 is skipped.
    for (const auto& e : events) {
        SessionData::DataPoint point;
        point.time = e.timestamp;
        if (e.eventNum == 1) point.status = SessionData::KivStatusRelax;
        else if (e.eventNum == 2) point.status = SessionData::KivStatusStress;
        else if (e.eventNum == 3) point.status = SessionData::KivStatusSteady;
        else continue;
        data.AddDataPoint(point);
    }
}

}  // namespace Medable

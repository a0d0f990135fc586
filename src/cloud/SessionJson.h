// SessionJson: one finished session as the cloud's session JSON, and the record it is made from:
// the play's SessionData becomes the KivSession the database stores and the upload sends.
//
//   KivSession session = SessionJson::fromSessionData(data, "The Zindle");
//   request->setPostText(SessionJson::toJson(session));
#pragma once

#include "core/SessionData.h"
#include "storage/KivSession.h"

#include <string>
#include <vector>

namespace Medable {

class SessionJson {
public:
    // The members in the cloud's order, the events as their compressed text.
    static std::string toJson(const KivSession& session);
    // The session as stored and sent, recorded by `appName`; events numbered 1 relax, 2 stress,
    // 3 steady (points of any other status are left out).
    static KivSession fromSessionData(const SessionData& data, const std::string& appName);
    // A played session's record with the fields only the cloud wants: the app's name and the start
    // time as the cloud writes it.
    static KivSession withCloudFields(const KivSession& played, const std::string& appName);
    // Adds the events to the data as its data points.
    static void addDataPoints(const std::vector<KivSession::KivEvent>& events, SessionData& data);
};

}  // namespace Medable

// MedableKivSessions: one page of the account's sessions, all of them or those after a time.
//
//   auto request = std::make_shared<MedableKivSessions>(key, cookie);
//   request->setForAllSessions("The Zindle", 20, 0);
#pragma once

#include "cloud/MedableRequest.h"
#include "storage/KivSession.h"

#include <string>
#include <vector>

namespace Medable {

class MedableKivSessions : public MedableRequest {
public:
    MedableKivSessions(const std::string& key, const std::string& cookie, const std::string& apiUrl);

    void setForAllSessions(const std::string& appName, int limit, int skip);
    // Sessions that started after the UTC text `after`.
    void setForUpdatedSessions(const std::string& appName, const std::string& after, int limit, int skip);

    const std::vector<KivSession>& getSessions() const { return m_sessions; }
    bool getHasMore() const { return m_hasMore; }

    // Reads a session list document; public so that the reader can be checked on its own.
    static std::vector<KivSession> readSessionList(const std::string& body, bool* hasMore);
    static std::vector<KivSession> readSessionList(const rapidjson::Document& document, bool* hasMore);

protected:
    bool isExpectedDocument(const rapidjson::Document& document) const override { return hasDataArray(document); }
    void readResponse(const engine::HttpResponse& response, const rapidjson::Document* document) override;

private:
    void appendQuery(const std::string& where, int limit, int skip);

    std::vector<KivSession> m_sessions;
    bool m_hasMore = false;
};

}  // namespace Medable

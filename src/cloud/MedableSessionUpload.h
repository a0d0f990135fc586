// MedableSessionUpload: uploads one session as the session JSON; on success the session carries
// the id the service gave it.
#pragma once

#include "cloud/MedableRequest.h"
#include "storage/KivSession.h"

#include <string>

namespace Medable {

class MedableSessionUpload : public MedableRequest {
public:
    MedableSessionUpload(const std::string& key, const std::string& cookie, const std::string& apiUrl);

    void setSessionData(const KivSession& session);
    const KivSession& getSession() const { return m_session; }

protected:
    // The stored session with its id.
    bool isExpectedDocument(const rapidjson::Document& document) const override { return hasId(document); }
    void readResponse(const engine::HttpResponse& response, const rapidjson::Document* document) override;

private:
    KivSession m_session;
};

}  // namespace Medable

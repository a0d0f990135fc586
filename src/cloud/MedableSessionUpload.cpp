/*
 * Posts one session as JSON and keeps a copy, which receives the id from a successful reply;
 * setSessionData must run before sending, as it supplies the body.
 */
#include "cloud/MedableSessionUpload.h"

#include "cloud/SessionJson.h"

#include <engine/network/HttpResponse.h>

namespace Medable {

MedableSessionUpload::MedableSessionUpload(const std::string& key, const std::string& cookie, const std::string& apiUrl)
    : MedableRequest(key, cookie) {
    setRequestType(Type::POST);
    setUrl(apiUrl + "/c_kiv_sessions");
}

void MedableSessionUpload::setSessionData(const KivSession& session) {
    m_session = session;
    setPostText(SessionJson::toJson(session));
}

void MedableSessionUpload::readResponse(const engine::HttpResponse& response, const rapidjson::Document* document) {
    // hasId guarantees a string "_id", so the lookup below cannot miss.
    if (response.getResponseCode() != 200 || !document || !hasId(*document)) {
        return;
    }
    const auto& id = (*document)["_id"];
    m_session.id.assign(id.GetString(), id.GetStringLength());
}

}  // namespace Medable

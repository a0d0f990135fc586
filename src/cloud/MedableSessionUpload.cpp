#include "cloud/MedableSessionUpload.h"

#include "cloud/MedableManager.h"
#include "cloud/MedableUtils.h"

#include <engine/network/HttpResponse.h>

namespace Medable {

MedableSessionUpload::MedableSessionUpload(const std::string& key, const std::string& cookie)
    : MedableRequest(key, cookie) {
    setRequestType(Type::POST);
    setUrl(MedableManager::ms_medableApiUrlFull + "/c_kiv_sessions");
}

void MedableSessionUpload::setSessionData(const KivSession& session) {
    m_session = session;
    setPostText(MedableUtils::kivSessionToJson(session));
}

void MedableSessionUpload::readResponse(const engine::HttpResponse& response, const rapidjson::Document* document) {
    if (response.getResponseCode() != 200 || !document || !hasId(*document)) {
        return;
    }
    const auto& id = (*document)["_id"];
    m_session.id.assign(id.GetString(), id.GetStringLength());
}

}  // namespace Medable

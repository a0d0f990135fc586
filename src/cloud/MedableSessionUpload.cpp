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

void MedableSessionUpload::readResponse(const engine::HttpResponse& response) {
    if (response.getResponseCode() != 200) {
        return;
    }
    const auto& bytes = response.getResponseData();
    rapidjson::Document document;
    document.Parse(bytes.data(), bytes.size());
    if (document.HasParseError() || !document.IsObject()) {
        return;
    }
    auto id = document.FindMember("_id");
    if (id != document.MemberEnd() && id->value.IsString()) {
        m_session.id.assign(id->value.GetString(), id->value.GetStringLength());
    }
}

}  // namespace Medable

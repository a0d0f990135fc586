#include "cloud/MedableSessionNote.h"


namespace Medable {

MedableSessionNote::MedableSessionNote(const std::string& key, const std::string& cookie, const std::string& sessionId,
                                       const std::string& note, const std::string& apiUrl)
    : MedableRequest(key, cookie) {
    setRequestType(Type::POST);
    // The id comes from the service: encoded, so no character of it can change the path.
    setUrl(apiUrl + "/c_kiv_sessions/" + UrlEncode(sessionId, true) + "/posts/c_post");
    rapidjson::Document body(rapidjson::kObjectType);
    auto& a = body.GetAllocator();
    rapidjson::Value segment(rapidjson::kObjectType);
    segment.AddMember("name", "c_text", a);
    segment.AddMember("c_text", rapidjson::Value(note.c_str(), a), a);
    body.AddMember("body", segment, a);
    setPostData(body);
}

}  // namespace Medable

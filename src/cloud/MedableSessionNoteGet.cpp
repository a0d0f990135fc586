/*
 * Asks for a session's posts with a GET and keeps the text of one note. The constructor sets the
 * address; readResponse then walks the parsed reply down through data, body and c_text, checking
 * the type at each level before it descends.
 */
#include "cloud/MedableSessionNoteGet.h"


#include <engine/network/HttpResponse.h>

namespace Medable {

MedableSessionNoteGet::MedableSessionNoteGet(const std::string& key, const std::string& cookie,
                                             const std::string& sessionId, const std::string& apiUrl)
    : MedableRequest(key, cookie) {
    setRequestType(Type::GET);
    setUrl(apiUrl + "/c_kiv_sessions/" + UrlEncode(sessionId, true) + "/posts/");
}

void MedableSessionNoteGet::readResponse(const engine::HttpResponse& response,
                                         const rapidjson::Document* parsed) {
    // Cleared first, so a failed reply or one without notes leaves an empty text, not that of an
    // earlier reply.
    m_noteText.clear();
    if (response.getResponseCode() != 200 || !parsed || !parsed->IsObject()) {
        return;
    }
    const rapidjson::Document& document = *parsed;
    auto data = document.FindMember("data");
    if (data == document.MemberEnd() || !data->value.IsArray() || data->value.Empty() || !data->value[0].IsObject()) {
        return;
    }
    auto body = data->value[0].FindMember("body");
    if (body == data->value[0].MemberEnd() || !body->value.IsArray() || body->value.Empty() ||
        !body->value[0].IsObject()) {
        return;
    }
    auto text = body->value[0].FindMember("c_text");
    if (text != body->value[0].MemberEnd() && text->value.IsString()) {
        // Assigned with its length, so a text holding a NUL character stays whole.
        m_noteText.assign(text->value.GetString(), text->value.GetStringLength());
    }
}

}  // namespace Medable

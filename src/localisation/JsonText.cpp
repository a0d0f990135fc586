/*
 * Parses JSON text into a rapidjson document and looks up members by name without tripping over
 * values of the wrong type.
 */
#include "localisation/JsonText.h"

bool parseJsonText(const std::string& text, rapidjson::Document* document) {
    if (text.size() > kMaxJsonTextBytes) {
        document->SetNull();
        return false;
    }
    document->Parse<rapidjson::kParseIterativeFlag>(text.c_str(), text.size());
    if (document->HasParseError()) {
        document->SetNull();
        return false;
    }
    return true;
}

const rapidjson::Value* jsonMember(const rapidjson::Value& object, const char* name) {
    // FindMember asserts on a value that is not an object, so arrays, numbers and null are turned
    // away first.
    if (!object.IsObject()) return nullptr;
    const auto it = object.FindMember(name);
    return it == object.MemberEnd() ? nullptr : &it->value;
}

std::string jsonTextMember(const rapidjson::Value& object, const char* name) {
    const rapidjson::Value* value = jsonMember(object, name);
    return value && value->IsString() ? std::string(value->GetString(), value->GetStringLength()) : std::string();
}

// One line of the web-view helper's protocol, read: the game reads the helper's events ("ev"),
// the helper reads the game's commands ("op"). Header only: the helper is a program of its own.
//
//   HelperMessage event;
//   if (!readHelperMessage(line, "ev", &event)) return;   // not one JSON object: ignored
//   if (event.kind == "finished") pageDidFinish(event.tag, event.url);
#pragma once

#include <engine/base/JsonText.h>

#include <cstdint>
#include <string>

// Every member either side sends; one that is absent or of another type reads as empty, 0 or false.
struct HelperMessage {
    std::string kind;  // the event's "ev" or the command's "op"
    int tag = 0;
    bool hasId = false;  // "id", the number of a question and of its answer
    int64_t id = 0;
    std::string url, message, path, name, value, host, scheme, script;
    int x = 0, y = 0, w = 0, h = 0;
    uint64_t parent = 0;  // the game's X11 window, 0 when none
    bool allow = false, on = false, ok = false;
};

namespace helper_messages {

inline std::string text(const rapidjson::Value& object, const char* name) { return jsonTextMember(object, name); }

inline int number(const rapidjson::Value& object, const char* name) {
    const rapidjson::Value* value = jsonMember(object, name);
    return value && value->IsInt() ? value->GetInt() : 0;
}

inline bool flag(const rapidjson::Value& object, const char* name) {
    const rapidjson::Value* value = jsonMember(object, name);
    return value && value->IsBool() && value->GetBool();
}

}  // namespace helper_messages

// False when `line` is not one JSON object within the reader's limits.
inline bool readHelperMessage(const std::string& line, const char* kindKey, HelperMessage* out) {
    using namespace helper_messages;
    rapidjson::Document document;
    if (!parseJsonText(line, &document) || !document.IsObject()) return false;
    HelperMessage message;
    message.kind = text(document, kindKey);
    message.tag = number(document, "tag");
    if (const rapidjson::Value* id = jsonMember(document, "id"); id && id->IsInt64()) {
        message.hasId = true;
        message.id = id->GetInt64();
    }
    message.url = text(document, "url");
    message.message = text(document, "message");
    message.path = text(document, "path");
    message.name = text(document, "name");
    message.value = text(document, "value");
    message.host = text(document, "host");
    message.scheme = text(document, "scheme");
    message.script = text(document, "script");
    message.x = number(document, "x");
    message.y = number(document, "y");
    message.w = number(document, "w");
    message.h = number(document, "h");
    if (const rapidjson::Value* parent = jsonMember(document, "parent"); parent && parent->IsUint64()) {
        message.parent = parent->GetUint64();
    }
    message.allow = flag(document, "allow");
    message.on = flag(document, "on");
    message.ok = flag(document, "ok");
    *out = std::move(message);
    return true;
}

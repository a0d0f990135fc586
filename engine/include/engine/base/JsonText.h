// The one reader of JSON that comes from files, the network or another process. The parse never
// recurses, a text nested deeper than any file of ours is refused before it is parsed, and a text
// too long for any file of ours is not parsed at all. So whatever walks the value afterwards
// (a writer, a recursive tree builder) walks at most kMaxJsonDepth levels.
//
//   rapidjson::Document document;
//   if (!parseJsonText(text, &document) || !document.IsObject()) return;   // not ours: skip it
//
// Header only: the web-view helper, a program of its own, reads its messages with it too.
#pragma once

#include <rapidjson/document.h>

#include <cstddef>
#include <string>

// No string, catalogue, help, guide, level or country file comes near these.
constexpr size_t kMaxJsonTextBytes = 32u << 20;
constexpr int kMaxJsonDepth = 128;

// How deep the arrays and objects of `text` nest, counted outside strings; stops counting past
// `limit`. Exact for valid JSON; for anything else the parse that follows refuses it anyway.
inline int jsonNestingDepth(const char* text, size_t size, int limit = kMaxJsonDepth) {
    int depth = 0;
    int deepest = 0;
    bool inString = false;
    for (size_t i = 0; i < size; ++i) {
        const char c = text[i];
        if (inString) {
            if (c == '\\') ++i;
            else if (c == '"') inString = false;
        } else if (c == '"') {
            inString = true;
        } else if (c == '[' || c == '{') {
            if (++depth > deepest) deepest = depth;
            if (deepest > limit) return deepest;
        } else if (c == ']' || c == '}') {
            --depth;
        }
    }
    return deepest;
}

inline int jsonNestingDepth(const std::string& text, int limit = kMaxJsonDepth) {
    return jsonNestingDepth(text.data(), text.size(), limit);
}

// True when `text` is one whole JSON value within the limits; the document is then that value,
// else it is null.
inline bool parseJsonText(const char* text, size_t size, rapidjson::Document* document) {
    if (size > kMaxJsonTextBytes || jsonNestingDepth(text, size) > kMaxJsonDepth) {
        document->SetNull();
        return false;
    }
    document->Parse<rapidjson::kParseIterativeFlag>(text, size);
    if (document->HasParseError()) {
        document->SetNull();
        return false;
    }
    return true;
}

inline bool parseJsonText(const std::string& text, rapidjson::Document* document) {
    return parseJsonText(text.data(), text.size(), document);
}

// The member `name` of `object` when `object` is an object holding it; else null.
inline const rapidjson::Value* jsonMember(const rapidjson::Value& object, const char* name) {
    if (!object.IsObject()) return nullptr;
    const auto it = object.FindMember(name);
    return it == object.MemberEnd() ? nullptr : &it->value;
}

// The text of member `name`, or empty when absent or not a text.
inline std::string jsonTextMember(const rapidjson::Value& object, const char* name) {
    const rapidjson::Value* value = jsonMember(object, name);
    return value && value->IsString() ? std::string(value->GetString(), value->GetStringLength()) : std::string();
}

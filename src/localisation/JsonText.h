// Reading JSON that comes from files or the network: the parse never recurses, so however deep the
// text nests it cannot exhaust the stack, and a text too long for any file of ours is not parsed.
//
//   rapidjson::Document document;
//   if (!parseJsonText(text, &document) || !document.IsObject()) return;   // not ours: skip it
#pragma once

#include <rapidjson/document.h>

#include <cstddef>
#include <string>

// No string, catalogue, help, guide or country file comes near this.
constexpr size_t kMaxJsonTextBytes = 32u << 20;

// True when `text` is one whole JSON value; the document is then that value, else it is null.
bool parseJsonText(const std::string& text, rapidjson::Document* document);

// The member `name` of `object` when `object` is an object holding it; else null.
const rapidjson::Value* jsonMember(const rapidjson::Value& object, const char* name);
// The text of member `name`, or empty when absent or not a text.
std::string jsonTextMember(const rapidjson::Value& object, const char* name);

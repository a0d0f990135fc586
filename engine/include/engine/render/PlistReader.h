// Reads XML property lists, the text format of sprite sheets and particle descriptions.
//
//   std::string error;
//   auto root = engine::PlistReader::parse(text, &error);
//   if (!root) engine::log("bad sheet: %s", error.c_str());
//   const engine::PlistValue* frames = root->find("frames");
#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace engine {

struct PlistEntry;

// One node of a property list. Dictionaries keep their keys in file order, because sheets are
// read in that order and the first of two equal frame names wins.
struct PlistValue {
    enum class Type { String, Integer, Real, Boolean, Data, Date, Array, Dictionary };

    Type type = Type::String;
    std::string text;      // String and Date; Data holds the decoded bytes
    double number = 0.0;   // Integer and Real
    bool boolean = false;  // Boolean
    std::vector<PlistValue> array;
    std::vector<PlistEntry> dictionary;

    bool isDictionary() const { return type == Type::Dictionary; }
    bool isArray() const { return type == Type::Array; }
    bool isNumber() const { return type == Type::Integer || type == Type::Real; }

    // The member under `key` of a dictionary (the first when repeated); null otherwise.
    const PlistValue* find(std::string_view key) const;

    // Lenient readers for settings files: numbers written as strings, booleans as numbers and
    // the other way round are accepted, as hand-edited files do all of these.
    double asNumber(double fallback = 0.0) const;
    bool asBool(bool fallback = false) const;
    std::string asString() const;

    // Member shortcuts: `fallback` when the key is missing.
    double numberAt(std::string_view key, double fallback = 0.0) const;
    bool boolAt(std::string_view key, bool fallback = false) const;
    std::string stringAt(std::string_view key, const std::string& fallback = {}) const;
};

// A dictionary member.
struct PlistEntry {
    std::string key;
    PlistValue value;
};

// Parser of the XML form; never throws, never recurses deeper than a fixed nesting limit.
class PlistReader {
public:
    // The value inside <plist> (or the document's first value when there is no <plist> element);
    // nothing, with a one-line reason in `error`, when the text is not a well-formed property list.
    static std::optional<PlistValue> parse(std::string_view text, std::string* error = nullptr);

    // Reads the numbers of "{1,2}" or "{{1,2},{3,4}}" in order; false unless exactly `count`
    // numbers are found inside balanced braces.
    static bool parseNumbers(std::string_view text, float* out, int count);

    // Decodes base64 text (whitespace ignored); false on any other character.
    static bool decodeBase64(std::string_view text, std::string& out);

    static constexpr int kMaxDepth = 128;
};

}  // namespace engine

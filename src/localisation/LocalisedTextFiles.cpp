/*
 * Turns the text of three kinds of localised JSON file into plain vectors. Each reader parses the
 * text, looks up the single top-level array it knows and copies the usable entries out in file
 * order. The parsed document lives only for the length of the call, so the results hold their own
 * strings. An empty result can mean bad text, an absent array or an empty list; callers cannot
 * tell these apart.
 */
#include "localisation/LocalisedTextFiles.h"

#include <engine/base/JsonText.h>

namespace {

// The array member `name` of the document's top object, or null.
const rapidjson::Value* topLevelArray(const rapidjson::Document& document, const char* name) {
    // The result points into the document and is valid only while that document lives.
    const rapidjson::Value* list = jsonMember(document, name);
    return list && list->IsArray() ? list : nullptr;
}

}  // namespace

std::vector<std::string> readHelpParagraphs(const std::string& text) {
    std::vector<std::string> paragraphs;
    rapidjson::Document document;
    if (!parseJsonText(text, &document)) return paragraphs;
    const rapidjson::Value* list = topLevelArray(document, "strings");
    if (!list) return paragraphs;
    for (const auto& entry : list->GetArray()) {
        const rapidjson::Value* paragraph = jsonMember(entry, "string");
        // Copying by length keeps a paragraph whole even if it holds a NUL character.
        if (paragraph && paragraph->IsString()) paragraphs.emplace_back(paragraph->GetString(), paragraph->GetStringLength());
    }
    return paragraphs;
}

std::vector<GuidePage> readGuidePages(const std::string& text) {
    std::vector<GuidePage> pages;
    rapidjson::Document document;
    if (!parseJsonText(text, &document)) return pages;
    const rapidjson::Value* list = topLevelArray(document, "pages");
    if (!list) return pages;
    for (const auto& entry : list->GetArray()) {
        if (!entry.IsObject()) continue;
        pages.push_back({jsonTextMember(entry, "title"), jsonTextMember(entry, "text"), jsonTextMember(entry, "image")});
    }
    return pages;
}

std::vector<CountryEntry> readCountries(const std::string& text) {
    std::vector<CountryEntry> countries;
    rapidjson::Document document;
    if (!parseJsonText(text, &document)) return countries;
    const rapidjson::Value* list = topLevelArray(document, "countries");
    if (!list) return countries;
    for (const auto& entry : list->GetArray()) {
        if (!entry.IsObject()) continue;
        CountryEntry country;
        country.name = jsonTextMember(entry, "name");
        // A separator keeps the marker as its name and leaves both codes empty, so test the flag
        // before showing it.
        country.separator = country.name == "_SEPARATOR_";
        if (!country.separator) {
            country.code = jsonTextMember(entry, "code");
            country.userCode = jsonTextMember(entry, "userCode");
        }
        countries.push_back(std::move(country));
    }
    return countries;
}

// The readers of the localised text files the help, guide, statistics-information and sign-up
// screens show. Each takes the file's text (as LanguageManager::getFilenameForKey names it) and
// never fails: a missing, malformed or foreign file reads as nothing, entries of the wrong shape
// are skipped.
//
//   auto paragraphs = readHelpParagraphs(files.getStringFromFile(language->getFilenameForKey("APP_HELP_FILE")));
//   auto pages = readGuidePages(files.getStringFromFile(language->getFilenameForKey("APP_QUICK_START_GUIDE_FILE")));
//   auto countries = readCountries(files.getStringFromFile("medable/res/countries.json"));
#pragma once

#include <string>
#include <vector>

// Help and statistics-information files: {"strings": [{"string": "paragraph"}, ...]}, in order.
std::vector<std::string> readHelpParagraphs(const std::string& text);

struct GuidePage {
    std::string title;
    std::string text;
    std::string image;  // sprite-frame name
};
// Quick-start guide files: {"pages": [{"title": ..., "text": ..., "image": ...}, ...]}.
std::vector<GuidePage> readGuidePages(const std::string& text);

struct CountryEntry {
    std::string name;
    std::string code;      // telephone prefix
    std::string userCode;  // country code; its lower-case form + ".png" is the flag
    bool separator = false;  // the entry named "_SEPARATOR_"
};
// The countries file: {"countries": [{"name": ..., "code": ..., "userCode": ...}, ...]}.
std::vector<CountryEntry> readCountries(const std::string& text);

// Fuzzes the readers of the localised help, guide and statistics-information files and of the
// countries file: any text reads as some entries or none, never a crash, and every entry read
// is one the file holds whole.
#include "localisation/LocalisedTextFiles.h"

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const std::string text(reinterpret_cast<const char*>(data), size);
    for (const auto& paragraph : readHelpParagraphs(text)) {
        if (paragraph.size() > size) std::abort();
    }
    for (const auto& page : readGuidePages(text)) {
        if (page.title.size() + page.text.size() + page.image.size() > size) std::abort();
    }
    for (const auto& country : readCountries(text)) {
        if (country.separator && (!country.code.empty() || !country.userCode.empty())) std::abort();
    }
    return 0;
}

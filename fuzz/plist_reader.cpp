// Feeds arbitrary bytes to the property-list reader and to the brace-number reader that sheets
// use for their rectangles; any crash, hang or sanitizer report is a fault.
#include <engine/render/PlistReader.h>

#include <cstddef>
#include <cstdint>
#include <string_view>

namespace {

// Walks the whole tree so every value the parser built is touched.
size_t visit(const engine::PlistValue& value) {
    size_t count = 1 + value.text.size();
    for (const auto& item : value.array) count += visit(item);
    for (const auto& [key, item] : value.dictionary) count += key.size() + visit(item);
    (void)value.asNumber();
    (void)value.asBool();
    return count;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    std::string_view text(reinterpret_cast<const char*>(data), size);
    std::string error;
    if (auto root = engine::PlistReader::parse(text, &error)) visit(*root);
    float numbers[4];
    engine::PlistReader::parseNumbers(text, numbers, 4);
    engine::PlistReader::parseNumbers(text, numbers, 2);
    return 0;
}

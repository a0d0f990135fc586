// The fonts opened so far, by file, size and weight, shared by every label that uses them.
//
//   auto font = engine::FontCache::getInstance().get("fonts/ma_arial.ttf", 30, /*bold=*/true);
#pragma once

#include <engine/render/Font.h>

#include <map>
#include <memory>
#include <string>
#include <tuple>

namespace engine {

// A font file is found through the search paths; one that cannot be found or read falls back to
// the engine's default face (DejaVu Sans from the system's fonts), so text is never lost. A
// character a face lacks (another script, an emoji) is drawn from an installed face that has it,
// which fontconfig chooses.
// Main thread only.
class FontCache {
public:
    static FontCache& getInstance();

    // Never null while any default face exists on the machine; sizes are in points.
    std::shared_ptr<Font> get(const std::string& fontFile, float size, bool bold = false);
    // The default face's file; "" when the machine has none.
    static std::string defaultFontPath();
    // Forgets the fonts opened and the names already reported missing.
    void clear() {
        m_fonts.clear();
        m_pages.reset();
        m_reportedMissing.clear();
        m_facesWith.clear();
    }
    // Output pixels per point where text is drawn (the director sets it from the window each
    // frame): above 1, fonts draw their glyphs from a face that many times finer. Kept in quarter
    // steps from 1 to 4.
    void setPixelScale(float scale);
    float getPixelScale() const { return m_pixelScale; }

private:
    FontCache() = default;
    std::shared_ptr<Font> open(const std::string& path, int quarterPoints, bool bold);
    // A face of the machine's (through fontconfig) that has `codepoint`, at that size and style.
    std::shared_ptr<Font> fallbackFor(uint32_t codepoint, int quarterPoints, bool bold);

    std::map<std::tuple<std::string, int, bool, float>, std::shared_ptr<Font>> m_fonts;
    std::shared_ptr<Font::Pages> m_pages;  // the glyph pages every font draws into
    float m_pixelScale = 1;
    std::map<std::string, bool> m_reportedMissing;
    std::map<uint32_t, std::string> m_facesWith;  // the file each code point asked for falls back to; "" for none
};

}  // namespace engine

// A TrueType face at one size and style, with every glyph it has drawn kept in texture pages.
//
//   std::shared_ptr<engine::Font> font = engine::FontCache::getInstance().get("arial.ttf", 24);
//   float line = font->getLineHeight();
//   const engine::Font::Glyph& g = font->getGlyph(U'é');
#pragma once

#include <engine/base/Ref.h>
#include <engine/render/Texture.h>

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <unordered_map>
#include <vector>

typedef struct _TTF_Font TTF_Font;

namespace engine {

// Glyphs are white on transparent, so a vertex colour tints them. Metrics are in points: the face
// is opened so that one pixel of its bitmaps is one point at the requested size. On an output with
// more pixels than points (a HiDPI window, a window larger than the design) the bitmaps come from
// a second face opened at that many pixels a point, so text stays sharp, while advances, kerning
// and line metrics still come from the face at one pixel a point: the layout does not change with
// the window. Main thread only.
class Font {
public:
    struct Glyph {
        Texture* page = nullptr;  // null for glyphs without ink (spaces)
        float u0 = 0, v0 = 0, u1 = 0, v1 = 0;
        // The bitmap's left edge relative to the pen, and its size; its top is the face's top, or
        // `top` points below it (a bitmap from the finer face, whose top may fall a little apart).
        float left = 0;
        float top = 0;
        float width = 0;
        float height = 0;
        float advance = 0;
    };

    // Pages of glyphs packed in shelves, which fonts of every size and style can share: a page
    // then holds the glyphs of many fonts rather than a few of one.
    struct Pages {
        std::vector<RefPtr<Texture>> pages;
        // Shelf packing in the last page.
        int shelfX = 0;
        int shelfY = 0;
        int shelfHeight = 0;
    };

    // Takes ownership of `face` and of `bitmapFace`: the same face at `pixelScale` pixels a point,
    // or null to draw from `face`. Glyphs go into `pages`, or into pages of the font's own.
    Font(TTF_Font* face, std::string path, float size, bool bold, TTF_Font* bitmapFace = nullptr,
         float pixelScale = 1, std::shared_ptr<Pages> pages = nullptr);
    ~Font();
    Font(const Font&) = delete;
    Font& operator=(const Font&) = delete;

    const std::string& getPath() const { return m_path; }
    float getSize() const { return m_size; }
    bool isBold() const { return m_bold; }
    // Bitmap pixels per point.
    float getPixelScale() const { return m_pixelScale; }
    // The face's own line skip and its height above the baseline.
    float getLineHeight() const { return m_lineHeight; }
    float getAscent() const { return m_ascent; }

    // Renders the glyph into a page on first use.
    const Glyph& getGlyph(uint32_t codepoint);
    float getKerning(uint32_t previous, uint32_t codepoint) const;
    // Finds a face at this font's size and style that has a code point this face lacks, or null.
    using FallbackFinder = std::function<std::shared_ptr<Font>(uint32_t codepoint)>;
    // Glyphs this face lacks are then drawn from the face the finder gives, on this face's
    // baseline; without one they are the face's missing-glyph box.
    void setFallback(FallbackFinder finder) { m_fallback = std::move(finder); }
    // Pages this font's glyphs are in so far.
    size_t getPageCount() const { return m_usedPages.size(); }

private:
    Glyph renderGlyph(uint32_t codepoint);
    bool fallBack(uint32_t codepoint, Glyph& glyph);

    TTF_Font* m_face;
    TTF_Font* m_bitmapFace;
    float m_pixelScale;
    std::string m_path;
    float m_size;
    bool m_bold;
    float m_lineHeight = 0;
    float m_ascent = 0;
    std::unordered_map<uint32_t, Glyph> m_glyphs;
    std::shared_ptr<Pages> m_pages;
    std::vector<Texture*> m_usedPages;
    FallbackFinder m_fallback;
    std::vector<std::shared_ptr<Font>> m_fallbacks;  // kept open: their glyphs are in this font's map
};

}  // namespace engine

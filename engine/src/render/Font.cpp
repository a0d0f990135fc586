#include <engine/render/Font.h>

#include <SDL.h>
#include <SDL_ttf.h>

#include <algorithm>

namespace engine {

namespace {

constexpr int kPageSize = 512;
constexpr int kPadding = 1;

// Code points that select or join rather than draw (variation selectors, joiners, direction
// marks): no face draws them, so they take no room rather than a box or a fallback's blank.
bool isInvisibleFormat(uint32_t c) {
    return (c >= 0x200B && c <= 0x200F) || (c >= 0x202A && c <= 0x202E) || (c >= 0x2060 && c <= 0x206F) ||
           (c >= 0xFE00 && c <= 0xFE0F) || c == 0xFEFF || (c >= 0xE0000 && c <= 0xE0FFF);
}

}  // namespace

Font::Font(TTF_Font* face, std::string path, float size, bool bold, TTF_Font* bitmapFace, float pixelScale,
           std::shared_ptr<Pages> pages)
    : m_face(face), m_bitmapFace(bitmapFace), m_pixelScale(bitmapFace ? pixelScale : 1), m_path(std::move(path)),
      m_size(size), m_bold(bold), m_pages(pages ? std::move(pages) : std::make_shared<Pages>()) {
    for (TTF_Font* f : {m_face, m_bitmapFace}) {
        if (!f) continue;
        if (bold) TTF_SetFontStyle(f, TTF_STYLE_BOLD);
        TTF_SetFontHinting(f, TTF_HINTING_LIGHT);
    }
    m_lineHeight = static_cast<float>(TTF_FontLineSkip(m_face));
    m_ascent = static_cast<float>(TTF_FontAscent(m_face));
}

Font::~Font() {
    TTF_CloseFont(m_face);
    if (m_bitmapFace) TTF_CloseFont(m_bitmapFace);
}

float Font::getKerning(uint32_t previous, uint32_t codepoint) const {
    // With no previous character (0) there is no pair to kern.
    if (!previous) return 0;
    return static_cast<float>(TTF_GetFontKerningSizeGlyphs32(m_face, previous, codepoint));
}

const Font::Glyph& Font::getGlyph(uint32_t codepoint) {
    auto found = m_glyphs.find(codepoint);
    if (found != m_glyphs.end()) return found->second;
    if (codepoint >= '0' && codepoint <= '9') {
        // Figures change in place (counters, clocks, progress): the first one brings all ten, so
        // a changing figure never meets a glyph it has to draw.
        for (uint32_t digit = '0'; digit <= '9'; ++digit)
            if (!m_glyphs.count(digit)) m_glyphs.emplace(digit, renderGlyph(digit));
        return m_glyphs.find(codepoint)->second;
    }
    // A glyph that failed to render is stored as well, so it is not tried again.
    return m_glyphs.emplace(codepoint, renderGlyph(codepoint)).first->second;
}

bool Font::fallBack(uint32_t codepoint, Glyph& glyph) {
    std::shared_ptr<Font> other = m_fallback(codepoint);
    if (!other || other.get() == this) return false;
    glyph = other->getGlyph(codepoint);
    // Its top is from the other face's top: put the two baselines on one line.
    glyph.top += m_ascent - other->getAscent();
    if (glyph.page && std::find(m_usedPages.begin(), m_usedPages.end(), glyph.page) == m_usedPages.end())
        m_usedPages.push_back(glyph.page);
    if (std::find(m_fallbacks.begin(), m_fallbacks.end(), other) == m_fallbacks.end())
        m_fallbacks.push_back(std::move(other));
    return true;
}

Font::Glyph Font::renderGlyph(uint32_t codepoint) {
    Glyph glyph;
    if (isInvisibleFormat(codepoint)) return glyph;
    if (m_fallback && codepoint >= 0x20 && !TTF_GlyphIsProvided32(m_face, codepoint) && fallBack(codepoint, glyph))
        return glyph;
    int minX = 0, maxX = 0, minY = 0, maxY = 0, advance = 0;
    if (TTF_GlyphMetrics32(m_face, codepoint, &minX, &maxX, &minY, &maxY, &advance) != 0) return glyph;
    glyph.advance = static_cast<float>(advance);
    if (maxX <= minX || maxY <= minY) return glyph;  // no ink
    TTF_Font* ink = m_face;
    if (m_bitmapFace && TTF_GlyphMetrics32(m_bitmapFace, codepoint, &minX, &maxX, &minY, &maxY, &advance) == 0)
        ink = m_bitmapFace;

    SDL_Surface* rendered = TTF_RenderGlyph32_Blended(ink, codepoint, SDL_Color{255, 255, 255, 255});
    if (!rendered) return glyph;
    SDL_Surface* bitmap = SDL_ConvertSurfaceFormat(rendered, SDL_PIXELFORMAT_RGBA32, 0);
    SDL_FreeSurface(rendered);
    if (!bitmap) return glyph;

    const int w = bitmap->w + kPadding;
    const int h = bitmap->h + kPadding;
    Pages& shelves = *m_pages;
    std::vector<RefPtr<Texture>>& pages = shelves.pages;
    int& shelfX = shelves.shelfX;
    int& shelfY = shelves.shelfY;
    int& shelfHeight = shelves.shelfHeight;
    if (pages.empty() || shelfX + w > pages.back()->getPixelsWide()) {
        shelfX = 0;
        shelfY += shelfHeight;
        shelfHeight = 0;
    }
    if (pages.empty() || shelfY + h > pages.back()->getPixelsHigh()) {
        // A glyph bigger than a page gets a page of its own size.
        Texture* page = Texture::createFromRGBA(std::max(kPageSize, w), std::max(kPageSize, h), nullptr);
        if (!page) {
            SDL_FreeSurface(bitmap);
            return glyph;
        }
        pages.emplace_back(page);
        shelfX = shelfY = shelfHeight = 0;
    }
    Texture* page = pages.back().get();
    SDL_Surface* pixels = page->getPixels();
    if (!pixels) {
        SDL_FreeSurface(bitmap);
        return glyph;
    }
    if (std::find(m_usedPages.begin(), m_usedPages.end(), page) == m_usedPages.end()) m_usedPages.push_back(page);
    SDL_SetSurfaceBlendMode(bitmap, SDL_BLENDMODE_NONE);
    SDL_Rect at{shelfX, shelfY, bitmap->w, bitmap->h};
    SDL_BlitSurface(bitmap, nullptr, pixels, &at);
    page->markDirty();

    const float pw = static_cast<float>(page->getPixelsWide());
    const float ph = static_cast<float>(page->getPixelsHigh());
    glyph.page = page;
    glyph.u0 = shelfX / pw;
    glyph.v0 = shelfY / ph;
    glyph.u1 = (shelfX + bitmap->w) / pw;
    glyph.v1 = (shelfY + bitmap->h) / ph;
    // The bitmap starts at the pen unless the glyph reaches left of it.
    const float scale = ink == m_face ? 1 : m_pixelScale;
    glyph.left = static_cast<float>(std::min(0, minX)) / scale;
    glyph.width = static_cast<float>(bitmap->w) / scale;
    glyph.height = static_cast<float>(bitmap->h) / scale;
    // The finer face's baseline on this face's.
    if (ink != m_face) glyph.top = m_ascent - static_cast<float>(TTF_FontAscent(ink)) / scale;

    shelfX += w;
    shelfHeight = std::max(shelfHeight, h);
    SDL_FreeSurface(bitmap);
    return glyph;
}

}  // namespace engine

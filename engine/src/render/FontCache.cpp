#include <engine/render/FontCache.h>

#include <engine/base/FileUtils.h>
#include <engine/base/Log.h>

#include <SDL_ttf.h>
#include <fontconfig/fontconfig.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <unistd.h>

namespace engine {

namespace {

// Faces are opened at 18 dpi, where one pixel is a quarter point: a size in points times four
// is then the point size to ask for, and the bitmaps come out one pixel per design point.
constexpr unsigned kQuarterPointDpi = 18;

bool ensureTtf() {
    // Evaluated once, so a failed start is not retried, though it is logged at each call.
    static bool ready = TTF_WasInit() || TTF_Init() == 0;
    if (!ready) log("fonts: cannot start the font rasteriser: %s", TTF_GetError());
    return ready;
}

}  // namespace

FontCache& FontCache::getInstance() {
    static FontCache cache;
    return cache;
}

std::string FontCache::defaultFontPath() {
    static const char* const kCandidates[] = {
        "/usr/share/fonts/truetype/dejavu/DejaVuSans.ttf",
        "/usr/share/fonts/TTF/DejaVuSans.ttf",
        "/usr/share/fonts/dejavu/DejaVuSans.ttf",
        "/usr/share/fonts/truetype/liberation/LiberationSans-Regular.ttf",
        "/usr/share/fonts/truetype/freefont/FreeSans.ttf",
    };
    for (const char* path : kCandidates)
        if (access(path, R_OK) == 0) return path;
    return "";
}

void FontCache::setPixelScale(float scale) {
    // Steps of a quarter limit how many versions of a font get opened: 1.3 becomes 1.25, and 0.5
    // is raised to 1.
    m_pixelScale = std::clamp(std::round(scale * 4) / 4, 1.0f, 4.0f);
}

namespace {

// A face read from a file opened close-on-exec: the font stays open for as long as it is used,
// and no program the game starts inherits it.
TTF_Font* openFace(const std::string& path, int points) {
    std::FILE* file = std::fopen(path.c_str(), "rbe");
    if (!file) return nullptr;
    SDL_RWops* stream = SDL_RWFromFP(file, SDL_TRUE);
    if (!stream) {
        std::fclose(file);
        return nullptr;
    }
    return TTF_OpenFontDPIRW(stream, 1, points, kQuarterPointDpi, kQuarterPointDpi);
}

}  // namespace

std::shared_ptr<Font> FontCache::open(const std::string& path, int quarterPoints, bool bold) {
    auto key = std::make_tuple(path, quarterPoints, bold, m_pixelScale);
    auto found = m_fonts.find(key);
    if (found != m_fonts.end()) return found->second;
    TTF_Font* face = openFace(path, quarterPoints);
    if (!face) return nullptr;
    TTF_Font* bitmapFace = nullptr;
    if (m_pixelScale > 1) {
        const int finer = static_cast<int>(std::lround(quarterPoints * m_pixelScale));
        bitmapFace = openFace(path, finer);
    }
    // Every font's glyphs share pages, so a few sizes of a few faces fill a page or two, not one each.
    if (!m_pages) m_pages = std::make_shared<Font::Pages>();
    auto font = std::make_shared<Font>(face, path, quarterPoints / 4.0f, bold, bitmapFace, m_pixelScale, m_pages);
    font->setFallback([this, quarterPoints, bold](uint32_t codepoint) {
        return fallbackFor(codepoint, quarterPoints, bold);
    });
    m_fonts.emplace(key, font);
    return font;
}

namespace {

// The best installed scalable face that has `codepoint`, by fontconfig's order for a sans face;
// colour faces are passed over, since glyphs are drawn white and tinted by the text's colour.
std::string faceWith(uint32_t codepoint) {
    static const bool ready = FcInit() == FcTrue;
    if (!ready) return "";
    FcPattern* pattern = FcPatternCreate();
    FcCharSet* wanted = FcCharSetCreate();
    FcCharSetAddChar(wanted, codepoint);
    FcPatternAddCharSet(pattern, FC_CHARSET, wanted);
    FcPatternAddString(pattern, FC_FAMILY, reinterpret_cast<const FcChar8*>("sans-serif"));
    FcPatternAddBool(pattern, FC_SCALABLE, FcTrue);
    FcConfigSubstitute(nullptr, pattern, FcMatchPattern);
    FcDefaultSubstitute(pattern);
    FcResult result = FcResultNoMatch;
    FcFontSet* sorted = FcFontSort(nullptr, pattern, FcFalse, nullptr, &result);
    std::string found;
    for (int i = 0; sorted && i < sorted->nfont && found.empty(); ++i) {
        FcPattern* face = sorted->fonts[i];
        FcCharSet* has = nullptr;
        if (FcPatternGetCharSet(face, FC_CHARSET, 0, &has) != FcResultMatch || !FcCharSetHasChar(has, codepoint))
            continue;
        FcBool color = FcFalse, scalable = FcTrue;
        FcPatternGetBool(face, FC_COLOR, 0, &color);
        FcPatternGetBool(face, FC_SCALABLE, 0, &scalable);
        int index = 0;
        FcPatternGetInteger(face, FC_INDEX, 0, &index);
        FcChar8* file = nullptr;
        // Faces open at index 0 of their file, which is the first face of a collection.
        if (color || !scalable || index != 0 || FcPatternGetString(face, FC_FILE, 0, &file) != FcResultMatch)
            continue;
        found = reinterpret_cast<const char*>(file);
    }
    if (sorted) FcFontSetDestroy(sorted);
    FcCharSetDestroy(wanted);
    FcPatternDestroy(pattern);
    return found;
}

}  // namespace

std::shared_ptr<Font> FontCache::fallbackFor(uint32_t codepoint, int quarterPoints, bool bold) {
    auto known = m_facesWith.find(codepoint);
    if (known == m_facesWith.end()) {
        known = m_facesWith.emplace(codepoint, faceWith(codepoint)).first;
        if (known->second.empty()) log("fonts: no installed face has U+%04X", static_cast<unsigned>(codepoint));
    }
    return known->second.empty() ? nullptr : open(known->second, quarterPoints, bold);
}

std::shared_ptr<Font> FontCache::get(const std::string& fontFile, float size, bool bold) {
    if (!ensureTtf()) return nullptr;
    // At least one quarter point, so a size of zero or below still asks for a valid face.
    const int quarterPoints = std::max(1, static_cast<int>(std::lround(size * 4)));
    std::string path = fontFile.empty() ? "" : FileUtils::getInstance().fullPathForFilename(fontFile);
    std::shared_ptr<Font> font = path.empty() ? nullptr : open(path, quarterPoints, bold);
    if (font) return font;

    // Reported once per file name, however often the same font is asked for.
    if (!m_reportedMissing[fontFile]) {
        m_reportedMissing[fontFile] = true;
        log("fonts: \"%s\" %s; using the default font", fontFile.c_str(),
            path.empty() ? "not found" : "cannot be read");
    }
    const std::string fallback = defaultFontPath();
    font = fallback.empty() ? nullptr : open(fallback, quarterPoints, bold);
    if (!font) log("fonts: no default font on this machine; text cannot be drawn");
    return font;
}

}  // namespace engine

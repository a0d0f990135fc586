/*
 * Turns property-list sprite sheets into named frames and keeps them for lookup by name. Loading
 * resolves the sheet to a key, parses its text, finds its texture and stores the valid frames,
 * while a second map remembers which names each sheet brought in and a third holds its texture.
 * Those maps change together, so removing a sheet drops its frames, its texture hold and its name
 * list in one go. Periodic calls can also free the pixels of idle sheets while their frames stay
 * registered.
 */
#include <engine/render/SpriteFrameCache.h>

#include <chrono>

#include <engine/base/FileUtils.h>
#include <engine/base/Log.h>
#include <engine/render/PlistReader.h>
#include <engine/render/TextureCache.h>

#include <engine/base/Screen.h>

#include <cmath>

namespace engine {

namespace {

// Keeps the trailing slash so a file name can be appended directly; a path without one gives an
// empty string.
std::string directoryOf(const std::string& path) {
    size_t slash = path.find_last_of('/');
    return slash == std::string::npos ? "" : path.substr(0, slash + 1);
}

// A dot counts as an extension only after the last slash: "ui/hero.plist" gives "ui/hero.png", but
// "ui.v2/hero" gives "ui.v2/hero.png".
std::string withPngExtension(const std::string& plist) {
    size_t dot = plist.find_last_of('.');
    size_t slash = plist.find_last_of('/');
    if (dot == std::string::npos || (slash != std::string::npos && dot < slash)) return plist + ".png";
    return plist.substr(0, dot) + ".png";
}

// Looks a value up under either of two spellings of its key; the first wins when both are present.
const PlistValue* member(const PlistValue& dict, const char* name, const char* otherName) {
    const PlistValue* value = dict.find(name);
    return value ? value : dict.find(otherName);
}

bool readNumbers(const PlistValue* value, float* out, int count) {
    if (!value || value->type != PlistValue::Type::String) return false;
    if (!PlistReader::parseNumbers(value->text, out, count)) return false;
    // Offsets get no range check later, so an infinity or NaN in one has to be stopped here.
    for (int i = 0; i < count; ++i)
        if (!std::isfinite(out[i])) return false;
    return true;
}

// One frame entry; false when it does not describe a rectangle inside the texture.
bool readFrame(const PlistValue& entry, const Texture& texture, Rect& rect, bool& rotated,
               Vec2& offset, Size& original) {
    if (!entry.isDictionary()) return false;
    float r[4];
    if (!readNumbers(member(entry, "frame", "textureRect"), r, 4)) return false;
    rect = Rect(r[0], r[1], r[2], r[3]);
    const PlistValue* rot = member(entry, "rotated", "textureRotated");
    rotated = rot && rot->asBool();
    float o[2] = {0, 0};
    const PlistValue* off = member(entry, "offset", "spriteOffset");
    // A missing offset means zero, but one that is present and malformed rejects the whole frame.
    // The source size below follows the same rule, falling back to the frame's own width and
    // height.
    if (off && !readNumbers(off, o, 2)) return false;
    offset = Vec2(o[0], o[1]);
    float s[2] = {r[2], r[3]};
    const PlistValue* source = member(entry, "sourceSize", "spriteSourceSize");
    if (source && !readNumbers(source, s, 2)) return false;
    original = Size(s[0], s[1]);

    // The rectangle keeps its upright size, while a rotated frame lies in the texture with its
    // sides swapped. A rotated 30 by 50 frame at x 100 covers 50 columns, so the texture must be
    // at least 150 wide.
    const float storedW = rotated ? rect.size.height : rect.size.width;
    const float storedH = rotated ? rect.size.width : rect.size.height;
    return rect.origin.x >= 0 && rect.origin.y >= 0 && rect.size.width > 0 && rect.size.height > 0 &&
           rect.origin.x + storedW <= texture.getPixelsWide() &&
           rect.origin.y + storedH <= texture.getPixelsHigh() && original.width >= 0 &&
           original.height >= 0;
}

}  // namespace

SpriteFrameCache& SpriteFrameCache::getInstance() {
    static SpriteFrameCache cache;
    return cache;
}

std::string SpriteFrameCache::sheetKey(const std::string& plist) const {
    std::string full = FileUtils::getInstance().fullPathForFilename(plist);
    // An unresolved name serves as its own key.
    return full.empty() ? plist : full;
}

bool SpriteFrameCache::isSheetLoaded(const std::string& plist) const {
    return m_sheets.count(sheetKey(plist)) != 0;
}

int SpriteFrameCache::addSpriteFramesWithFile(const std::string& plist) {
    return addSpriteFramesWithFile(plist, "");
}

int SpriteFrameCache::addSpriteFramesWithFile(const std::string& plist, const std::string& texturePath) {
    const std::string key = sheetKey(plist);
    if (m_sheets.count(key)) return 0;
    auto& files = FileUtils::getInstance();
    if (!files.isFileExist(key)) {
        log("sprite sheet \"%s\" not found", plist.c_str());
        return 0;
    }
    return addSpriteFramesWithText(files.getStringFromFile(key), key, texturePath);
}

int SpriteFrameCache::addSpriteFramesWithText(const std::string& text, const std::string& key,
                                              const std::string& texturePath) {
    // Checked here as well because callers can pass text directly with a key of their own. Zero is
    // also the result of a failed load, so it does not tell the two apart.
    if (m_sheets.count(key)) return 0;
    std::string error;
    auto root = PlistReader::parse(text, &error);
    if (!root) {
        log("sprite sheet \"%s\" is not a property list: %s", key.c_str(), error.c_str());
        return 0;
    }
    const PlistValue* frames = root->find("frames");
    if (!frames || !frames->isDictionary()) {
        log("sprite sheet \"%s\" has no \"frames\" dictionary", key.c_str());
        return 0;
    }

    std::string imagePath = texturePath;
    if (imagePath.empty()) {
        const PlistValue* meta = root->find("metadata");
        std::string named = meta ? meta->stringAt("textureFileName") : "";
        // A relative texture name is taken from the sheet's directory: "hero.png" named in
        // "ui/a.plist" becomes "ui/hero.png".
        imagePath = named.empty() ? withPngExtension(key)
                    : FileUtils::isAbsolutePath(named) ? named
                                                       : directoryOf(key) + named;
    }
    // Decoded on a worker from the moment a scene first asks for one of its frames; the first draw
    // of a frame waits for it.
    Texture* texture = TextureCache::getInstance().addImageWhenNeeded(imagePath);
    if (!texture) {
        log("sprite sheet \"%s\": its texture \"%s\" cannot be loaded", key.c_str(), imagePath.c_str());
        return 0;
    }

    const float scale = Screen::getContentScaleFactor();
    // The sheet is registered only once its texture is there, so a load that failed earlier can be
    // tried again.
    std::vector<std::string>& owned = m_sheets[key];
    m_sheetTextures[key].texture = texture;
    int bad = 0;
    std::string firstBad;
    for (const auto& [name, entry] : frames->dictionary) {
        Rect rect;
        bool rotated = false;
        Vec2 offset;
        Size original;
        if (!readFrame(entry, *texture, rect, rotated, offset, original)) {
            if (bad++ == 0) firstBad = name;
            continue;
        }
        // The first frame to take a name keeps it. A later duplicate is neither stored nor listed
        // as this sheet's, so it is left out of the returned count.
        if (m_frames.count(name)) continue;
        m_frames[name] = {SpriteFrame::create(texture, rect, rotated, offset, original, scale), key};
        owned.push_back(name);
    }
    if (bad)
        log("sprite sheet \"%s\": %d malformed frame(s) skipped, the first \"%s\"", key.c_str(), bad,
            firstBad.c_str());
    return static_cast<int>(owned.size());
}

void SpriteFrameCache::addSpriteFrame(SpriteFrame* frame, const std::string& name) {
    if (!frame || m_frames.count(name)) return;
    m_frames[name] = {frame, ""};
}

// The pointer is raw and the cache keeps its own reference, so a caller that needs the frame after
// its removal must hold it.
SpriteFrame* SpriteFrameCache::getSpriteFrameByName(const std::string& name) const {
    auto found = m_frames.find(name);
    if (found == m_frames.end()) return nullptr;
    found->second.frame->getTexture()->prepare();
    return found->second.frame.get();
}

// Meant to be called repeatedly: with a positive idle time, the first call that finds a sheet
// unused only starts its clock, and a later one releases the pixels.
int SpriteFrameCache::releaseUnusedSheets(double idleSeconds) {
    const auto now = std::chrono::steady_clock::now();
    // What holds each sheet texture from here: frames (with their upright copies), the texture
    // cache and this list.
    std::map<Texture*, unsigned> holds;
    for (const auto& [name, entry] : m_frames) holds[entry.frame->getTexture()] += entry.frame->getTextureHolds();
    int released = 0;
    for (auto& [key, sheet] : m_sheetTextures) {
        Texture* texture = sheet.texture.get();
        // The path may now map to another texture or to none, so the texture cache's hold counts
        // only when it is this very texture.
        const bool cached = TextureCache::getInstance().getTextureForKey(texture->getPath()) == texture;
        // Any reference beyond the known ones means outside use. With 5 holds from frames, one
        // from this list and one from the texture cache, a count of 7 is unused and 8 is held.
        bool held = texture->getReferenceCount() > holds[texture] + 1 + (cached ? 1 : 0);
        auto names = m_sheets.find(key);
        // Someone may hold a frame and not its texture, which the count above cannot show, so the
        // sheet's frames are checked too.
        if (!held && names != m_sheets.end()) {
            for (const std::string& name : names->second) {
                auto found = m_frames.find(name);
                if (found != m_frames.end() && found->second.frame->isHeldBeyond(1)) {
                    held = true;
                    break;
                }
            }
        }
        if (held) {
            // Use in between resets the wait, so the idle time has to be unbroken.
            sheet.unused = false;
            continue;
        }
        // Unused from the first call that finds it so, and released once that has lasted.
        if (!sheet.unused) sheet.unused = true, sheet.unusedSince = now;
        if (std::chrono::duration<double>(now - sheet.unusedSince).count() >= idleSeconds && texture->releasePixels())
            ++released;
    }
    return released;
}

void SpriteFrameCache::removeSpriteFramesFromFile(const std::string& plist) {
    auto sheet = m_sheets.find(sheetKey(plist));
    // Sheets added as text may have a key that is no resolved path, so the name is also tried as
    // given.
    if (sheet == m_sheets.end()) sheet = m_sheets.find(plist);
    if (sheet == m_sheets.end()) return;
    for (const std::string& name : sheet->second) {
        auto found = m_frames.find(name);
        // A name may have been removed and then taken by another sheet or a hand-added frame;
        // comparing the owner leaves that one alone.
        if (found != m_frames.end() && found->second.sheet == sheet->first) m_frames.erase(found);
    }
    // Must come before the next erase, which destroys the key that the iterator refers to.
    m_sheetTextures.erase(sheet->first);
    m_sheets.erase(sheet);
}

// The name stays in its sheet's list, so code walking those lists has to allow for names without a
// frame.
void SpriteFrameCache::removeSpriteFrameByName(const std::string& name) { m_frames.erase(name); }

void SpriteFrameCache::removeAllSpriteFrames() {
    m_frames.clear();
    m_sheets.clear();
    m_sheetTextures.clear();
}

}  // namespace engine

// The sprite frames of every loaded sheet, by frame name.
//
//   auto& frames = engine::SpriteFrameCache::getInstance();
//   frames.addSpriteFramesWithFile("zindle_0_0.plist");              // texture named by the sheet
//   frames.addSpriteFramesWithFile(pack + "S.plist", pack + "S.png"); // or given explicitly
//   engine::SpriteFrame* frame = frames.getSpriteFrameByName("white.png");
//   frames.removeSpriteFramesFromFile(pack + "S.plist");
#pragma once

#include <engine/base/Ref.h>
#include <engine/render/SpriteFrame.h>

#include <chrono>
#include <map>
#include <string>
#include <vector>

namespace engine {

// Sheets are XML property lists: a "frames" dictionary of frame name to a dictionary with
// "frame" ("{{x,y},{w,h}}" in texture pixels, top-left origin), "offset" ("{x,y}", y up),
// "rotated" (stored turned 90° clockwise) and "sourceSize" ("{w,h}"); the "textureRect",
// "spriteOffset", "textureRotated" and "spriteSourceSize" spellings are read as well. "metadata"
// names the texture in "textureFileName", relative to the sheet. A frame belongs to the sheet that
// added it first; removing a sheet removes only the frames it still owns. Main thread only.
class SpriteFrameCache {
public:
    static SpriteFrameCache& getInstance();

    // Loads the sheet once (a second call is harmless); frame sizes use the content scale factor
    // of this moment. A missing or malformed sheet or texture adds nothing and logs why.
    // Returns the number of frames this call added.
    int addSpriteFramesWithFile(const std::string& plist);
    int addSpriteFramesWithFile(const std::string& plist, const std::string& texturePath);
    // Parses sheet text directly; `sheetKey` names it for ownership and removal.
    int addSpriteFramesWithText(const std::string& text, const std::string& sheetKey,
                                const std::string& texturePath);
    // Adds one frame under `name` unless a frame of that name exists already.
    void addSpriteFrame(SpriteFrame* frame, const std::string& name);

    // Null when no such frame is loaded. A sheet's pixels are decoded on a worker from the first
    // time one of its frames is asked for.
    SpriteFrame* getSpriteFrameByName(const std::string& name) const;
    // Gives back the pixels of every sheet none of whose frames is held outside this cache (no
    // sprite, animation or widget shows one) and whose texture nothing else holds, once every
    // call for `idleSeconds` has found it so; they are decoded again when a frame is next asked
    // for. Returns how many sheets gave theirs back.
    int releaseUnusedSheets(double idleSeconds = 0);
    bool isSheetLoaded(const std::string& plist) const;

    void removeSpriteFramesFromFile(const std::string& plist);
    void removeSpriteFrameByName(const std::string& name);
    void removeAllSpriteFrames();
    size_t getFrameCount() const { return m_frames.size(); }

private:
    SpriteFrameCache() = default;
    std::string sheetKey(const std::string& plist) const;

    struct Entry {
        RefPtr<SpriteFrame> frame;
        std::string sheet;  // "" for frames added one by one
    };
    std::map<std::string, Entry> m_frames;
    std::map<std::string, std::vector<std::string>> m_sheets;  // sheet key -> frame names it added
    struct Sheet {
        RefPtr<Texture> texture;
        bool unused = false;
        std::chrono::steady_clock::time_point unusedSince;
    };
    std::map<std::string, Sheet> m_sheetTextures;  // sheet key -> its texture
};

}  // namespace engine

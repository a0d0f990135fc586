// The textures loaded so far, by path, so each image file is read once.
//
//   auto& textures = engine::TextureCache::getInstance();
//   engine::Texture* sky = textures.addImage("Summer/summerSky.png");   // null when unreadable
//   textures.removeTextureForKey(packFolder + "S.png");
#pragma once

#include <engine/base/Ref.h>
#include <engine/render/Texture.h>

#include <chrono>
#include <map>
#include <string>

namespace engine {

// Keys are the full paths the names resolve to through FileUtils. Removing a texture only drops
// the cache's reference: sprites and frames that hold it keep drawing it. Main thread only.
class TextureCache {
public:
    static TextureCache& getInstance();

    // The cached texture of `path` (a search-path name or an absolute path), loading it on the
    // first call; null, with a log line, when the file is missing or not an image.
    Texture* addImage(const std::string& path);
    // The same, decoding a PNG on a worker thread (see Texture::createFromFileInBackground): for
    // sheets, so that several decode at once while the scene is built. A path already cached, or
    // being decoded, is never decoded twice.
    Texture* addImageInBackground(const std::string& path);
    // The same, decoding nothing until the texture is prepared or drawn (see
    // Texture::createFromFileWhenNeeded).
    Texture* addImageWhenNeeded(const std::string& path);
    Texture* getTextureForKey(const std::string& path) const;
    // Removes the texture cached under `path`; nothing when none is.
    void removeTextureForKey(const std::string& path);
    void removeAllTextures();
    size_t getTextureCount() const { return m_textures.size(); }
    // Gives back the pixels of every file image that nothing but this cache has held in every
    // call for `idleSeconds` (no sprite shows it, no sheet is cut from it); they are read again
    // when next drawn. Returns how many gave theirs back.
    int releaseUnusedImages(double idleSeconds = 0);

private:
    TextureCache() = default;
    std::string keyFor(const std::string& path) const;
    enum class Decode { Now, InBackground, WhenNeeded };
    Texture* add(const std::string& path, Decode decode);

    std::map<std::string, RefPtr<Texture>> m_textures;
    std::map<Texture*, std::chrono::steady_clock::time_point> m_unusedSince;
};

}  // namespace engine

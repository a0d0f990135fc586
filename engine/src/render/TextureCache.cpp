/*
 * Keeps one texture per resolved file path, so that loading the same image again returns the same
 * object. The three ways to add an image differ only in when a new file is decoded and share one
 * lookup. Entries stay until removed; releaseUnusedImages frees only the pixels of idle ones.
 */
#include <engine/render/TextureCache.h>

#include <engine/base/FileUtils.h>
#include <engine/base/Log.h>

namespace engine {

TextureCache& TextureCache::getInstance() {
    static TextureCache cache;
    return cache;
}

// A name that no longer resolves (its file was deleted since) still finds its entry by the text
// it was loaded with, since absolute names are their own keys.
std::string TextureCache::keyFor(const std::string& path) const {
    std::string full = FileUtils::getInstance().fullPathForFilename(path);
    return full.empty() ? path : full;
}

Texture* TextureCache::addImage(const std::string& path) { return add(path, Decode::Now); }

Texture* TextureCache::addImageInBackground(const std::string& path) { return add(path, Decode::InBackground); }

Texture* TextureCache::addImageWhenNeeded(const std::string& path) { return add(path, Decode::WhenNeeded); }

Texture* TextureCache::add(const std::string& path, Decode decode) {
    if (path.empty()) return nullptr;
    const std::string key = keyFor(path);
    auto found = m_textures.find(key);
    if (found != m_textures.end()) {
        // An entry already there is returned whatever the mode; a background request also starts
        // its decoding if it was still waiting.
        if (decode == Decode::InBackground) found->second->prepare();
        return found->second.get();
    }
    if (!FileUtils::getInstance().isFileExist(key)) {
        log("texture: image \"%s\" not found", path.c_str());
        return nullptr;
    }
    Texture* texture = decode == Decode::InBackground ? Texture::createFromFileInBackground(key)
                       : decode == Decode::WhenNeeded ? Texture::createFromFileWhenNeeded(key)
                                                      : Texture::createFromFile(key);
    // A failed load is not stored, so a later call tries the file again.
    if (texture) m_textures.emplace(key, texture);
    return texture;
}

Texture* TextureCache::getTextureForKey(const std::string& path) const {
    auto found = m_textures.find(keyFor(path));
    return found == m_textures.end() ? nullptr : found->second.get();
}

void TextureCache::removeTextureForKey(const std::string& path) {
    auto found = m_textures.find(keyFor(path));
    if (found == m_textures.end()) return;
    // Done first, while the entry still gives the address. A stale time could otherwise pass to a
    // new texture at the same address.
    m_unusedSince.erase(found->second.get());
    m_textures.erase(found);
}

void TextureCache::removeAllTextures() {
    m_textures.clear();
    m_unusedSince.clear();
}

int TextureCache::releaseUnusedImages(double idleSeconds) {
    const auto now = std::chrono::steady_clock::now();
    int released = 0;
    for (const auto& [key, texture] : m_textures) {
        // A count of one is the cache's own reference. Any other holder resets the idle time.
        if (texture->getReferenceCount() > 1) {
            m_unusedSince.erase(texture.get());
            continue;
        }
        // emplace keeps the time already noted, so idleness counts from the first call that found
        // the texture unused. With idleSeconds 30 and calls at 0, 20 and 31 seconds, the pixels go
        // at the third.
        const auto since = m_unusedSince.emplace(texture.get(), now).first->second;
        if (std::chrono::duration<double>(now - since).count() >= idleSeconds && texture->releasePixels()) ++released;
    }
    return released;
}

}  // namespace engine

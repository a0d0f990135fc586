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

Texture* TextureCache::addImage(const std::string& path) { return add(path, false); }

Texture* TextureCache::addImageInBackground(const std::string& path) { return add(path, true); }

Texture* TextureCache::add(const std::string& path, bool inBackground) {
    if (path.empty()) return nullptr;
    const std::string key = keyFor(path);
    auto found = m_textures.find(key);
    if (found != m_textures.end()) return found->second.get();
    if (!FileUtils::getInstance().isFileExist(key)) {
        log("texture: image \"%s\" not found", path.c_str());
        return nullptr;
    }
    Texture* texture = inBackground ? Texture::createFromFileInBackground(key) : Texture::createFromFile(key);
    if (texture) m_textures.emplace(key, texture);
    return texture;
}

Texture* TextureCache::getTextureForKey(const std::string& path) const {
    auto found = m_textures.find(keyFor(path));
    return found == m_textures.end() ? nullptr : found->second.get();
}

void TextureCache::removeTextureForKey(const std::string& path) {
    m_textures.erase(keyFor(path));
}

void TextureCache::removeAllTextures() { m_textures.clear(); }

}  // namespace engine

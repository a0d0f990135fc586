/*
 * Sets the engine up over the built data tree and offers the checks small lookups on top of it.
 * useBuiltData() has to run first, because the sheet, frame, file and JSON helpers all go through
 * engine singletons that it prepares; releaseBuiltData() empties the caches at the end. readZip()
 * stands apart: it opens the path it is given with minizip and does not use the engine's search.
 */
#include "BuiltData.h"

#include <engine/base/FileUtils.h>
#include <engine/base/Ref.h>
#include <engine/render/SpriteFrameCache.h>
#include <engine/render/TextureCache.h>

#include <minizip/unzip.h>

#include <cstdlib>
#include <filesystem>

namespace datacheck {

std::string builtDataDir() { return std::string(ZINDLE_BINARY_DIR) + "/data"; }
std::string cdnDir() { return std::string(ZINDLE_BINARY_DIR) + "/data-cdn/TheZindle"; }

void useBuiltData() {
    auto& files = engine::FileUtils::getInstance();
    files.setDefaultResourceRootPath(builtDataDir());
    files.setSearchPaths({"medable", "kivConnection", "spritesheets", "fonts", "res", "localisation",
                          "appLocalisation", "appLocalisation/textFiles"});
    // The sheets come after the search paths because most are bare file names that have to be
    // found through them.
    for (const char* sheet : {"zindle_0_0.plist", "zindle_0_1.plist", "kivconnection0.plist",
                              "LocalisationUI.plist", "medable/res/medable_ui.plist",
                              "medable/res/country_flags.plist", "vov_ozaz_0.plist",
                              "vov_ozaz_1.plist"}) {
        loadSheet(sheet);
    }
}

void releaseBuiltData() {
    // Frames go before the textures they are cut from, and the pool comes last so that references
    // still waiting in it are dropped too.
    engine::SpriteFrameCache::getInstance().removeAllSpriteFrames();
    engine::TextureCache::getInstance().removeAllTextures();
    engine::AutoreleasePool::getInstance().clear();
}

int loadSheet(const std::string& plist) {
    return engine::SpriteFrameCache::getInstance().addSpriteFramesWithFile(plist);
}

bool frameExists(const std::string& name) {
    return engine::SpriteFrameCache::getInstance().getSpriteFrameByName(name) != nullptr;
}

bool fileExists(const std::string& name) {
    return !engine::FileUtils::getInstance().fullPathForFilename(name).empty();
}

bool imageExists(const std::string& name) { return frameExists(name) || fileExists(name); }

rapidjson::Document readJson(const std::string& name) {
    rapidjson::Document doc;
    std::string text = engine::FileUtils::getInstance().getStringFromFile(name);
    doc.Parse(text.c_str(), text.size());
    // Empty text is a parse error for rapidjson as well, so it also ends as null, and callers can
    // rely on IsObject().
    if (doc.HasParseError()) doc.SetNull();
    return doc;
}

// ok stays false until the whole archive has been walked; an early return hands back the entries
// read so far with ok still false.
ZipContents readZip(const std::string& path) {
    ZipContents out;
    unzFile zip = unzOpen(path.c_str());
    if (!zip) return out;
    int status = unzGoToFirstFile(zip);
    while (status == UNZ_OK) {
        char name[512];
        unz_file_info info;
        if (unzGetCurrentFileInfo(zip, &info, name, sizeof name, nullptr, 0, nullptr, 0) != UNZ_OK ||
            unzOpenCurrentFile(zip) != UNZ_OK) {
            unzClose(zip);
            return out;
        }
        std::string bytes(info.uncompressed_size, '\0');
        // Entries without content, such as folders, skip the read and are kept as empty texts.
        int read = bytes.empty() ? 0 : unzReadCurrentFile(zip, bytes.data(),
                                                          static_cast<unsigned>(bytes.size()));
        unzCloseCurrentFile(zip);
        // Catches both a short read and minizip's negative error codes.
        if (read != static_cast<int>(bytes.size())) {
            unzClose(zip);
            return out;
        }
        out.order.push_back(name);
        out.files[name] = std::move(bytes);
        status = unzGoToNextFile(zip);
    }
    unzClose(zip);
    // The loop stops at the end of the list or on an error; only the first means the archive was
    // read completely.
    out.ok = status == UNZ_END_OF_LIST_OF_FILE;
    return out;
}

}  // namespace datacheck

// The built data tree as the program sees it: the engine's file lookup and sprite-frame cache set up
// the way start-up sets them, plus readers for the JSON and zip files the checks open.
#pragma once

#include <rapidjson/document.h>

#include <map>
#include <string>
#include <vector>

namespace datacheck {

std::string builtDataDir();  // <build>/data
std::string cdnDir();        // <build>/data-cdn/TheZindle

// Points FileUtils at the built tree with the program's search paths, and loads every sheet the
// program loads before it shows anything.
void useBuiltData();
// Drops what useBuiltData() and the checks loaded (frames, textures, and the references the
// autorelease pool still holds, which no frame ever drains here), so nothing outlives the suite.
void releaseBuiltData();

// Loads a sheet through the engine; the number of frames it added.
int loadSheet(const std::string& plist);

// A name the program shows as an image: a loaded sprite frame, else a file the search finds.
bool imageExists(const std::string& name);
bool frameExists(const std::string& name);
bool fileExists(const std::string& name);

// The parsed file (found through the engine's search), or a document that is not an object.
rapidjson::Document readJson(const std::string& name);

// The entries of a zip archive by name, in archive order of `order`.
struct ZipContents {
    std::vector<std::string> order;
    std::map<std::string, std::string> files;
    bool ok = false;
};
ZipContents readZip(const std::string& path);

}  // namespace datacheck

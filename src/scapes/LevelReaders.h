// LevelReaders: the readers of the two landscape layouts. Level files of downloaded packs become
// JsonElement trees, object trees become nested JsonObject boxes; a wrong type reads as the default.
//
//   rapidjson::Document document;
//   LevelReaders::parseLevelDocument(text, &document);
//   LevelReaders::loadJsonZidederirur(document["Elements"], root);
#pragma once

#include "scapes/LevelMusic.h"
#include "scapes/LevelSettings.h"

#include <rapidjson/fwd.h>
#include <string>
#include <vector>

namespace engine {
class Node;
}
class JsonElement;
class JsonElementAction;
class JsonObject;

class LevelReaders {
public:
    // A text that is not a JSON object reads as an empty document, and false: the file is damaged.
    static bool parseLevelDocument(const std::string& text, rapidjson::Document* document);
    static LevelSettings ParseLevelSettings(const rapidjson::Value& document);
    // One JsonElement per entry of the "Elements" array, added to `parent` in file order.
    static void loadJsonZidederirur(const rapidjson::Value& elements, engine::Node* parent);
    static void parseJsonObject(const rapidjson::Value& element, engine::Node* parent);
    static void parseActions(const rapidjson::Value& element, JsonElement* target);
    static void parseCompoundActions(const rapidjson::Value& action, JsonElementAction* target);
    static std::vector<std::string> ParseLevelSpritesheets(const rapidjson::Value& document);
    static std::vector<LevelMusic> ParseLevelMusic(const rapidjson::Value& document);

    // Object trees: `object` and its children become JsonObject boxes under `parent`.
    static void loadJsonLevel(const rapidjson::Value& object, JsonObject* parent);
    static void parseNewJsonObject(const rapidjson::Value& object, JsonObject* parent);
    // The first box named `name`, depth first, parent before children; null when none.
    static JsonObject* getObjectByName(const std::string& name, JsonObject* root);
};

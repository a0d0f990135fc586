// AppUtils: the program's shared static helpers. Each group below is implemented by the subsystem that
// owns it, in that subsystem's own folder; add declarations only inside your own group.
#pragma once

#include "scapes/LevelMusic.h"
#include "scapes/LevelSettings.h"

#include <engine/base/Types.h>
#include <rapidjson/fwd.h>
#include <functional>
#include <string>
#include <vector>

namespace engine {
class Node;
class Ref;
class RichText;
class Sprite;
namespace ui {
class Button;
}
}
class JsonElement;
class JsonElementAction;
class JsonObject;

class AppUtils {
public:
    // --- Level files and packs (implemented in scapes/) -------------------------------------------
    // BEGIN scapes
    // Installs the downloaded pack at writable directory + `zipPath` into "Zidederirurs/" and
    // deletes the zip. False when the archive cannot be read, an entry would leave the pack's own
    // folder, the pack's level file is missing, the archive passes the installer's bounds, or any
    // file fails to be written whole; nothing it wrote then stays (scapes/PackInstaller.h).
    static bool uncompressFile(const std::string& zipPath);

    // Level files of downloaded packs. A text that is not a JSON object reads as an empty document.
    static void parseLevelDocument(const std::string& text, rapidjson::Document* document);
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

    // Sets the node's content size to the box of its children's positions and sizes, widened to
    // hold the node's own origin; the children's anchors and scales are not counted.
    static void updateNodeContentSize(engine::Node* node);
    // END scapes

    // --- Settings store and session database helpers (implemented in storage/) ------------------
    // BEGIN storage
    // The settings store: text values by key in the engine's key-value store; an absent key reads
    // as the empty text. Integers are stored as decimal text and read by their leading digits.
    static std::string getLocalSetting(const std::string& key);
    static void setLocalSetting(const std::string& key, const std::string& value);
    static void setLocalSetting(const std::string& key, int value);
    static void setDifficultyLevel(int level);
    static int getDifficultyLevel();
    static void setThumbnailUpdateTime(int time);
    static int getThumbnailUpdateTime();
    static bool isThumbnailUpdateRequired(int time);
    // Writes `value` only when `key` is absent; a key holding the empty text is left alone.
    static void addItemToDB(const std::string& key, const std::string& value);
    // Start-up, after the catalogue is loaded: opens the store, carries an older install's settings
    // and installed Zidederirurs over (into `levels`), then writes the defaults still absent.
    static void initSettingsDB(class ILevelMigration& levels);

    // The Zidederirur the play scene opens next (its folder name); kept in memory only.
    static void setLevelToLoad(const std::string& name);
    static std::string getLevelToLoad();
    static std::string m_levelToLoad;

    // The signed-in account's first name and user icon, from the session database (storage/User.h).
    static struct User getUser();
    // END storage

    // --- Downloads and catalogue (implemented in content/) -----------------------------------------
    // BEGIN content

    // END content

    // --- Widget builders and layout helpers (implemented in shell/) --------------------------------
    // BEGIN shell
    // The top bar of a screen: the bar image at the top of the visible area, `title` centred on it
    // and a back item at its left calling `backCallback`, all added to `layer`. Returns the bar's
    // height, so callers place their content below it.
    static float createTopBarWithBackButton(const std::string& title, std::function<void(engine::Ref*)> backCallback,
                                            engine::Node* layer);
    // One white, opaque, bold text element.
    static engine::RichText* createRichTextBold(const std::string& text, const std::string& fontName, float size);
    // A fixed-size button image with `text` centred on it; the pressed look when `tapped`.
    static engine::Sprite* CreateButtonSprite(const std::string& text, bool tapped, float size);
    // Nine-slice buttons as wide as their title needs, at least their style's width and `width`.
    static engine::ui::Button* CreateOutlineButton(const std::string& text, float width);
    static engine::ui::Button* CreateSolidButton(const std::string& text, float size, const engine::Color3B& colour,
                                                 float width);
    // The screen colour of a user icon colour (User::UserIconColor); blue for unknown values.
    static engine::Color3B getScreenColorIconColor(int colour);
    // The engine's writable directory followed by `name`.
    static std::string getFullPathForFile(const std::string& name);
    // Replaces every occurrence of `what`, going on after each replacement; true when one was made.
    // An empty `what` matches nothing.
    static bool FindAndReplace(std::string& text, const std::string& what, const std::string& with);
    // END shell
};

// AppUtils: the one name the scenes know the program's shared static helpers by. Each helper lives
// with its owner (the settings store and writable files in storage, the level readers and the pack
// installer in scapes, text placeholders in localisation, the layout and widget builders in the
// UI); this class only forwards, so it sits in the UI layer, above all of them.
//
//   AppUtils::setLevelToLoad(pack);
//   const float barHeight = AppUtils::createTopBarWithBackButton(title, onBack, this);
#pragma once

#include "localisation/TextReplace.h"
#include "scapes/LevelMusic.h"
#include "scapes/LevelReaders.h"
#include "scapes/LevelSettings.h"
#include "scapes/PackInstaller.h"
#include "scapes/ui/NodeLayout.h"
#include "shell/ui/WidgetBuilders.h"
#include "storage/SettingsStore.h"
#include "storage/User.h"
#include "storage/WritableFiles.h"

#include <engine/base/Types.h>
#include <rapidjson/fwd.h>

#include <functional>
#include <string>
#include <utility>
#include <vector>

// Has no state or logic of its own: each function passes its arguments on as they came and hands
// back the owner's result, so a change of behaviour belongs in the owner, and a change of
// signature has to be made in both places. No forward checks its input first; whatever the owner
// does with an empty key or a null pointer is what the scene gets.
class AppUtils {
public:
    // Level files and packs (scapes).
    static bool uncompressFile(const std::string& zipPath) { return PackInstaller::uncompressFile(zipPath); }
    // The parsed tree goes into the caller's document and the bool is the reader's own. With
    // rapidjson the values live in the document's memory, so the document has to outlive each
    // value taken from it and passed to the readers below.
    static bool parseLevelDocument(const std::string& text, rapidjson::Document* document) {
        return LevelReaders::parseLevelDocument(text, document);
    }
    // A whole rapidjson Document can be passed here, since it is itself a Value.
    static LevelSettings ParseLevelSettings(const rapidjson::Value& document) {
        return LevelReaders::ParseLevelSettings(document);
    }
    // Nothing is returned, so the call gives the caller no sign of whether an element was read.
    static void loadJsonZidederirur(const rapidjson::Value& elements, engine::Node* parent) {
        LevelReaders::loadJsonZidederirur(elements, parent);
    }
    static void parseJsonObject(const rapidjson::Value& element, engine::Node* parent) {
        LevelReaders::parseJsonObject(element, parent);
    }
    // Fills a JsonElement, while parseCompoundActions fills a single JsonElementAction; the
    // target's type tells which of the two fits.
    static void parseActions(const rapidjson::Value& element, JsonElement* target) {
        LevelReaders::parseActions(element, target);
    }
    static void parseCompoundActions(const rapidjson::Value& action, JsonElementAction* target) {
        LevelReaders::parseCompoundActions(action, target);
    }
    static std::vector<std::string> ParseLevelSpritesheets(const rapidjson::Value& document) {
        return LevelReaders::ParseLevelSpritesheets(document);
    }
    static std::vector<LevelMusic> ParseLevelMusic(const rapidjson::Value& document) {
        return LevelReaders::ParseLevelMusic(document);
    }
    static void loadJsonLevel(const rapidjson::Value& object, JsonObject* parent) {
        LevelReaders::loadJsonLevel(object, parent);
    }
    static void parseNewJsonObject(const rapidjson::Value& object, JsonObject* parent) {
        LevelReaders::parseNewJsonObject(object, parent);
    }
    // Takes the name first and the tree second, the reverse of the readers above, where the source
    // comes before the target.
    static JsonObject* getObjectByName(const std::string& name, JsonObject* root) {
        return LevelReaders::getObjectByName(name, root);
    }

    // Layout (UI).
    static void updateNodeContentSize(engine::Node* node) { NodeLayout::updateNodeContentSize(node); }

    // The settings store and the session database's user (storage).
    static std::string getLocalSetting(const std::string& key) { return SettingsStore::getLocalSetting(key); }
    static void setLocalSetting(const std::string& key, const std::string& value) {
        SettingsStore::setLocalSetting(key, value);
    }
    // Anything that converts to a number lands in this overload, not the text one: true arrives as
    // 1 and 2.9 is cut to 2. A quoted "2.9" takes the text overload and keeps its decimals, so a
    // fraction has to be turned into text first.
    static void setLocalSetting(const std::string& key, int value) { SettingsStore::setLocalSetting(key, value); }
    static void setDifficultyLevel(int level) { SettingsStore::setDifficultyLevel(level); }
    static int getDifficultyLevel() { return SettingsStore::getDifficultyLevel(); }
    static void setThumbnailUpdateTime(int time) { SettingsStore::setThumbnailUpdateTime(time); }
    static int getThumbnailUpdateTime() { return SettingsStore::getThumbnailUpdateTime(); }
    // The time is an int here and in the setter, so a wider value is narrowed at the call, before
    // the store sees it.
    static bool isThumbnailUpdateRequired(int time) { return SettingsStore::isThumbnailUpdateRequired(time); }
    static void addItemToDB(const std::string& key, const std::string& value) {
        SettingsStore::addItemToDB(key, value);
    }
    // The migration is taken by non-const reference, so the caller has to own a real object for
    // the length of the call; a null or a temporary cannot be given.
    static void initSettingsDB(ILevelMigration& levels) { SettingsStore::initSettingsDB(levels); }
    static void setLevelToLoad(const std::string& name) { SettingsStore::setLevelToLoad(name); }
    // Returns a copy, which does not follow later changes. m_levelToLoad below is the store's
    // string itself: reading it shows the current value, and assigning to it writes the string
    // directly without going through setLevelToLoad.
    static std::string getLevelToLoad() { return SettingsStore::getLevelToLoad(); }
    // The same one value as the store's: there is only one level to load.
    static inline std::string& m_levelToLoad = SettingsStore::m_levelToLoad;
    static User getUser() { return SettingsStore::getUser(); }
    // The store's named accessors, for scenes (which reach storage through this forward).
    static std::string username() { return SettingsStore::username(); }
    // "HasPrevLoggedIn" is exactly "false": the first launch on this device, or after a sign-out.
    static bool firstLaunchOnDevice() { return SettingsStore::firstLaunchOnDevice(); }
    // Text in both directions: a caller that counts has to turn it into a number and back, and be
    // ready for text that is not a number.
    static std::string offlineLoginAttempts() { return SettingsStore::offlineLoginAttempts(); }
    static void setOfflineLoginAttempts(const std::string& text) { SettingsStore::setOfflineLoginAttempts(text); }
    static void setPasswordSavePrompt(const std::string& text) { SettingsStore::setPasswordSavePrompt(text); }
    // Text, not a bool like audioEnabled, so a caller has to compare it with the wording that was
    // passed to setLastLoginUsedSharedCreds.
    static std::string lastLoginUsedSharedCreds() { return SettingsStore::lastLoginUsedSharedCreds(); }
    static void setLastLoginUsedSharedCreds(const std::string& text) { SettingsStore::setLastLoginUsedSharedCreds(text); }
    static bool audioEnabled() { return SettingsStore::audioEnabled(); }
    // The store answers this apart from audioEnabled, though setAudioEnabled is the one audio
    // setter here; do not swap the two readers without comparing them in the store.
    static bool audioToggleOn() { return SettingsStore::audioToggleOn(); }
    static void setAudioEnabled(bool on) { SettingsStore::setAudioEnabled(on); }
    static bool infoGuideEnabled() { return SettingsStore::infoGuideEnabled(); }
    // GuideInfoScene passes false here when the player leaves the guide by continue or by a
    // confirmed skip.
    static void setInfoGuideEnabled(bool enabled) { SettingsStore::setInfoGuideEnabled(enabled); }
    static bool kivHubPromptPending() { return SettingsStore::kivHubPromptPending(); }
    // Takes no value because it goes one way: this class has no named call that makes the prompt
    // pending again.
    static void setKivHubPromptShown() { SettingsStore::setKivHubPromptShown(); }

    // Widget builders (UI).
    static float createTopBarWithBackButton(const std::string& title, std::function<void(engine::Ref*)> backCallback,
                                            engine::Node* layer) {
        // The callback came in by value, so moving it on spares a second copy of its captures. It
        // must not be used after this line.
        return WidgetBuilders::createTopBarWithBackButton(title, std::move(backCallback), layer);
    }
    static engine::RichText* createRichTextBold(const std::string& text, const std::string& fontName, float size) {
        return WidgetBuilders::createRichTextBold(text, fontName, size);
    }
    static engine::Sprite* CreateButtonSprite(const std::string& text, bool tapped, float size) {
        return WidgetBuilders::CreateButtonSprite(text, tapped, size);
    }
    static engine::ui::Button* CreateOutlineButton(const std::string& text, float width) {
        return WidgetBuilders::CreateOutlineButton(text, width);
    }
    // The second argument is a size, while in CreateOutlineButton the number in that place is the
    // width. Changing one call into the other by name alone would still compile for two arguments
    // only if the rest were dropped, so check the order.
    static engine::ui::Button* CreateSolidButton(const std::string& text, float size, const engine::Color3B& colour,
                                                 float width) {
        return WidgetBuilders::CreateSolidButton(text, size, colour, width);
    }
    static engine::Color3B getScreenColorIconColor(int colour) {
        return WidgetBuilders::getScreenColorIconColor(colour);
    }

    // Paths and text.
    static std::string getFullPathForFile(const std::string& name) { return WritableFiles::getFullPathForFile(name); }
    // Edits the caller's string in place, so keep a copy if the original is still needed. An empty
    // search text is passed on unchecked.
    static bool FindAndReplace(std::string& text, const std::string& what, const std::string& with) {
        return TextReplace::FindAndReplace(text, what, with);
    }
};

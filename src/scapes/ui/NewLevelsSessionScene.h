// NewLevelsSessionScene: a session on a downloaded Zidederirur. It reads the pack's level file,
// builds the landscape element by element, and lets cumulative relaxation start its one-shot
// actions (at a random point inside each window) and drive its gradual ones.
//
//   AppUtils::setLevelToLoad("mountain");
//   engine::Director::getInstance()->replaceScene(Scenes::newLevelsSession());
#pragma once

#include "scapes/LevelSettings.h"
#include "scapes/ui/PlaySceneBase.h"

#include <engine/base/Types.h>

#include <string>
#include <vector>

namespace engine {
class SpriteFrame;
}
class JsonElement;

class NewLevelsSessionScene : public PlaySceneBase {
    ENGINE_CREATABLE;

public:
    static constexpr int TAG_PIECE = 11;
    static constexpr int TAG_SCROLL_TWIN = 12;
    static constexpr int TAG_FADE_FRAME = 111;
    static constexpr int TAG_PARTICLES = 123;
    // Bounds on numbers from the pack's file: frame names have three digits, and the bar is a row
    // of segments across the screen.
    static constexpr int MAX_FRAMES = 999;
    static constexpr int MAX_PROGRESS_ELEMENTS = 100;

    static engine::Scene* createScene();
    static NewLevelsSessionScene* create();

    // The level's settings once read and made safe.
    const LevelSettings& getSettings() const { return m_settings; }
    engine::Size getLevelSize() const { return m_levelSize; }
    engine::Node* getRoot() const { return m_root; }
    const std::vector<engine::Node*>& getLetterboxBars() const { return m_bars; }
    const std::vector<std::string>& getLoadedSheets() const { return m_sheets; }
    const std::string& getLevelName() const { return m_levelName; }
    // Shown instead of a session when the level file does not read; null otherwise.
    engine::Node* getDamagedPopup() const { return m_damagedPopup; }

    // The placements of a piece inside the level (W × H = level size).
    static engine::Vec2 placeRuleA(float x, float y, const engine::Size& level, float scale);
    static engine::Vec2 placeRuleB(float x, float y, const engine::Size& level);
    static engine::Vec2 placeParticles(float x, float y, const engine::Size& level, float scale);
    // A name from the pack's file that stays inside the pack's folder.
    static bool isSafePackName(const std::string& name);

    // The ordered frames of an animation (the stem, "_", three digits); the packed form loads its
    // sheet first.
    std::vector<engine::SpriteFrame*> LoadPackedFrames(const std::string& stem, int count);
    std::vector<engine::SpriteFrame*> LoadNonPackedFrames(const std::string& stem, int count);

    // One second's examination of the one-shot actions, and the gradual ones of a frame.
    void updateActions();
    void updateCustomActions(float dt);

protected:
    NewLevelsSessionScene() = default;
    ~NewLevelsSessionScene() override;
    bool init() override;

    void advanceLandscape(float dt) override;
    engine::Scene* newPlayScene() override;

private:
    // False when the level file does not read: the pack is damaged.
    bool loadJsonLevel();
    // Nothing is played; the player may have the landscape downloaded again.
    void offerDownloadAgain();
    void loadLevelResources();
    void LoadSprite(JsonElement* element);
    void LoadScrollingSprite(JsonElement* element);
    void LoadPackedAnimation(JsonElement* element);
    void LoadNonPackedAnimation(JsonElement* element);
    void LoadCompoundAnimation(JsonElement* element);
    void LoadLoopedFadeSprite(JsonElement* element, const std::string& stem, int count);
    void LoadParticleSystem(JsonElement* element, const std::string& file);
    // Rotation, opacity, anchor and flip of an animation's sprite, placed by rule B.
    void placeAnimationSprite(engine::Sprite* sprite, JsonElement* element);
    void runOneShot(JsonElement* element, engine::Node* piece, const class JsonElementAction& action);
    void runCrossFade(JsonElement* element, engine::Node* piece, float duration);
    void loadSheet(const std::string& pathWithoutExtension);

    struct Piece {
        JsonElement* element;
        engine::Node* piece;  // the child with TAG_PIECE, or null
    };
    // An action that moves its piece on every unpaused frame, its kind read once at load.
    struct Continuous {
        enum class Kind { Scroll, MoveSlow, ScaleSlow };
        Kind kind;
        engine::Node* piece;
        const JsonElementAction* action;
    };

    std::vector<Continuous> m_continuous;
    LevelSettings m_settings;
    engine::Size m_levelSize;
    float m_scale = 1.0f;
    double m_lastActionPass = 0.0;
    std::string m_levelName;
    std::string m_packFolder;
    std::string m_levelFile;
    engine::Node* m_root = nullptr;
    std::vector<engine::Node*> m_bars;
    std::vector<Piece> m_pieces;
    std::vector<std::string> m_sheets;  // full paths without extension
    engine::Node* m_damagedPopup = nullptr;
};

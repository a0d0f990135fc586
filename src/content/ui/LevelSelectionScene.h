// LevelSelectionScene: where the player picks the landscape of the next session: a pager of
// thumbnails with the chosen one's name and description, a download with live per cent, speed and
// time left, an installing screen, deletion of an installed pack, and the way into the session.
//
//   director->replaceScene(Scenes::levelSelection());
#pragma once

#include "content/ILevelManagerListener.h"
#include "content/LevelManager.h"
#include "content/ZindleDownloadInterfaceListener.h"

#include "shell/ui/SceneBase.h"

#include <array>
#include <cstdint>
#include <string>
#include <vector>

namespace engine {
class Label;
class Menu;
class MenuItem;
class Scene;
namespace ui {
class Widget;
}
}  // namespace engine
class LevelSelectionScroll;
class ZindlePopup;

class LevelSelectionScene : public SceneBase, public ZindleDownloadInterfaceListener, public ILevelManagerListener {
    ENGINE_CREATABLE;

public:
    // Tags of the downloading layer's value labels.
    enum ProgressTag { PERCENT_TAG = 2, SPEED_TAG = 3, TIME_LEFT_TAG = 4 };
    static constexpr int SAMPLES = 20;
    static constexpr float SAMPLE_SECONDS = 0.25f;
    static constexpr float SESSION_FADE_SECONDS = 1.0f;
    static constexpr int POPUP_Z = 200;
    static constexpr int DELETE_POPUP_Z = 12;
    static constexpr int INFO_LAYER_Z = 20;

    static engine::Scene* createScene();
    static LevelSelectionScene* create();

    void downloadZidederirur();
    void cancelDownload();
    void deleteZidederirur();
    void deleteOkCallback();
    void fadeIntoSessionScene();
    void loadSessionScene();
    void loadMainMenuScene();
    // The arrow and page keys: -1 the page before, +1 the page after; none past either end.
    void turnPage(int direction);
    // Escape is "back", except while a download or an install screen is up: leaving then would
    // strand the pack downloaded but never unpacked. Left/Right and PageUp/PageDown turn the pager.
    void onBackKey() override {
        if (!infoScreenShown() && !m_leaving) loadMainMenuScene();
    }
    void onPageKey(int direction) override { turnPage(direction); }

    void update(float dt) override;

    // Listener of the download manager.
    void OnDownloadFinish(const std::string& zip) override;
    void OnDownloadProgressChange(int percent, int bytesReceived, int totalBytesExpected,
                                  int totalBytesReceived) override;
    void OnDownloadError(const std::string& message) override;
    void OnUncompressStart() override;
    void OnUncompressFailed(const std::string& id) override;
    void OnPackProgress(const std::string& id, std::int64_t received, std::int64_t expected) override;
    // A new catalogue replaced the list: the pages are built again from it.
    void OnLevelListChanged() override;

    // The texts of the progress rows for these figures.
    static std::string percentText(int percent);
    static std::string speedText(std::int64_t bytesPerSecond);
    static std::string timeLeftText(std::int64_t secondsLeft);

    LevelSelectionScroll* getPager() const { return m_pager; }
    const std::vector<LevelManager::Level>& getLevels() const { return m_levels; }
    bool isDownloading() const { return m_downloading; }
    engine::Node* getDownloadingLayer() const { return m_downloadingLayer; }
    engine::Node* getInstallingLayer() const { return m_installingLayer; }

protected:
    LevelSelectionScene() = default;
    bool init() override;
    void onExit() override;

private:
    void createTopBar();
    void loadLevelList();
    void fillZidederirurList();
    void updateLevelDesc();
    void pageViewEvent();
    engine::Node* createInfoLayer();
    void createDownloadingLayer();
    void createUnzippingLayer();
    void hideDownloadingInfoScreens();
    void updateFileReads(std::int64_t bytes);
    float getBPSFromFileReads() const;
    void updateProgressLabels(int percent, std::int64_t bytesPerSecond, std::int64_t secondsLeft);
    void resetProgressValues();
    void resetFileReads();
    void showPopup(const std::string& message);
    const LevelManager::Level* currentLevel() const;
    bool infoScreenShown() const;

    std::vector<LevelManager::Level> m_levels;  // copies: a new catalogue never leaves them dangling
    LevelSelectionScroll* m_pager = nullptr;
    engine::Label* m_nameLabel = nullptr;
    engine::Label* m_descriptionLabel = nullptr;
    float m_thumbnailWidth = 0;
    engine::Menu* m_downloadMenu = nullptr;
    engine::Menu* m_deleteMenu = nullptr;
    engine::MenuItem* m_continueItem = nullptr;
    engine::Node* m_loadingOverlay = nullptr;
    engine::Node* m_downloadingLayer = nullptr;
    engine::Node* m_installingLayer = nullptr;
    ZindlePopup* m_deletePopup = nullptr;

    bool m_downloading = false;
    bool m_leaving = false;       // the fade into the session has begun
    int m_pageAtContinue = 0;     // the page the player chose, kept through the fade
    std::int64_t m_bytesSinceSample = 0;
    std::array<std::int64_t, SAMPLES> m_samples{};
    size_t m_nextSample = 0;
    int m_lastPercent = 0;
    std::int64_t m_expectedTotal = 0;
    std::int64_t m_receivedTotal = 0;
    float m_sinceSample = 0;
    Subscription m_downloads;
    Subscription m_catalogue;
};

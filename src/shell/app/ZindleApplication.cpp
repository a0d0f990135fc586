#include "shell/app/ZindleApplication.h"

#include "cloud/MedableManager.h"
#include "cloud/ui/UIConfig.h"
#include "content/CFSignedURLs.h"
#include "content/LevelManager.h"
#include "content/ZindleDownloadManager.h"
#include "core/KivDataManager.h"
#include "core/KivInterface.h"
#include "core/KivListener.h"
#include "core/KivSdk.h"
#include "localisation/LanguageManager.h"
#include "platform/analytics/Analytics.h"
#include "platform/audio/AudioPlayerBridge.h"
#include "platform/kiv/KivBridgeFactory.h"
#include "shell/AudioControl.h"
#include "shell/SuspendResumeManager.h"
#include "shell/ui/AppUtils.h"
#include "shell/ui/LandscapePreviewScene.h"

#include <engine/base/Device.h>
#include <engine/base/Director.h>
#include <engine/base/FileUtils.h>
#include <engine/base/Log.h>
#include <engine/network/Downloader.h>
#include <engine/network/HttpClient.h>
#include <engine/render/SdlView.h>
#include <engine/render/SpriteFrameCache.h>

namespace {

// Headless runs without a time limit would never end: they stop after this much scene time.
constexpr float kDefaultHeadlessSeconds = 60.0f;

}  // namespace

ZindleApplication::ZindleApplication(CommandLine commandLine, AppConfig config)
    : m_commandLine(std::move(commandLine)), m_config(std::move(config)) {}

ZindleApplication::~ZindleApplication() {
    Corvane::Analytics::getInstance().endSession();
    AudioControl::GetInstance()->reset();
    Corvane::audioPlayerTerminate();
    if (m_sensorsUp) {
        if (KivInterface* kiv = KivInterface::peekInstance()) kiv->removeEventListener(KivListener::GetInstance());
        KivListener::ReleaseInstance();
        KivInterface::releaseInstance();
    }
}

const std::vector<std::string>& ZindleApplication::searchPaths() {
    static const std::vector<std::string> paths = {
        "medable", "kivConnection", "spritesheets", "fonts", "res", "localisation", "appLocalisation",
        "appLocalisation/textFiles"};
    return paths;
}

const std::vector<const char*>& ZindleApplication::gameSheets() {
    static const std::vector<const char*> sheets = {"zindle_0_0.plist", "zindle_0_1.plist", "kivconnection0.plist",
                                                   "LocalisationUI.plist"};
    return sheets;
}

bool ZindleApplication::applicationDidFinishLaunching() {
    if (!openView()) return false;
    auto& files = engine::FileUtils::getInstance();
    files.setDefaultResourceRootPath(ZINDLE_BUILT_DATA_DIR);
    files.setSearchPaths(searchPaths());

    // The game's own sheets stay loaded for the whole run.
    auto& frames = engine::SpriteFrameCache::getInstance();
    for (const char* sheet : gameSheets()) frames.addSpriteFramesWithFile(sheet);

    // The account interface's fonts, colours and sheets (drawn at double density).
    Medable::UIConfig::initialize(Medable::UIConfig::Landscape);
    configureServices();
    initSettingsAndCatalogue();
    initLanguageManager();
    if (!initSensors()) return false;
    Corvane::audioPlayerInitialize();

    LandscapePreviewScene::Options options;
    options.screenshotDir = m_commandLine.screenshotDir;
    options.endAfterSeconds = static_cast<float>(m_commandLine.runSeconds);
    if (m_commandLine.headless && options.endAfterSeconds <= 0.0f) options.endAfterSeconds = kDefaultHeadlessSeconds;
    engine::Director::getInstance()->runWithScene(LandscapePreviewScene::createScene(options));
    Corvane::Analytics::getInstance().startSession();
    return true;
}

bool ZindleApplication::openView() {
    const auto mode = m_commandLine.headless ? engine::SdlView::Mode::Offscreen : engine::SdlView::Mode::Auto;
    auto view = engine::SdlView::create("TheZindle", 1024, 768, mode);
    if (!view) {
        engine::log("cannot open a window or an off-screen surface");
        return false;
    }
    engine::Director::getInstance()->setView(std::move(view));
    // SDL turns the screen saver off when video starts; the keep-screen-on count decides from here.
    engine::Device::applyScreenSaver();
    return true;
}

void ZindleApplication::configureServices() {
    // Every connection trusts the configured authority besides the system's.
    engine::HttpClient::getInstance()->setSslCaFile(m_config.cloud.caFile);
    auto hints = engine::Downloader::defaultHints();
    hints.caFile = m_config.cloud.caFile;
    engine::Downloader::setDefaultHints(hints);

    // The CDN signing key is read from its file; it is never logged.
    CFSignedURLs::m_cfPrivateKey = engine::FileUtils::getInstance().getStringFromFile(m_config.cdn.privateKeyFile);
    CFSignedURLs::m_cfKeyId = m_config.cdn.keyPairId;
    if (CFSignedURLs::m_cfPrivateKey.empty()) engine::log("the CDN signing key cannot be read: downloads will be refused");
    ZindleDownloadManager::setCdnBaseUrl(m_config.cdn.baseUrl);

    Medable::MedableManager::configure(m_config.cloud.apiBaseUrl, m_config.cloud.clientKey, m_config.cloud.webPortalUrl);
}

void ZindleApplication::initSettingsAndCatalogue() {
    // The account manager's creation opens the settings store and writes its first defaults.
    auto* account = Medable::MedableManager::GetInstance();
    account->setAppName("The Zindle");
    LevelManager::getInstance()->init();
    AppUtils::initSettingsDB(*LevelManager::getInstance());
}

void ZindleApplication::initLanguageManager() {
    auto* languages = LanguageManager::GetInstance();
    languages->addLanguageFile("appStrings.json");
    languages->addLanguageFile("kivConnectionStrings.json");
    languages->initLanguageManager();
}

bool ZindleApplication::initSensors() {
    Corvane::KivBridgeFactory::Settings settings;
    std::string error;
    if (!Corvane::KivBridgeFactory::parseSettings(m_config.kivJson, settings, error)) {
        engine::log("the \"kiv\" settings are not valid: %s", error.c_str());
        return false;
    }
    // The command line has the last word on the sensor.
    if (!m_commandLine.kivProfile.empty()) settings.simulated.profile = m_commandLine.kivProfile;
    if (!m_commandLine.replayFile.empty()) {
        settings.bridge = "replay";
        settings.replayFile = m_commandLine.replayFile;
    }
    // Without a window nobody can hold Space: the sensor counts as held unless a script says otherwise.
    if (m_commandLine.headless) settings.simulated.held = true;
    Corvane::KivSdk::setBridgeFactory([settings]() {
        std::string why;
        auto bridge = Corvane::KivBridgeFactory::create(settings, why);
        if (!bridge) engine::log("no sensor bridge: %s", why.c_str());
        return bridge;
    });
    KivInterface::getInstance(KivListener::GetInstance());
    KivDataManager::GetInstance()->SetDifficultyLevel(AppUtils::getDifficultyLevel());
    m_sensorsUp = true;
    return true;
}

void ZindleApplication::applicationDidEnterBackground() {
    engine::Director::getInstance()->stopAnimation();
    if (KivInterface* kiv = KivInterface::peekInstance()) kiv->suspendKivs();
    SuspendResumeManager::GetInstance()->onDeviceSuspend();
}

void ZindleApplication::applicationWillEnterForeground() {
    engine::Director::getInstance()->startAnimation();
    if (KivInterface* kiv = KivInterface::peekInstance()) kiv->resumeKivs();
    SuspendResumeManager::GetInstance()->onDeviceResume();
}

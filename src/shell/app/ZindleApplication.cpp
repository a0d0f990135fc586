#include "shell/app/ZindleApplication.h"

#include "cloud/MedableManager.h"
#include "cloud/ui/SharedCredentialsObserver.h"
#include "cloud/ui/UIConfig.h"
#include "content/CFDownloadManager.h"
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
#include "platform/permissions/AndroidPermissionsManagerBridge.h"
#include "platform/phone/PhoneNumberApi.h"
#include "shell/AudioControl.h"
#include "shell/ShellServices.h"
#include "shell/SuspendResumeManager.h"
#include "shell/app/HeadlessRecorder.h"
#include "shell/app/InstanceLock.h"
#include "shell/app/KivKeyboard.h"
#include "shell/app/WindowPlacementFile.h"
#include "shell/ui/AppUtils.h"
#include "shell/ui/SceneFactories.h"

#include <engine/base/Device.h>
#include <engine/app/Director.h>
#include <engine/base/FileUtils.h>
#include <engine/base/Log.h>
#include <engine/scene/Scheduler.h>
#include <engine/network/Downloader.h>
#include <engine/network/HttpClient.h>
#include <engine/app/SdlView.h>
#include <engine/render/SpriteFrameCache.h>

#include <fcntl.h>
#include <signal.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <thread>

namespace {

// Headless runs without a time limit would never end: they stop after this much time.
constexpr double kDefaultHeadlessSeconds = 60.0;

// Ctrl+Z and `fg` from the terminal: the handlers only write a byte; the frame loop reads it.
int g_signalPipe[2] = {-1, -1};

void onTerminalSignal(int signal) {
    const char byte = signal == SIGTSTP ? 'T' : signal == InstanceLock::raiseSignal() ? 'R' : 'C';
    if (g_signalPipe[1] >= 0) {
        [[maybe_unused]] const ssize_t written = ::write(g_signalPipe[1], &byte, 1);
    }
}

bool installTerminalSignals() {
    if (g_signalPipe[0] >= 0) return true;
    if (::pipe2(g_signalPipe, O_NONBLOCK | O_CLOEXEC) != 0) return false;
    struct sigaction action = {};
    action.sa_handler = onTerminalSignal;
    sigemptyset(&action.sa_mask);
    action.sa_flags = SA_RESTART;
    // A second start of the game on our data folder asks us to show the window instead.
    return ::sigaction(SIGTSTP, &action, nullptr) == 0 && ::sigaction(SIGCONT, &action, nullptr) == 0 &&
           ::sigaction(InstanceLock::raiseSignal(), &action, nullptr) == 0;
}

Corvane::PermissionPolicy permissionPolicy(const std::string& name) {
    if (name == "denied") return Corvane::PermissionPolicy::Deny;
    if (name == "never-ask") return Corvane::PermissionPolicy::DenyNeverAskAgain;
    if (name == "on-request") return Corvane::PermissionPolicy::GrantOnRequest;
    return Corvane::PermissionPolicy::Granted;
}

std::string& windowPlacementFile() {
    static std::string path;
    return path;
}

}  // namespace

void ZindleApplication::setWindowPlacementFile(std::string path) { windowPlacementFile() = std::move(path); }

void ZindleApplication::saveWindowPlacement() {
    auto* view = dynamic_cast<engine::SdlView*>(engine::Director::getInstance()->getView());
    engine::SdlView::Placement placement;
    if (view && !windowPlacementFile().empty() && view->placement(&placement)) {
        WindowPlacementFile::write(windowPlacementFile(), placement);
    }
}

ZindleApplication::ZindleApplication(CommandLine commandLine, AppConfig config)
    : m_commandLine(std::move(commandLine)), m_config(std::move(config)) {}

ZindleApplication::~ZindleApplication() {
    KivKeyboard::uninstall();
    // The download threads end before the program does: an unpack is stopped and waited for, the
    // transfers' worker joined.
    ZindleDownloadManager::ReleaseInstance();
    CFDownloadManager::ReleaseInstance();
    Medable::SharedCredentialsObserver::releaseInstance();
    Medable::SharedCredentialsObserver::setSwitchGuard({});
    // Take the hub off the facade, release the hub and the facade, then end analytics.
    if (m_sensorsUp) {
        if (KivInterface* kiv = KivInterface::peekInstance()) kiv->removeEventListener(KivListener::GetInstance());
        KivListener::ReleaseInstance();
        KivInterface::releaseInstance();
    }
    Corvane::Analytics::getInstance().endSession();
    // Nothing of the game ends the player: the music device is closed here, at the very end.
    AudioControl::GetInstance()->reset();
    Corvane::audioPlayerTerminate();
}

bool ZindleApplication::storeKivID(int kivID) { return ShellServices::storeKivID(kivID); }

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

void ZindleApplication::watchSharedCredentials() {
    Medable::SharedCredentialsObserver::getInstance();
    Medable::SharedCredentialsObserver::setSwitchGuard(&ZindleApplication::busyWithSessionOrPack);
}

bool ZindleApplication::busyWithSessionOrPack() {
    // The play scenes are the ones that hear of trips to the background, for as long as they live.
    if (!SuspendResumeManager::GetInstance()->getListeners().empty()) return true;
    // Packs are fetched and unpacked only from the level selection, which made the manager.
    if (engine::Director::getInstance()->getRunningSceneName() != "LevelSelectionScene") return false;
    ZindleDownloadManager* downloads = ZindleDownloadManager::GetInstance();
    return downloads->isUnpacking() || !downloads->getCurrentLevelId().empty();
}

bool ZindleApplication::applicationDidFinishLaunching() {
    // The view, the frame rate and the geometry.
    if (!openView()) return false;
    auto* director = engine::Director::getInstance();
    director->setAnimationInterval(1.0 / 60);
    director->setContentScaleFactor(1.0f);

    auto& files = engine::FileUtils::getInstance();
    // main() chose the data folder (the installed one or the build's); the build's when none was chosen.
    if (files.getDefaultResourceRootPath().empty()) files.setDefaultResourceRootPath(ZINDLE_BUILT_DATA_DIR);
    files.setSearchPaths(searchPaths());

    // The account interface's fonts, colours and sheets (drawn at double density).
    Medable::UIConfig::initialize(Medable::UIConfig::Landscape);

    // The account manager's creation opens the settings store and writes its first defaults.
    configureServices();
    Medable::MedableManager::GetInstance()->setAppName("The Zindle");
    watchSharedCredentials();

    // The game's own sheets stay loaded for the whole run.
    auto& frames = engine::SpriteFrameCache::getInstance();
    for (const char* sheet : gameSheets()) frames.addSpriteFramesWithFile(sheet);

    LevelManager::getInstance()->init();
    // The catalogue's thumbnails and its newest version are fetched from the start.
    ZindleDownloadManager::GetInstance();
    initExtensions();
    if (!initSensors()) return false;
    // In a window the keys hold the simulated sensors; headless runs follow the configured scripts.
    KivKeyboard::install();

    director->runWithScene(Scenes::splash());

    const bool scripted = !m_commandLine.scriptFile.empty();
    if (scripted) {
        // The script takes the screenshots and answers the boxes itself; --seconds still bounds it.
        m_script = std::make_unique<ScriptPlayer>(std::move(m_scriptSteps), m_commandLine.screenshotDir,
                                                  [this](int status, const std::string& message) {
                                                      m_scriptStatus = status;
                                                      std::fprintf(stderr, "zindle: script %s: %s\n",
                                                                   m_commandLine.scriptFile.c_str(), message.c_str());
                                                      engine::Director::getInstance()->end();
                                                  });
        m_script->setTimeScale(m_commandLine.timeScale);
        m_script->start();
    }
    if (scripted ? m_commandLine.runSeconds > 0
                 : m_commandLine.headless || !m_commandLine.screenshotDir.empty() || m_commandLine.runSeconds > 0) {
        HeadlessRecorder::Options options;
        options.screenshotDir = scripted ? std::string() : m_commandLine.screenshotDir;
        options.endAfterSeconds = m_commandLine.runSeconds;
        if (m_commandLine.headless && options.endAfterSeconds <= 0) options.endAfterSeconds = kDefaultHeadlessSeconds;
        options.answerPrompts = m_commandLine.headless && !scripted;
        m_recorder = std::make_unique<HeadlessRecorder>(options);
        if (!m_recorder->start()) return false;
        director->getScheduler()->schedule([this](float dt) { m_recorder->tick(dt); }, this, 0,
                                           engine::Scheduler::REPEAT_FOREVER, 0, "headlessRecorder");
    }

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
    // A window comes back where the player left it.
    engine::SdlView::Placement placement;
    if (!view->isOffscreen() && !windowPlacementFile().empty() &&
        WindowPlacementFile::read(windowPlacementFile(), &placement)) {
        view->place(placement);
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
    ShellServices::setCompanionAppLink(m_config.companionAppStoreLink);
}

void ZindleApplication::initExtensions() {
    AppUtils::initSettingsDB(*LevelManager::getInstance());
    initLanguageManager();
    Corvane::androidPermissionsManagerInitialize();
    if (auto* permissions = Corvane::androidPermissionsManagerGet()) {
        permissions->setPolicy(permissionPolicy(m_commandLine.permissions));
    }
    Corvane::phoneNumberInitialise();
    Corvane::audioPlayerInitialize();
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
    if (!m_commandLine.sensor.empty() &&
        !Corvane::KivBridgeFactory::applySensorOption(m_commandLine.sensor, settings, error)) {
        engine::log("%s", error.c_str());
        return false;
    }
    // Without a window nobody can hold Space: the sensor counts as held unless a script says otherwise
    // (the configuration's, or a player's script, which holds the sensors by their keys).
    if (m_commandLine.headless && m_commandLine.scriptFile.empty()) settings.simulated.held = true;
    Corvane::KivSdk::setBridgeFactory([settings]() {
        std::string why;
        auto bridge = Corvane::KivBridgeFactory::create(settings, why);
        if (!bridge) engine::log("no sensor bridge: %s", why.c_str());
        return bridge;
    });
    KivInterface* kiv = KivInterface::getInstance();
    kiv->addEventListener(KivListener::GetInstance());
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
    // Another app of the desktop may have signed out of the shared store meanwhile.
    if (auto* observer = Medable::SharedCredentialsObserver::peekInstance()) observer->onResume();
}

void ZindleApplication::handleTerminalSignals() {
    char byte = 0;
    while (::read(g_signalPipe[0], &byte, 1) == 1) {
        auto* director = engine::Director::getInstance();
        if (byte == 'T') {
            if (director->isAnimating()) director->enterBackground();
            // Now stop for real, as the terminal asked; `fg` continues here.
            ::raise(SIGSTOP);
        } else if (byte == 'C' && !director->isAnimating()) {
            director->enterForeground();
        } else if (byte == 'R') {
            if (auto* view = dynamic_cast<engine::SdlView*>(director->getView())) view->raise();
        }
    }
}

void ZindleApplication::playScript(std::vector<ScriptPlayer::Step> steps) { m_scriptSteps = std::move(steps); }

int ZindleApplication::run() {
    using Clock = std::chrono::steady_clock;
    auto* director = engine::Director::getInstance();
    const bool signals = installTerminalSignals();
    initGLContextAttrs();
    if (!applicationDidFinishLaunching()) {
        director->reset();
        return 1;
    }
    Clock::time_point last = Clock::now();
    bool first = true;
    while (true) {
        if (signals) handleTerminalSignals();
        const Clock::time_point start = Clock::now();
        const float dt = first ? 0.0f
                               : std::chrono::duration<float>(start - last).count() * float(m_commandLine.timeScale);
        first = false;
        last = start;
        if (!director->mainLoop(dt)) break;
        const auto interval = std::chrono::duration<double>(director->getAnimationInterval());
        std::this_thread::sleep_until(start + std::chrono::duration_cast<Clock::duration>(interval));
    }
    if (m_script && !m_script->isDone()) {
        std::fprintf(stderr, "zindle: script %s: the program ended before the script did\n",
                     m_commandLine.scriptFile.c_str());
    }
    // The script's player goes before the director it is scheduled on.
    m_script.reset();
    saveWindowPlacement();
    director->reset();
    return m_commandLine.scriptFile.empty() ? 0 : m_scriptStatus;
}

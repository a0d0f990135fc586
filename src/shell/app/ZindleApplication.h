// ZindleApplication: the application object the engine runs. It starts the game's services in
// order from the configuration, shows the splash, and takes them down again at the end. A stop
// from the terminal (Ctrl+Z) and `fg` act as going to the background and coming back.
//
//   ZindleApplication app(commandLine, config);
//   return app.run();
#pragma once

#include "shell/AppConfig.h"
#include "shell/CommandLine.h"
#include "shell/app/ScriptPlayer.h"

#include <engine/app/Application.h>

#include <memory>
#include <string>
#include <vector>

class HeadlessRecorder;

class ZindleApplication : public engine::Application {
public:
    ZindleApplication(CommandLine commandLine, AppConfig config);
    ~ZindleApplication() override;

    bool applicationDidFinishLaunching() override;
    void applicationDidEnterBackground() override;
    void applicationWillEnterForeground() override;

    // Plays these steps once the splash shows; run() then ends with the script's status.
    void playScript(std::vector<ScriptPlayer::Step> steps);

    // The engine's frame loop, also watching for a stop and a continue from the terminal.
    int run();

    // The chosen-sensor callback of the connection wizard: keeps the id under "kivid".
    static bool storeKivID(int kivID);

    // The search paths of the game's data, in the order files are looked up.
    static const std::vector<std::string>& searchPaths();
    // The sprite sheets every scene may draw from, loaded at start.
    static const std::vector<const char*>& gameSheets();

    // Starts the watch on the shared credential store (start-up does this right after the account
    // manager): each return to the foreground then looks whether another app signed out. A switch
    // of scene it asks for waits while a session is played or a pack is fetched and installed.
    static void watchSharedCredentials();
    // A session is being played, or a pack is being downloaded or unpacked.
    static bool busyWithSessionOrPack();

    // The file that keeps the window's place and size from one start to the next ("": none).
    static void setWindowPlacementFile(std::string path);

private:
    bool openView();
    void saveWindowPlacement();
    void configureServices();
    void initExtensions();
    void initLanguageManager();
    bool initSensors();
    void handleTerminalSignals();

    CommandLine m_commandLine;
    AppConfig m_config;
    bool m_sensorsUp = false;
    std::unique_ptr<HeadlessRecorder> m_recorder;
    std::vector<ScriptPlayer::Step> m_scriptSteps;
    std::unique_ptr<ScriptPlayer> m_script;
    // A scripted run that stops before its script ends (closed, or out of time) has not played through.
    int m_scriptStatus = 3;
};

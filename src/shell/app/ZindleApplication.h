// ZindleApplication: the application object the engine runs. It starts the game's services in
// order from the configuration, shows the first scene, and takes them down again at the end.
//
//   ZindleApplication app(commandLine, config);
//   return app.run();
#pragma once

#include "shell/AppConfig.h"
#include "shell/CommandLine.h"

#include <engine/base/Application.h>

class ZindleApplication : public engine::Application {
public:
    ZindleApplication(CommandLine commandLine, AppConfig config);
    ~ZindleApplication() override;

    bool applicationDidFinishLaunching() override;
    void applicationDidEnterBackground() override;
    void applicationWillEnterForeground() override;

    // The search paths of the game's data, in the order files are looked up.
    static const std::vector<std::string>& searchPaths();
    // The sprite sheets every scene may draw from, loaded at start.
    static const std::vector<const char*>& gameSheets();

private:
    bool openView();
    void configureServices();
    void initSettingsAndCatalogue();
    void initLanguageManager();
    bool initSensors();

    CommandLine m_commandLine;
    AppConfig m_config;
    bool m_sensorsUp = false;
};

// ShellServices: what the application offers every scene without the scenes naming the
// application: the chosen-sensor callback, the scene analytics, and the companion-app link.
//
//   Scenes::kivConnection(Scenes::mainMenu, Scenes::levelSelection, ShellServices::storeKivID);
//   ShellServices::logSceneEvent("MainMenu Scene");
//   ShellServices::openCompanionApp();
#pragma once

#include <string>

class ShellServices {
public:
    // Keeps `kivID` as the saved sensor (the "kivid" setting, decimal text). Always true.
    static bool storeKivID(int kivID);

    // Whether the player has any stored session (the statistics have something to show).
    static bool hasStoredSessions();

    // The analytics event a scene logs once when it is set up.
    static void logSceneEvent(const std::string& name);

    // The companion app's page, from the configuration.
    static void setCompanionAppLink(const std::string& link);
    static const std::string& getCompanionAppLink();
    // Opens the companion app's page in the desktop's browser. Only an https link is opened, and
    // it is handed over as one argument, never through a shell: false otherwise or when no
    // browser starts.
    static bool openCompanionApp();
    static bool isOpenableLink(const std::string& link);
};

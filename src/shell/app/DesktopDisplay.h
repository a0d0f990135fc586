// DesktopDisplay: whether a window can be opened at all. Without a display the game would run
// on an off-screen surface nobody sees; the program says so and stops instead, unless --headless
// (or SDL_VIDEODRIVER=dummy/offscreen) asks for exactly that.
//
//   if (!cli.headless && !DesktopDisplay::present()) { explain, suggest --headless; return 2; }
#pragma once

#include <string>

struct DesktopDisplay {
    // Starts SDL's video once to see whether a display answers, and stops it again.
    static bool present();
    // What the player reads when there is none.
    static std::string missingMessage();
};

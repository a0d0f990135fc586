#include "shell/app/DesktopDisplay.h"

#include <SDL.h>

#include <cstdlib>
#include <cstring>

bool DesktopDisplay::present() {
    const char* driver = std::getenv("SDL_VIDEODRIVER");
    // An off-screen surface asked for by name is what the player wants.
    if (driver && (std::strcmp(driver, "dummy") == 0 || std::strcmp(driver, "offscreen") == 0)) return true;
    if (SDL_WasInit(SDL_INIT_VIDEO)) return true;
    if (SDL_InitSubSystem(SDL_INIT_VIDEO) != 0) return false;
    const char* chosen = SDL_GetCurrentVideoDriver();
    const bool visible = chosen && std::strcmp(chosen, "dummy") != 0 && std::strcmp(chosen, "offscreen") != 0;
    SDL_QuitSubSystem(SDL_INIT_VIDEO);
    return visible;
}

std::string DesktopDisplay::missingMessage() {
    return "there is no display to open the game's window on (neither DISPLAY nor WAYLAND_DISPLAY leads to "
           "one).\nStart it with --headless to play without a window, for example:\n"
           "  zindle --headless --screenshots ~/zindle-shots\n";
}

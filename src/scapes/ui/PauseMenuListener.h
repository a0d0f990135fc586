// PauseMenuListener: what the play scene does when the player leaves or restarts from the pause menu.
#pragma once

class PauseMenuListener {
public:
    virtual ~PauseMenuListener() = default;
    // Leave the session for the main menu.
    virtual void OnClose() = 0;
    // Start the level again from the beginning.
    virtual void OnRestart() = 0;
};

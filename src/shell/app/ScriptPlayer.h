// ScriptPlayer: plays the player's part from a script, as fingers and keys would: taps on what
// the screen shows, typed text, keys held and released (the simulated sensors' keys among them),
// waits for a scene or a text, and screenshots of the scenes it passes with an index page.
//
//   zindle --headless --script journey.txt --screenshots shots/
//
// One command a line; "#" starts a comment; arguments with spaces go in double quotes. A text
// argument "@KEY" is the string of that key in the current language, "#name" a node's name.
// "sleep" lets game time pass; the limits of the waits are seconds of the clock, so a script keeps
// its time-outs when --time-scale makes the game run faster than the clock.
//   wait-scene NAME [SECONDS]     until the running scene is NAME (default 30 s)
//   wait-text TEXT [SECONDS]      until a visible node shows TEXT
//   tap TEXT                      a press and release at the centre of the node showing TEXT
//   type TEXT                     text to the focused field ("\n" is Enter)
//   clear                         empties the focused field, as select-all and delete would
//   key NAME                      a press and release: Escape, Enter, Space, Left, Right, 0-9, a letter
//   hold NAME / release NAME      a press alone / a release alone (a sensor held by its key)
//   sleep SECONDS                 let the game run
//   screenshot NAME               DIR/NN-NAME.png, listed with the scene's name in DIR/index.html
//   expect-text TEXT              fails unless a visible node shows TEXT now
//   expect-no-text TEXT           fails when a visible node shows TEXT now
//   drag TEXT ACROSS UP [still]   a finger put on the node showing TEXT, moved by (ACROSS, UP) points, lifted
//                                 (after resting a moment with "still", so a list does not fly on)
//   type-file FILE [SECONDS]      types FILE's text once it exists and is not empty (a mailed code)
//   wait-file FILE [SECONDS]      until FILE exists and is not empty (a sign from whoever runs the script)
//   wait-scene-tapping NAME TEXT [SECONDS]  until the scene is NAME, tapping TEXT each time it shows
//   log TEXT                      a line on standard error
//   quit                          ends the program (the script's end does too)
#pragma once

#include <engine/events/KeyCode.h>
#include <engine/base/Types.h>

#include <functional>
#include <string>
#include <vector>

namespace engine {
class Node;
}

class ScriptPlayer {
public:
    struct Step {
        int line = 0;
        std::string command;
        std::vector<std::string> args;
    };
    // How the script ends: 0 played through, 3 a step failed or timed out.
    using Finished = std::function<void(int status, const std::string& message)>;

    // False with `error` naming the line when a command or its arguments are wrong.
    static bool parse(const std::string& text, std::vector<Step>* steps, std::string* error);
    static bool keyNamed(const std::string& name, engine::KeyCode* key);

    ScriptPlayer(std::vector<Step> steps, std::string screenshotDir, Finished finished);
    ~ScriptPlayer();

    // Game time runs `scale` times as fast as the clock (--time-scale): the waits' limits are
    // stretched by it, so they stay the clock's seconds. 1 by default.
    void setTimeScale(double scale) { m_timeScale = scale > 0 ? float(scale) : 1.0f; }
    // Starts playing on the director's scheduler, one step or wait per frame.
    void start();
    // One frame of the script (the scheduler calls it; tests may too). `dt` in seconds.
    void tick(float dt);
    bool isDone() const { return m_done; }
    // The screenshots taken, in order: file name and the scene it showed.
    const std::vector<std::pair<std::string, std::string>>& shots() const { return m_shots; }
    // How many times wait-scene-tapping answered what it waited through.
    int answers() const { return m_answers; }

    // The first visible node of the running scene that shows `text` ("@KEY", "#name" as above).
    static engine::Node* findShown(const std::string& text);

private:
    // True when the step is finished (done or failed); false to come back next frame.
    bool run(const Step& step, float dt);
    void fail(const Step& step, const std::string& why);
    void finish(int status, const std::string& message);
    void writeIndex() const;
    // Whether a wait of `limit` clock seconds is over.
    bool overLimit(float limit) const { return m_waited >= limit * m_timeScale; }

    std::vector<Step> m_steps;
    size_t m_next = 0;
    float m_waited = 0;  // game seconds in the current step
    float m_timeScale = 1;
    std::string m_screenshotDir;
    Finished m_finished;
    bool m_done = false;
    std::vector<std::pair<std::string, std::string>> m_shots;
    // A drag under way: the moves made so far (-1: none) and where the finger went down.
    int m_dragMoves = -1;
    // When wait-scene-tapping last tapped (in the step's time), and how many boxes it answered.
    float m_lastTap = -1000;
    int m_answers = 0;
    engine::Vec2 m_dragFrom;
};

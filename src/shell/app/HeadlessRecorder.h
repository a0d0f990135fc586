// HeadlessRecorder: what a run without a window does for its watcher. It writes screenshots named
// after the running scene into a folder it creates, answers the boxes a player would answer (the
// first button, after a pause), turns the guide's pages, and ends the run after a set time.
//
//   HeadlessRecorder recorder({"/tmp/shots", 60, true});
//   recorder.start();   // after the first scene runs
#pragma once

#include <string>

class HeadlessRecorder {
public:
    struct Options {
        std::string screenshotDir;  // "" writes none
        double endAfterSeconds = 0; // 0 runs until the window closes
        bool answerPrompts = false; // plays the player's part on boxes and the guide
        float firstShotSeconds = 1.0f;
        float shotEverySeconds = 5.0f;
        float answerAfterSeconds = 3.0f;
    };

    explicit HeadlessRecorder(Options options);
    ~HeadlessRecorder();

    // False when the screenshot folder cannot be made.
    bool start();
    // One frame of `dt` seconds; called by the scheduler.
    void tick(float dt);

    // The file a shot of `sceneName` gets, numbered in the order shots are taken.
    std::string shotPath(const std::string& sceneName);
    int getShotCount() const { return m_shots; }

private:
    void takeShot(const std::string& sceneName);
    bool answerOnePrompt();

    Options m_options;
    std::string m_sceneName;
    float m_sceneTime = 0;
    float m_nextShot = 0;
    float m_nextAnswer = 0;
    double m_runTime = 0;
    int m_shots = 0;
    bool m_dirReady = false;
};

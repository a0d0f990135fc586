// A headless director for tests: fixed frame time, a fake clock, and the player's hands.
//
//   engine::testing::Stage stage;
//   stage.run(MenuScene::create());
//   stage.step(0.5f);
//   ASSERT_TRUE(stage.tap(stage.findByText("Play")));
//   stage.step(0.1f);
#pragma once

#include <engine/base/Types.h>
#include <engine/events/KeyCode.h>

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

namespace engine {
class Node;
class Scene;
class View;
}  // namespace engine

namespace engine::testing {

struct StageOptions {
    // The window's size in pixels, which sets the visible size (height 768, width by aspect).
    Size frameSize{1024, 768};
    float frameTime = 1.0f / 60;
    // The fake wall clock at the start, in ms since the Unix epoch; it advances by the frame time.
    int64_t startTimeMs = 1'700'000'000'000;
    // Makes the view to draw into (an off-screen one), for screenshots; none draws nothing.
    std::function<std::unique_ptr<View>()> viewFactory;
};

// Owns the director for its lifetime: it starts from a fresh director and leaves one behind, and
// replaces the wall clock with a fake one. One stage at a time.
class Stage {
public:
    explicit Stage(StageOptions options = {});
    ~Stage();
    Stage(const Stage&) = delete;
    Stage& operator=(const Stage&) = delete;

    // Runs `scene` as the first (or a replacing) scene and steps one frame so it has entered.
    void run(Scene* scene);
    // Runs whole frames of the fixed frame time until `seconds` have passed (at least one frame).
    void step(float seconds);
    void stepFrames(int frames);
    // The fake clock, in ms.
    int64_t nowMs() const { return m_nowMs; }

    // The player's hands. Each call runs one frame and delivers its input in that frame's input
    // phase, where the window's would be: what a handler starts sees the rest of that frame
    // (actions, timers) exactly as in the game.
    // A press and release at the centre of the node's box / at a point in design units, in one
    // frame. Returns whether a listener claimed the press. A null node returns false.
    bool tap(const Node* node);
    bool tap(const Vec2& point);
    // Taps on each node in turn, all in the input phase of one frame (a quick double tap, or two
    // fingers at once); the number of taps a listener claimed.
    int tapInOneFrame(const std::vector<const Node*>& nodes);
    // Press at `from`, `moves` moves along the line, release at `to`: a frame each.
    bool drag(const Vec2& from, const Vec2& to, int moves = 5);
    bool touchDown(const Vec2& point);
    void touchMove(const Vec2& point);
    void touchUp(const Vec2& point);

    // Types UTF-8 text, one character at a time but in one frame, to the focused text input: "\n"
    // is the Enter key and "\b" is Backspace.
    void type(const std::string& text);
    void pressKey(KeyCode key);
    void releaseKey(KeyCode key);
    // Turns the mouse wheel by `lines` (> 0: towards the end of a text).
    void scrollWheel(float lines);
    // The same with the pointer over the design point `at`.
    void scrollWheel(float lines, const Vec2& at);

    // The first node of the running scene, in tree order, with that name / tag / shown text; null
    // when none. The "all" forms list every match.
    Node* findByName(const std::string& name) const;
    Node* findByTag(int tag) const;
    Node* findByText(const std::string& text) const;
    std::vector<Node*> findAll(const std::function<bool(const Node*)>& match) const;
    // The world centre of a node's box.
    static Vec2 centreOf(const Node* node);

    void enterBackground();
    void enterForeground();

    // Writes the last drawn frame as PNG; false without a view.
    bool screenshot(const std::string& path);

private:
    // Runs one frame that delivers `input` in its input phase.
    void inputFrame(std::function<void()> input);
    void deliverInput();

    StageOptions m_options;
    int64_t m_nowMs;
    std::vector<std::function<void()>> m_input;
};

}  // namespace engine::testing

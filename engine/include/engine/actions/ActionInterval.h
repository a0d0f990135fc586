// Actions that run over a duration, and the built-in property tweens.
//
//   node->runAction(engine::FadeTo::create(0.7f, 0));
//   node->runAction(engine::MoveBy::create(0.6f, {-1024, 0}));
//
// A program-defined interval action derives from ActionInterval and overrides startWithTarget
// (calling the base), update(t), clone() and reverse().
#pragma once

#include <engine/scene/Action.h>
#include <engine/base/Types.h>

#include <cstdint>

namespace engine {

// Spreads its duration over the frames: each step adds the frame time and applies
// update(elapsed / duration). A duration of 0 completes in its first step at t = 1.
class ActionInterval : public FiniteTimeAction {
public:
    void startWithTarget(Node* target) override;
    void step(float dt) override;
    bool isDone() const override;
    ActionInterval* clone() const override = 0;
    ActionInterval* reverse() const override { return nullptr; }
    // Seconds stepped since the start.
    double getElapsed() const { return m_elapsed; }

protected:
    explicit ActionInterval(float duration = 0) : FiniteTimeAction(duration) {}
    // Time summed over many float frame times misses round durations by a hair.
    static constexpr double TIME_EPSILON = 1e-6;

private:
    double m_elapsed = 0;
};

// Waits. A negative delay counts as 0.
class DelayTime : public ActionInterval {
    ENGINE_CREATABLE;

public:
    static DelayTime* create(float duration);
    DelayTime* clone() const override;
    DelayTime* reverse() const override;

private:
    using ActionInterval::ActionInterval;
};

// Opacity from its value at the start to `opacity`.
class FadeTo : public ActionInterval {
    ENGINE_CREATABLE;

public:
    static FadeTo* create(float duration, uint8_t opacity);
    void startWithTarget(Node* target) override;
    void update(float t) override;
    FadeTo* clone() const override;

protected:
    FadeTo(float duration, uint8_t opacity) : ActionInterval(duration), m_toOpacity(opacity) {}

    uint8_t m_fromOpacity = 0;
    uint8_t m_toOpacity;
};

// Opacity to 255.
class FadeIn : public FadeTo {
    ENGINE_CREATABLE;

public:
    static FadeIn* create(float duration);
    FadeIn* clone() const override;
    FadeTo* reverse() const override;

private:
    explicit FadeIn(float duration) : FadeTo(duration, 255) {}
};

// Opacity to 0.
class FadeOut : public FadeTo {
    ENGINE_CREATABLE;

public:
    static FadeOut* create(float duration);
    FadeOut* clone() const override;
    FadeTo* reverse() const override;

private:
    explicit FadeOut(float duration) : FadeTo(duration, 0) {}
};

// Position from its value at the start to `position`.
class MoveTo : public ActionInterval {
    ENGINE_CREATABLE;

public:
    static MoveTo* create(float duration, const Vec2& position);
    void startWithTarget(Node* target) override;
    void update(float t) override;
    MoveTo* clone() const override;

private:
    MoveTo(float duration, const Vec2& position) : ActionInterval(duration), m_to(position) {}

    Vec2 m_from;
    Vec2 m_to;
};

// Position moved by `delta` from its value at the start.
class MoveBy : public ActionInterval {
    ENGINE_CREATABLE;

public:
    static MoveBy* create(float duration, const Vec2& delta);
    void startWithTarget(Node* target) override;
    void update(float t) override;
    MoveBy* clone() const override;
    MoveBy* reverse() const override;

private:
    MoveBy(float duration, const Vec2& delta) : ActionInterval(duration), m_delta(delta) {}

    Vec2 m_from;
    Vec2 m_delta;
};

// Scale from its value at the start to the given one.
class ScaleTo : public ActionInterval {
    ENGINE_CREATABLE;

public:
    static ScaleTo* create(float duration, float scale) { return create(duration, scale, scale); }
    static ScaleTo* create(float duration, float scaleX, float scaleY);
    void startWithTarget(Node* target) override;
    void update(float t) override;
    ScaleTo* clone() const override;

private:
    ScaleTo(float duration, float sx, float sy) : ActionInterval(duration), m_toX(sx), m_toY(sy) {}

    float m_fromX = 1, m_fromY = 1;
    float m_toX, m_toY;
};

// Rotation turned by `degrees` (clockwise positive) from its value at the start.
class RotateBy : public ActionInterval {
    ENGINE_CREATABLE;

public:
    static RotateBy* create(float duration, float degrees);
    void startWithTarget(Node* target) override;
    void update(float t) override;
    RotateBy* clone() const override;
    RotateBy* reverse() const override;

private:
    RotateBy(float duration, float degrees) : ActionInterval(duration), m_delta(degrees) {}

    float m_from = 0;
    float m_delta;
};

// Colour from its value at the start to `color`.
class TintTo : public ActionInterval {
    ENGINE_CREATABLE;

public:
    static TintTo* create(float duration, const Color3B& color);
    static TintTo* create(float duration, uint8_t r, uint8_t g, uint8_t b) {
        return create(duration, Color3B(r, g, b));
    }
    void startWithTarget(Node* target) override;
    void update(float t) override;
    TintTo* clone() const override;

private:
    TintTo(float duration, const Color3B& color) : ActionInterval(duration), m_to(color) {}

    Color3B m_from;
    Color3B m_to;
};

}  // namespace engine

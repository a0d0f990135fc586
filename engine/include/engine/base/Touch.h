// One touch (on the desktop, the mouse button held down) in design units, y up.
//
//   bool onTouchBegan(engine::Touch* touch, engine::Event*) {
//       return button->getBoundingBox().containsPoint(touch->getLocation()); }
#pragma once

#include <engine/base/Types.h>

namespace engine {

// Where a touch is now, where it was at the last move and where it started.
class Touch {
public:
    int getId() const { return m_id; }
    Vec2 getLocation() const { return m_location; }
    Vec2 getPreviousLocation() const { return m_previous; }
    Vec2 getStartLocation() const { return m_start; }
    Vec2 getDelta() const { return m_location - m_previous; }

    // Starts the touch at `location`.
    void begin(int id, const Vec2& location) {
        m_id = id;
        m_location = m_previous = m_start = location;
    }
    void moveTo(const Vec2& location) {
        m_previous = m_location;
        m_location = location;
    }

private:
    int m_id = 0;
    Vec2 m_location;
    Vec2 m_previous;
    Vec2 m_start;
};

}  // namespace engine

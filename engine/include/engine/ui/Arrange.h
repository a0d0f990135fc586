// Places nodes by rule instead of by hand-made coordinates: pinned to a spot of an area (the
// visible area, a panel's inside), in columns and rows with spacing, in rows that wrap, spread
// evenly, and text fitted inside its box. Everything works on the nodes' bounding boxes in their
// parent's space, so a node keeps its own anchor point and scale, and a longer text or another
// window shape moves what follows it.
//
//   using namespace engine::ui::arrange;
//   const engine::Rect panel = inside(panelNode);
//   float below = column({emailBox, passwordBox}, inset(panel, 0, 10), 12);   // top down, centred
//   row({prefix, phone}, {panel.getMinX(), below - 60, panel.size.width, 60}, 10);
//   pin(back, visibleArea(), BOTTOM_LEFT, {20, 20});                        // 20 in from the corner
//   fitText(caption, {300, 40});                                            // wraps, then shrinks
#pragma once

#include <engine/base/Types.h>

#include <vector>

namespace engine {
class Node;
}

namespace engine::ui::arrange {

// Spots of a box, as fractions of its width and height from its lower-left corner.
inline constexpr Vec2 BOTTOM_LEFT{0, 0};
inline constexpr Vec2 BOTTOM{0.5f, 0};
inline constexpr Vec2 BOTTOM_RIGHT{1, 0};
inline constexpr Vec2 LEFT{0, 0.5f};
inline constexpr Vec2 CENTRE{0.5f, 0.5f};
inline constexpr Vec2 RIGHT{1, 0.5f};
inline constexpr Vec2 TOP_LEFT{0, 1};
inline constexpr Vec2 TOP{0.5f, 1};
inline constexpr Vec2 TOP_RIGHT{1, 1};

// The visible area in design units: where a scene's children are seen.
Rect visibleArea();
// The inside of a node, in its own space: where its children go ({0, 0} to its content size).
Rect inside(const Node* node);
// `area` made smaller by `dx` on the left and right and by `dy` at the bottom and top.
Rect inset(const Rect& area, float dx, float dy);
// The part of `area` from `top` down to its bottom (the room left under what was placed).
Rect below(const Rect& area, float top);
// A strip of `area`'s width, `height` high, hanging from `top` (a row's place under the last).
Rect band(const Rect& area, float top, float height);

// The node's bounding box in its parent's space.
Rect boxOf(const Node* node);
// Moves the node so that its box's lower-left corner is at `corner`.
void moveBoxTo(Node* node, const Vec2& corner);
// Moves the node so that the spot `spot` of its box sits on the same spot of `area`, moved by
// `inwards` towards the area's inside (so {20, 20} is 20 in from any corner, and ignored across
// an axis where the spot is in the middle).
void pin(Node* node, const Rect& area, const Vec2& spot, const Vec2& inwards = Vec2::ZERO);

// One under another from the top of `area`, `spacing` apart, each at `alignX` across the area (0
// against its left edge, 0.5 centred, 1 against its right edge). Null and hidden nodes take no
// room. Returns the y of the lowest box's bottom.
float column(const std::vector<Node*>& nodes, const Rect& area, float spacing, float alignX = 0.5f);
// One beside another, `spacing` apart; the whole row at `alignX` across `area` and each node at
// `alignY` up it. Null and hidden nodes take no room. Returns the row's width.
float row(const std::vector<Node*>& nodes, const Rect& area, float spacing, float alignX = 0.5f,
          float alignY = 0.5f);
// A row that starts a new line under the last when the next node would cross the area's right
// edge; lines from the top of `area`, `lineSpacing` apart, each at `alignX` across, the nodes of a
// line centred on its middle. Returns the y of the last line's bottom.
float flow(const std::vector<Node*>& nodes, const Rect& area, float spacing, float lineSpacing,
           float alignX = 0.5f);
// Each node centred in an equal share of the area's width, at `alignY` up it.
void spread(const std::vector<Node*>& nodes, const Rect& area, float alignY = 0.5f);

// The smallest rectangle holding the boxes of the shown nodes (an empty one at the origin for none).
Rect boundsOf(const std::vector<Node*>& nodes);
// Sizes `container` to hold `children` (nodes placed in it) exactly, moving them so that their
// bounds start at its lower-left corner; the container keeps its anchor point's place.
void wrap(Node* container, const std::vector<Node*>& children);

// Scales the node down, never up, so that its box fits `size`. Returns its scale.
float fit(Node* node, const Size& size);
// A label or text widget wrapped at the box's width, then shrunk until it fits the box's height
// (a height of 0 keeps any height). Other nodes are only shrunk. Returns its scale.
float fitText(Node* text, const Size& box);

}  // namespace engine::ui::arrange

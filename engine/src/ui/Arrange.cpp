/*
 * Places nodes by their bounding boxes inside a rectangle, with y growing upwards, so lists fill
 * from the top edge down. The layout functions measure through boxOf and move through moveBoxTo,
 * which lets them ignore anchor points and scale. Areas must be given in the coordinates of the
 * nodes' parent, because that is where bounding boxes and positions live. Alignments and spots are
 * fractions: 0 is left or bottom, 1 is right or top.
 */
#include <engine/ui/Arrange.h>

#include <engine/base/Screen.h>
#include <engine/scene/Label.h>
#include <engine/scene/Node.h>
#include <engine/ui/Text.h>

#include <algorithm>

namespace engine::ui::arrange {

namespace {

// Null and hidden nodes are passed over by the list layouts and leave no gap. They are not moved,
// so a node shown later needs the layout run again.
bool takesRoom(const Node* node) {
    return node != nullptr && node->isVisible();
}

// The offset towards the inside of an area for a spot on one axis: none in the middle.
float inwardsAlong(float spot, float inwards) {
    if (spot < 0.5f) return inwards;
    if (spot > 0.5f) return -inwards;
    return 0;
}

}  // namespace

Rect visibleArea() {
    return {Vec2::ZERO, Screen::getVisibleSize()};
}

Rect inside(const Node* node) {
    return {Vec2::ZERO, node->getContentSize()};
}

// Too large an inset gives size 0, not a negative one, but the corner still moves by the full
// amount: a width of 10 with dx 8 starts 8 further in and is 0 wide.
Rect inset(const Rect& area, float dx, float dy) {
    return {area.getMinX() + dx, area.getMinY() + dy, std::max(0.0f, area.size.width - 2 * dx),
            std::max(0.0f, area.size.height - 2 * dy)};
}

// Keeps the part of the area under the line at top. A line above the area leaves it whole, and one
// under it leaves height 0.
Rect below(const Rect& area, float top) {
    const float height = std::clamp(top - area.getMinY(), 0.0f, area.size.height);
    return {area.getMinX(), area.getMinY(), area.size.width, height};
}

// Hangs down from top and is not clipped to the area, so it can reach past the area's edges.
Rect band(const Rect& area, float top, float height) {
    return {area.getMinX(), top - height, area.size.width, height};
}

Rect boxOf(const Node* node) {
    return node->getBoundingBox();
}

void moveBoxTo(Node* node, const Vec2& corner) {
    const Rect box = boxOf(node);
    // Shifts by the distance between the corners instead of setting the corner as position, since
    // the position refers to the anchor point.
    node->setPosition(node->getPosition() + (corner - box.origin));
}

// Lines up the same fraction of the box and of the area, then shifts inwards. In an area from 0 to
// 200, a box 40 wide with spot 1 and an inwards of 10 has its right edge at 190 and its left at
// 150.
void pin(Node* node, const Rect& area, const Vec2& spot, const Vec2& inwards) {
    const Rect box = boxOf(node);
    const Vec2 target(area.getMinX() + spot.x * area.size.width + inwardsAlong(spot.x, inwards.x),
                      area.getMinY() + spot.y * area.size.height + inwardsAlong(spot.y, inwards.y));
    moveBoxTo(node, {target.x - spot.x * box.size.width, target.y - spot.y * box.size.height});
}

// Returns the lower edge of the last node placed, without trailing spacing, or the area's top if
// none takes room. From a top of 100, heights 30 and 20 with spacing 10 end at 40.
float column(const std::vector<Node*>& nodes, const Rect& area, float spacing, float alignX) {
    float top = area.getMaxY();
    float bottom = top;
    for (Node* node : nodes) {
        if (!takesRoom(node)) continue;
        const Size size = boxOf(node).size;
        moveBoxTo(node, {area.getMinX() + alignX * (area.size.width - size.width), top - size.height});
        bottom = top - size.height;
        top = bottom - spacing;
    }
    return bottom;
}

// Measures first, since the total width decides where the row starts. Widths 30 and 50 with
// spacing 10 make 90, so in an area 200 wide alignX 0.5 starts 55 in. The returned width can
// exceed the area's, as nothing wraps here.
float row(const std::vector<Node*>& nodes, const Rect& area, float spacing, float alignX, float alignY) {
    float width = 0;
    int count = 0;
    for (const Node* node : nodes) {
        if (!takesRoom(node)) continue;
        width += boxOf(node).size.width + (count++ > 0 ? spacing : 0);
    }
    float x = area.getMinX() + alignX * (area.size.width - width);
    for (Node* node : nodes) {
        if (!takesRoom(node)) continue;
        const Size size = boxOf(node).size;
        moveBoxTo(node, {x, area.getMinY() + alignY * (area.size.height - size.height)});
        x += size.width + spacing;
    }
    return width;
}

float flow(const std::vector<Node*>& nodes, const Rect& area, float spacing, float lineSpacing, float alignX) {
    // Lines first, so that each can be aligned as a whole.
    struct Line {
        std::vector<Node*> nodes;
        float width = 0;
        float height = 0;
    };
    std::vector<Line> lines(1);
    for (Node* node : nodes) {
        if (!takesRoom(node)) continue;
        const Size size = boxOf(node).size;
        Line* line = &lines.back();
        // The check for an empty line lets a node wider than the area sit alone on a line instead
        // of leaving an empty one before it. With a width of 100 and spacing 10, nodes of 60 and
        // 50 need 120, so the second one wraps.
        if (!line->nodes.empty() && line->width + spacing + size.width > area.size.width) {
            // Growing the vector may move the lines, so the pointer is taken anew.
            line = &lines.emplace_back();
        }
        line->width += (line->nodes.empty() ? 0 : spacing) + size.width;
        line->height = std::max(line->height, size.height);
        line->nodes.push_back(node);
    }
    float top = area.getMaxY();
    float bottom = top;
    for (const Line& line : lines) {
        if (line.nodes.empty()) continue;
        // Nodes of different heights are centred on the middle of their line, whose height is that
        // of its tallest node.
        const float middle = top - line.height / 2;
        float x = area.getMinX() + alignX * (area.size.width - line.width);
        for (Node* node : line.nodes) {
            const Size size = boxOf(node).size;
            moveBoxTo(node, {x, middle - size.height / 2});
            x += size.width + spacing;
        }
        bottom = top - line.height;
        top = bottom - lineSpacing;
    }
    return bottom;
}

// Gives each shown node an equal share of the width and centres it there, whatever its own width.
// Three nodes in 300 have their centres at 50, 150 and 250.
void spread(const std::vector<Node*>& nodes, const Rect& area, float alignY) {
    std::vector<Node*> shown;
    std::copy_if(nodes.begin(), nodes.end(), std::back_inserter(shown), takesRoom);
    if (shown.empty()) return;
    const float share = area.size.width / static_cast<float>(shown.size());
    for (size_t i = 0; i < shown.size(); ++i) {
        const Size size = boxOf(shown[i]).size;
        const float centre = area.getMinX() + share * (static_cast<float>(i) + 0.5f);
        moveBoxTo(shown[i], {centre - size.width / 2, area.getMinY() + alignY * (area.size.height - size.height)});
    }
}

Rect boundsOf(const std::vector<Node*>& nodes) {
    // The first box sets the limits. Starting from zero would wrongly pull the origin into the
    // result. With no node to measure, the result is an empty rectangle at the origin.
    bool any = false;
    float minX = 0, minY = 0, maxX = 0, maxY = 0;
    for (const Node* node : nodes) {
        if (!takesRoom(node)) continue;
        const Rect box = boxOf(node);
        minX = any ? std::min(minX, box.getMinX()) : box.getMinX();
        minY = any ? std::min(minY, box.getMinY()) : box.getMinY();
        maxX = any ? std::max(maxX, box.getMaxX()) : box.getMaxX();
        maxY = any ? std::max(maxY, box.getMaxY()) : box.getMaxY();
        any = true;
    }
    return {minX, minY, maxX - minX, maxY - minY};
}

void wrap(Node* container, const std::vector<Node*>& children) {
    const Rect bounds = boundsOf(children);
    // Hidden children move too, though they do not count in the bounds, so they keep their place
    // relative to the visible ones.
    for (Node* child : children) {
        if (child != nullptr) child->setPosition(child->getPosition() - bounds.origin);
    }
    container->setContentSize(bounds.size);
}

// Only shrinks, and keeps the proportions by using the smaller factor: 200 x 50 into 100 x 40
// gives 0.5 and 0.8, so 0.5 is used. A height of 0 or less sets no height limit. The factor
// multiplies the existing scale, so a node scaled down earlier does not grow back.
float fit(Node* node, const Size& size) {
    const Size box = boxOf(node).size;
    float factor = 1;
    if (box.width > size.width && box.width > 0) factor = std::min(factor, size.width / box.width);
    if (size.height > 0 && box.height > size.height) factor = std::min(factor, size.height / box.height);
    if (factor < 1) node->setScale(node->getScaleX() * factor, node->getScaleY() * factor);
    return node->getScaleX();
}

float fitText(Node* text, const Size& box) {
    // Wrapped in the text's own units, which its scale turns into the box's.
    const float scale = text->getScaleX() > 0 ? text->getScaleX() : 1;
    // A scale of 0.5 and a box 100 wide wrap the text at 200 of its own units. fit() then shrinks
    // what is still too large, such as text that is now too tall.
    if (boxOf(text).size.width > box.width) {
        if (auto* label = dynamic_cast<Label*>(text)) {
            label->setMaxLineWidth(box.width / scale);
        } else if (auto* widget = dynamic_cast<Text*>(text)) {
            widget->setTextAreaSize({box.width / scale, 0});
        }
    }
    return fit(text, box);
}

}  // namespace engine::ui::arrange

/*
 * Grows a box from the parent's origin over each child in turn; because it starts at zero, a lone
 * child at x = 20, 30 wide, gives a width of 50.
 */
#include "scapes/ui/NodeLayout.h"

#include <engine/scene/Node.h>

#include <algorithm>

void NodeLayout::updateNodeContentSize(engine::Node* node) {
    if (!node) return;
    float minX = 0, minY = 0, maxX = 0, maxY = 0;
    for (const engine::Node* child : node->getChildren()) {
        const engine::Vec2& position = child->getPosition();
        const engine::Size& size = child->getContentSize();
        minX = std::min(minX, position.x);
        minY = std::min(minY, position.y);
        maxX = std::max(maxX, position.x + size.width);
        maxY = std::max(maxY, position.y + size.height);
    }
    node->setContentSize({maxX - minX, maxY - minY});
}

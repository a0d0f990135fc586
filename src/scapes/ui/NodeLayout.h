// NodeLayout: sizes a node to the box its children span, for containers that grow with what is
// added to them (the pause menu, the progress bar, the sensor sprite, the statistics graphs).
//
//   node->addChild(piece);
//   NodeLayout::updateNodeContentSize(node);
#pragma once

namespace engine {
class Node;
}

class NodeLayout {
public:
    // Sets the node's content size to the box of its children's positions and sizes, widened to
    // hold the node's own origin; the children's anchors and scales are not counted.
    static void updateNodeContentSize(engine::Node* node);
};

// LayoutCheck: what a player would see wrong on a screen, checked on the headless stage.
//
//   stage->run(MyScene::createScene());
//   stage->step(0.5f);
//   expectCleanLayout(engine::Director::getInstance()->getRunningScene(), "options, de_DE");
//   for (const std::string& problem : layoutProblems(scene)) ...   // the faults, one line each
//
// Three rules, over what is shown now (hidden subtrees, fully transparent nodes and whatever a
// clipping ancestor cuts away are not seen):
// - no two labels overlap;
// - no label spills out of its box (the nearest image or button it sits on) or off the screen;
// - no button or menu item has another node drawn over its centre.
// An open popup or box hides what is behind its full-screen blocker: only what is drawn after the
// last blocker is checked.
#pragma once

#include <engine/app/Director.h>
#include <engine/base/Types.h>
#include <engine/scene/DrawNode.h>
#include <engine/scene/Label.h>
#include <engine/scene/RichText.h>
#include <engine/scene/Scale9Sprite.h>
#include <engine/scene/Sprite.h>
#include <engine/scene/LayerColor.h>
#include <engine/scene/Node.h>
#include <engine/ui/Button.h>
#include <engine/ui/ImageView.h>
#include <engine/ui/Layout.h>
#include <engine/ui/MenuItem.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <optional>
#include <string>
#include <vector>

namespace layout_check {

// How far two boxes may run into each other (antialiased edges, line spacing) before it shows.
constexpr float kSlack = 1.5f;

inline engine::Rect worldBox(const engine::Node* node) {
    const engine::Size size = node->getContentSize();
    const engine::Vec2 corners[] = {node->convertToWorldSpace({0, 0}), node->convertToWorldSpace({size.width, 0}),
                                    node->convertToWorldSpace({0, size.height}),
                                    node->convertToWorldSpace({size.width, size.height})};
    float minX = corners[0].x, maxX = corners[0].x, minY = corners[0].y, maxY = corners[0].y;
    for (const engine::Vec2& c : corners) {
        minX = std::min(minX, c.x);
        maxX = std::max(maxX, c.x);
        minY = std::min(minY, c.y);
        maxY = std::max(maxY, c.y);
    }
    return {minX, minY, maxX - minX, maxY - minY};
}

inline std::optional<engine::Rect> intersection(const engine::Rect& a, const engine::Rect& b) {
    const float minX = std::max(a.getMinX(), b.getMinX());
    const float maxX = std::min(a.getMaxX(), b.getMaxX());
    const float minY = std::max(a.getMinY(), b.getMinY());
    const float maxY = std::min(a.getMaxY(), b.getMaxY());
    if (maxX <= minX || maxY <= minY) return std::nullopt;
    return engine::Rect(minX, minY, maxX - minX, maxY - minY);
}

// Shown: it and every ancestor visible, and not faded out completely.
inline bool isShown(const engine::Node* node) {
    for (const engine::Node* n = node; n; n = n->getParent()) {
        if (!n->isVisible() || n->getScaleX() == 0 || n->getScaleY() == 0) return false;
    }
    return node->getDisplayedOpacity() > 0;
}

// The part of the node's box that its clipping ancestors let through; none when all is cut.
inline std::optional<engine::Rect> seenBox(const engine::Node* node) {
    std::optional<engine::Rect> box = worldBox(node);
    for (const engine::Node* n = node->getParent(); n && box; n = n->getParent()) {
        if (auto* layout = dynamic_cast<const engine::ui::Layout*>(n); layout && layout->isClippingEnabled()) {
            box = intersection(*box, worldBox(layout));
        }
    }
    return box;
}

inline std::string describe(const engine::Node* node) {
    std::string text = node->getShownText();
    if (auto* rich = dynamic_cast<const engine::RichText*>(node); rich && text.empty()) text = "(rich text)";
    if (text.size() > 40) text = text.substr(0, 37) + "...";
    std::string name = node->getName().empty() ? "" : " [" + node->getName() + "]";
    if (name.empty()) {
        for (const engine::Node* n = node->getParent(); n; n = n->getParent()) {
            if (!n->getName().empty()) {
                name = " in [" + n->getName() + "]";
                break;
            }
        }
    }
    return "\"" + text + "\"" + name;
}

inline bool isText(const engine::Node* node) {
    if (dynamic_cast<const engine::Label*>(node)) {
        const std::string text = node->getShownText();
        return text.find_first_not_of(" \t\n") != std::string::npos;
    }
    return dynamic_cast<const engine::RichText*>(node) != nullptr;
}

// What a label sits on: the nearest image, button or menu item among its ancestors (a callout's
// lines sit on their item, not on the graph it pops out of).
inline const engine::Node* boxOf(const engine::Node* label) {
    for (const engine::Node* n = label->getParent(); n; n = n->getParent()) {
        if (auto* sprite = dynamic_cast<const engine::Sprite*>(n); sprite && !sprite->getTexture()) continue;
        if (dynamic_cast<const engine::Sprite*>(n) || dynamic_cast<const engine::ui::Button*>(n) ||
            dynamic_cast<const engine::MenuItem*>(n) ||
            dynamic_cast<const engine::ui::ImageView*>(n) || dynamic_cast<const engine::Scale9Sprite*>(n)) {
            return n;
        }
    }
    return nullptr;
}

inline bool draws(const engine::Node* node) {
    // A sprite without an image (a holder of other nodes) draws nothing of its own.
    if (auto* sprite = dynamic_cast<const engine::Sprite*>(node)) return sprite->getTexture() != nullptr;
    return dynamic_cast<const engine::Label*>(node) ||
           dynamic_cast<const engine::RichText*>(node) || dynamic_cast<const engine::Scale9Sprite*>(node) ||
           dynamic_cast<const engine::LayerColor*>(node) || dynamic_cast<const engine::DrawNode*>(node) ||
           dynamic_cast<const engine::ui::ImageView*>(node) || dynamic_cast<const engine::ui::Button*>(node);
}

inline bool isAncestor(const engine::Node* maybeAncestor, const engine::Node* node) {
    for (const engine::Node* n = node; n; n = n->getParent()) {
        if (n == maybeAncestor) return true;
    }
    return false;
}

// A button that the player can press: a titled or image button, or a menu item. The full-screen
// blockers behind popups and boxes are buttons too, but they are there to be covered.
inline bool isBlocker(const engine::Node* node, const engine::Size& visible) {
    auto* button = dynamic_cast<const engine::ui::Button*>(node);
    const engine::Size size = node->getContentSize();
    return button && button->getTitleText().empty() && size.width >= visible.width - 1 &&
           size.height >= visible.height - 1;
}

inline bool isPressable(const engine::Node* node, const engine::Size& visible) {
    if (auto* button = dynamic_cast<const engine::ui::Button*>(node)) {
        return button->isTouchEnabled() && !isBlocker(node, visible);
    }
    if (auto* item = dynamic_cast<const engine::MenuItem*>(node)) return item->isEnabled();
    return false;
}

}  // namespace layout_check

// Every layout fault of what `root` shows now, one line each; empty when the screen is clean.
inline std::vector<std::string> layoutProblems(const engine::Node* root) {
    using namespace layout_check;
    std::vector<std::string> problems;
    if (!root) return problems;
    const engine::Size visible = engine::Director::getInstance()->getVisibleSize();
    const engine::Rect screen(0, 0, visible.width, visible.height);

    std::vector<engine::Node*> drawn;
    engine::Director::getInstance()->appendNodesInDrawOrder(drawn);
    // What an open popup or box puts its full-screen blocker over is out of sight: only what is
    // drawn after the last blocker is looked at.
    std::vector<engine::Node*> inRoot;
    for (engine::Node* node : drawn) {
        if (!isAncestor(root, node) || !isShown(node)) continue;
        if (isBlocker(node, visible)) {
            inRoot.clear();
            continue;
        }
        inRoot.push_back(node);
    }

    struct Seen {
        const engine::Node* node;
        engine::Rect box;
    };
    std::vector<Seen> texts;
    for (const engine::Node* node : inRoot) {
        if (!isText(node)) continue;
        const std::optional<engine::Rect> box = seenBox(node);
        // A node wholly outside the screen (a neighbour page waiting beside it) is not seen at all.
        if (!box || !intersection(*box, screen)) continue;
        texts.push_back({node, *box});
        // Text that a scroll view cuts off is not off the screen: only what is seen counts.
        const engine::Rect whole = worldBox(node);
        const engine::Rect& seen = *box;
        if (seen.getMinX() < -kSlack || seen.getMinY() < -kSlack || seen.getMaxX() > screen.getMaxX() + kSlack ||
            seen.getMaxY() > screen.getMaxY() + kSlack) {
            problems.push_back("label " + describe(node) + " runs off the screen");
        }
        if (const engine::Node* owner = boxOf(node); owner && isShown(owner)) {
            const engine::Rect ownerBox = worldBox(owner);
            if (whole.getMinX() < ownerBox.getMinX() - kSlack || whole.getMaxX() > ownerBox.getMaxX() + kSlack ||
                whole.getMinY() < ownerBox.getMinY() - kSlack || whole.getMaxY() > ownerBox.getMaxY() + kSlack) {
                problems.push_back("label " + describe(node) + " spills out of its box");
            }
        }
    }
    for (size_t i = 0; i < texts.size(); ++i) {
        for (size_t j = i + 1; j < texts.size(); ++j) {
            const auto overlap = intersection(texts[i].box, texts[j].box);
            if (overlap && overlap->size.width > 2 * kSlack && overlap->size.height > 2 * kSlack) {
                problems.push_back("labels " + describe(texts[i].node) + " and " + describe(texts[j].node) + " overlap");
            }
        }
    }

    for (size_t i = 0; i < inRoot.size(); ++i) {
        const engine::Node* button = inRoot[i];
        if (!isPressable(button, visible)) continue;
        const std::optional<engine::Rect> box = seenBox(button);
        if (!box || !intersection(*box, screen)) continue;
        const engine::Vec2 centre(box->getMidX(), box->getMidY());
        for (size_t j = i + 1; j < inRoot.size(); ++j) {
            const engine::Node* other = inRoot[j];
            if (!draws(other) || isAncestor(button, other) || isAncestor(other, button)) continue;
            const std::optional<engine::Rect> otherBox = seenBox(other);
            if (otherBox && otherBox->containsPoint(centre)) {
                // Behind an open popup or box: out of reach on purpose.
                problems.push_back("button " + describe(button) + " is covered by " + describe(other));
                break;
            }
        }
    }
    return problems;
}

// Fails the test once for every layout fault of what `root` shows, saying where it was looked at.
inline void expectCleanLayout(const engine::Node* root, const std::string& where) {
    for (const std::string& problem : layoutProblems(root)) ADD_FAILURE() << where << ": " << problem;
}

#include "scapes/ui/ProgressBar.h"

#include "shell/ui/AppUtils.h"

#include <engine/scene/Sprite.h>

#include <algorithm>

// ---- segments ----

ProgressBar::ProgressBarElement* ProgressBar::ProgressBarElement::create(float lower, float upper) {
    auto* element = new ProgressBarElement(lower, upper);
    if (!element->init()) {
        delete element;
        return nullptr;
    }
    element->autorelease();
    return element;
}

bool ProgressBar::ProgressBarElement::init() {
    if (!Node::init()) return false;
    m_base = engine::Sprite::create("ProgressBar/progressBlue.png");
    m_base->setAnchorPoint({0, 0});
    m_base->setPosition(0, 0);
    addChild(m_base);
    m_fill = engine::Sprite::create("ProgressBar/progressGreen.png");
    m_fill->setAnchorPoint({0, 0});
    m_fill->setPosition(0, 0);
    addChild(m_fill);
    // A new segment shows no progress yet.
    UpdateCumRel(m_lower);
    return true;
}

void ProgressBar::ProgressBarElement::UpdateCumRel(float value) {
    int opacity;
    // Written so that a segment without width, and a value that is not a number, never divide.
    if (!(value > m_lower)) {
        opacity = 0;
    } else if (value > m_upper) {
        opacity = 255;
    } else {
        opacity = static_cast<int>((value - m_lower) / (m_upper - m_lower) * 255);
    }
    m_fill->setOpacity(static_cast<uint8_t>(opacity));
}

void ProgressBar::ProgressBarElement::addChild(engine::Node* child, int localZOrder) {
    Node::addChild(child, localZOrder);
    AppUtils::updateNodeContentSize(this);
}

// ---- the bar ----

ProgressBar* ProgressBar::create(int segments, float maximum) {
    auto* bar = new ProgressBar();
    if (!bar->init(segments, maximum)) {
        delete bar;
        return nullptr;
    }
    bar->autorelease();
    return bar;
}

bool ProgressBar::init(int segments, float maximum) {
    if (!Node::init()) return false;
    // The count comes from a pack's file: each segment is two sprites, so it is bounded.
    m_numElements = std::clamp(segments, 0, MAX_SEGMENTS);
    const float step = m_numElements > 0 ? maximum / static_cast<float>(m_numElements) : 0;
    float lower = 0;
    float x = 0;
    // Sized once at the end: sizing over all segments after each add grows with the square.
    m_building = true;
    for (int i = 0; i < m_numElements; ++i) {
        // The last segment ends at the maximum itself: summed steps can fall just short of it, and
        // the bar would then never show full.
        const float upper = i + 1 == m_numElements ? maximum : lower + step;
        auto* element = ProgressBarElement::create(lower, upper);
        if (!element) return false;
        element->setPosition(x, 0);
        x += element->getContentSize().width;
        m_elements.push_back(element);
        addChild(element);
        lower = upper;
    }
    m_building = false;
    AppUtils::updateNodeContentSize(this);
    return true;
}

void ProgressBar::UpdateCumRel(float value) {
    for (ProgressBarElement* element : m_elements) element->UpdateCumRel(value);
}

void ProgressBar::ScaleToFit(float width) {
    const float own = getContentSize().width;
    if (own > 0) setScale(width / own);
}

void ProgressBar::addChild(engine::Node* child, int localZOrder) {
    Node::addChild(child, localZOrder);
    if (!m_building) AppUtils::updateNodeContentSize(this);
}

ProgressBar::~ProgressBar() {
    for (ProgressBarElement* element : m_elements) element->removeAllChildren();
    removeAllChildren();
    m_elements.clear();
}

/*
 * Shows a box as a background image with a cross above it that is visible while the box is
 * selected. A completed press goes from releaseUpEvent to select, which flips the state and tells
 * the callback; setSelected changes the state silently. The size follows the background when it
 * comes from the content, and both images are stretched to it.
 */
#include <engine/ui/CheckBox.h>

#include "ui/ImageSlot.h"

namespace engine::ui {

CheckBox* CheckBox::create() {
    return engine::create<CheckBox>();
}

CheckBox* CheckBox::create(const std::string& background, const std::string& cross, TextureResType type) {
    CheckBox* box = create();
    box->loadTextures(background, cross, type);
    return box;
}

// The higher depth of the cross keeps it in front of the background.
CheckBox::CheckBox()
    : m_background(std::make_unique<ImageSlot>(this, -2)), m_cross(std::make_unique<ImageSlot>(this, -1)) {}

CheckBox::~CheckBox() = default;

bool CheckBox::init() {
    if (!Widget::init()) return false;
    ignoreContentAdaptWithSize(true);
    setCascadeOpacityEnabled(true);
    setTouchEnabled(true);
    return true;
}

void CheckBox::loadTextures(const std::string& background, const std::string& cross, TextureResType type) {
    m_background->load(background, type);
    m_cross->load(cross, type);
    // Loading must not reveal the cross of an unselected box.
    m_cross->setVisible(m_selected);
    setColor(getColor());
    fit();
}

void CheckBox::setSelected(bool selected) {
    m_selected = selected;
    m_cross->setVisible(selected);
}

void CheckBox::select(bool selected) {
    setSelected(selected);
    // The callback may drop the last other reference to the box; this one keeps it alive until the
    // call returns. The state is already set, so the callback reads the new value.
    RefPtr<CheckBox> keep(this);
    if (m_callback) m_callback(this, selected ? EventType::SELECTED : EventType::UNSELECTED);
}

void CheckBox::releaseUpEvent() {
    Widget::releaseUpEvent();
    select(!m_selected);
}

void CheckBox::setColor(const Color3B& color) {
    Widget::setColor(color);
    m_background->setColor(color);
    m_cross->setColor(color);
}

void CheckBox::ignoreContentAdaptWithSize(bool ignore) {
    Widget::ignoreContentAdaptWithSize(ignore);
    fit();
}

void CheckBox::fit() {
    if (isIgnoreContentAdaptWithSize()) {
        setContentSizeKeepingAdapt(m_background->getOriginalSize());
    } else {
        onSizeChanged();
    }
}

void CheckBox::onSizeChanged() {
    m_background->layout(getContentSize(), true);
    // The cross is stretched to the whole box: a 20 by 20 cross on a 40 by 40 background is drawn
    // at scale 2.
    m_cross->layout(getContentSize(), true);
}

Widget* CheckBox::createCloneInstance() const { return CheckBox::create(); }

void CheckBox::copySpecialProperties(const Widget* model) {
    if (auto* box = dynamic_cast<const CheckBox*>(model)) {
        m_background->load(box->m_background->getName(), box->m_background->getType());
        m_cross->load(box->m_cross->getName(), box->m_cross->getType());
        setSelected(box->m_selected);
        // The clone reports to the same callback as its model.
        m_callback = box->m_callback;
        setColor(getColor());
        fit();
    }
}

}  // namespace engine::ui

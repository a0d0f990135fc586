#include "connection/ui/KivNamePopup.h"
#include "shell/ui/SceneBase.h"

#include "core/KivInterface.h"
#include "localisation/LanguageManager.h"
#include "shell/ui/UISettings.h"
#include "shell/ui/ZindlePopup.h"

#include <engine/app/Director.h>
#include <engine/scene/Label.h>
#include <engine/scene/Sprite.h>
#include <engine/ui/Button.h>
#include <engine/ui/EditBox.h>

namespace {

// Puts the message above the dialog's own children, which are added without an order.
constexpr int MESSAGE_ORDER = 200;


}  // namespace

KivNamePopup* KivNamePopup::create(std::function<void()> okCallback)
{
    // Until autorelease the raw pointer is owned here, hence the delete when init fails.
    // Afterwards the caller must add the popup to a parent or retain it, or it is freed.
    auto* popup = new KivNamePopup(std::move(okCallback));
    if (!popup->initPopup()) {
        delete popup;
        return nullptr;
    }
    popup->autorelease();
    return popup;
}

bool KivNamePopup::initPopup()
{
    if (!Layer::init()) {
        return false;
    }
    const engine::Size visible = engine::Director::getInstance()->getVisibleSize();
    const engine::Vec2 centre{visible.width / 2, visible.height / 2};

    // Dims the screen and keeps its touches from the buttons behind.
    auto* dim = engine::ui::Button::create("zindle_black.png", "zindle_black.png");
    dim->setScale9Enabled(true);
    dim->setContentSize(visible);
    dim->setPosition(centre);
    dim->setOpacity(180);
    dim->setSwallowTouches(true);
    addChild(dim);

    auto* panel = engine::Sprite::create("zindle_popup-background-ok.png");
    panel->setPosition(centre);
    addChild(panel);
    const float top = centre.y + panel->getContentSize().height / 2;

    auto* title = engine::Label::createWithTTF(SceneBase::text("APP_KIV_NAME"), UISettings::FontHNMed, 36);
    title->setAnchorPoint({0.5f, 1.0f});
    title->setPosition(centre.x, top - 40);
    addChild(title);

    const engine::Size field{panel->getContentSize().width * 0.7f, 70};
    m_field = engine::ui::EditBox::create(field, "zindle_textbox.png");
    m_field->setPosition({centre.x, centre.y + 10});
    m_field->setFontColor(engine::Color3B::BLACK);
    m_field->setFontSize(static_cast<int>(field.height * 0.4f));
    m_field->setInputMode(engine::ui::EditBox::InputMode::SINGLE_LINE);
    m_field->setInputFlag(engine::ui::EditBox::InputFlag::INITIAL_CAPS_WORD);
    // Room for more than the sensor keeps: a name cut silently would be sent as something the
    // player never typed. A longer one is refused with the reason instead.
    m_field->setMaxLength(static_cast<int>(2 * MAX_NAME_BYTES));
    addChild(m_field);

    auto addButton = [&](const char* key, float dx, void (KivNamePopup::*action)()) {
        auto* button = engine::ui::Button::create("rounded-button.png", "rounded-button-tapped.png");
        button->setTitleFontName(UISettings::FontHNLt);
        button->setTitleFontSize(32);
        button->setTitleText(SceneBase::text(key));
        button->setPosition({centre.x + dx, centre.y - panel->getContentSize().height / 2 + 70});
        button->addClickEventListener([this, action](engine::Ref*) { (this->*action)(); });
        addChild(button);
    };
    addButton("APP_OK", -140, &KivNamePopup::okPressed);
    addButton("APP_CANCEL", 140, &KivNamePopup::cancelPressed);
    return true;
}

void KivNamePopup::setCurrentName(const std::string& name)
{
    // The baseline for the unchanged check. okPressed does not update it, so set it again before
    // reopening the dialog after a rename; this also discards text left over from a cancelled
    // edit.
    m_currentName = name;
    m_field->setText(name);
}

std::string KivNamePopup::getSetName() const
{
    return m_field->getText();
}

// The unchanged-name check comes first: with an unreadable current name ("") an empty field
// is "unchanged" too.
void KivNamePopup::okPressed()
{
    const std::string name = getSetName();
    if (name == m_currentName) {
        showMessage("APP_NOT_UPDATE_KIV_NAME");
    } else if (name.empty()) {
        showMessage("APP_KIV_NAME_EMPTY");
    } else if (!hasAllowedCharacters(name)) {
        showMessage("APP_KIV_NAME_CHARACTERS");
    } else if (name.size() > MAX_NAME_BYTES) {
        // The sensor could keep it but never give it back: it would drop out of every list.
        showMessage("APP_KIV_NAME_TOO_LONG");
    } else {
        setVisible(false);
        if (m_okCallback) {
            m_okCallback();
        }
    }
}

void KivNamePopup::cancelPressed()
{
    setVisible(false);
}

bool KivNamePopup::hasAllowedCharacters(const std::string& name) const
{
    std::string allowed;
    if (KivInterface::getInstance(nullptr)->getKivAllowedNameChars(allowed) != KivResultSuccess || allowed.empty()) {
        return true;  // the sensor does not say: let it judge the name itself
    }
    return name.find_first_not_of(allowed) == std::string::npos;
}

void KivNamePopup::showMessage(const char* key)
{
    if (m_message != nullptr) {
        m_message->removeFromParent();
    }
    m_message = ZindlePopup::create(SceneBase::text(key), nullptr, nullptr, nullptr, engine::TextHAlignment::CENTER);
    // The popup centres itself on the screen: it sits in the dialog's parent, over the dialog.
    m_message->setPosition(m_message->getPosition() - getPosition());
    addChild(m_message, MESSAGE_ORDER);
}

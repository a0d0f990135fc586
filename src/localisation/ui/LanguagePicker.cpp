/*
 * Builds a modal box with a wheel of languages and two buttons, and applies the choice when Done
 * is pressed. Everything is laid out once in init, where each row gets a tag equal to its index in
 * m_languageCodes; that tag turns the chosen row back into a language code. Scrolling recolours
 * the rows, and a tap turns the list to the tapped row. Done hands the selected code to
 * LanguageManager and runs the owner's callback if the current language changed. The languages
 * must be loaded before the picker is created, since init reads names and button titles from the
 * manager.
 */
#include "localisation/ui/LanguagePicker.h"

#include <engine/actions/ActionInstant.h>
#include <engine/actions/Sequence.h>
#include <engine/app/Director.h>
#include <engine/scene/Scale9Sprite.h>
#include <engine/ui/Arrange.h>
#include <engine/ui/Button.h>
#include <engine/ui/ImageView.h>
#include <engine/ui/Layout.h>
#include <engine/ui/Text.h>

#include "localisation/ui/CorvaneListView.h"
#include "localisation/LanguageManager.h"

const char* const LanguagePicker::FONT_NAME = "lm_MuseoSlab500.ttf";
const char* const LanguagePicker::COUNTRY_NAME_TAG = "country";
const char* const LanguagePicker::COUNTRY_FLAG_TAG = "flag";
const engine::Color3B LanguagePicker::ColorModalText(110, 110, 110);
const engine::Color3B LanguagePicker::ColorModalTextLighter(180, 180, 180);
const engine::Color3B LanguagePicker::ColorModalOverlay(20, 20, 20);
const engine::Color3B LanguagePicker::ColorTextSelected(100, 100, 100);

namespace {

constexpr int kPickerOrder = 5555;

// Gives null for a null item, a row without that child or a child of another type, so callers may
// pass the centre item unchecked.
engine::ui::Text* labelOf(engine::ui::Widget* item) {
    return item ? dynamic_cast<engine::ui::Text*>(item->getChildByName(LanguagePicker::COUNTRY_NAME_TAG)) : nullptr;
}

}  // namespace

LanguagePicker* LanguagePicker::create() { return engine::create<LanguagePicker>(); }

bool LanguagePicker::init() {
    if (!Node::init()) return false;
    const engine::Size visible = engine::Director::getInstance()->getVisibleSize();
    // A square view counts as portrait. A view of 1000 by 600 gives a box of 600 by 360 with
    // buttons 48 high; one of 600 by 1000 gives 552 by 400 with buttons 60 high.
    const bool landscape = visible.height < visible.width;
    const engine::Size box = landscape ? engine::Size(0.6f * visible.width, 0.6f * visible.height)
                                       : engine::Size(0.92f * visible.width, 0.4f * visible.height);
    const float buttonHeight = (landscape ? 0.08f : 0.06f) * visible.height;
    const float labelSize = landscape ? 26 : 30;

    setContentSize(visible);
    setLocalZOrder(kPickerOrder);
    setGlobalZOrder(kPickerOrder);

    namespace arrange = engine::ui::arrange;
    // Swallows every touch meant for the screen below.
    auto* overlay = engine::ui::Button::create("lm_white_bk.png", "lm_white_bk.png", "lm_white_bk.png");
    overlay->setScale9Enabled(true);
    overlay->setContentSize(visible);
    arrange::pin(overlay, arrange::visibleArea(), arrange::CENTRE);
    overlay->setColor(ColorModalOverlay);
    overlay->setOpacity(200);
    // Added before the message box, so the box and its buttons lie above it.
    addChild(overlay);

    auto* messageBox = engine::ui::ImageView::create("lm_messagebox_bk.png");
    messageBox->setScale9Enabled(true);
    messageBox->setContentSize({box.width, box.height * 1.03f});
    arrange::pin(messageBox, arrange::visibleArea(), arrange::CENTRE);
    addChild(messageBox);

    // Inside the box's margins: Cancel and Done in its bottom corners, the list above them.
    const engine::Rect inner = arrange::inset(arrange::inside(messageBox), 0.05f * box.width, 0.05f * box.height);
    const engine::Size buttonSize(0.3f * box.width, buttonHeight);
    m_doneButton = createBoxButton("LM_DONE", buttonSize, 24);
    arrange::pin(m_doneButton, inner, arrange::BOTTOM_RIGHT);
    m_doneButton->addClickEventListener([this](engine::Ref*) { doneCallback(); });
    messageBox->addChild(m_doneButton);
    auto* cancel = createBoxButton("LM_CANCEL", buttonSize, 24);
    arrange::pin(cancel, inner, arrange::BOTTOM_LEFT);
    cancel->addClickEventListener([this](engine::Ref*) { close(); });
    messageBox->addChild(cancel);

    // Cancel must be sized and pinned before this, because the list takes the room left above it.
    const float buttonsTop = arrange::boxOf(cancel).getMaxY();
    // The gap is added to the bottom edge and taken off the height, so the top edge stays at the
    // top of the inner area. With buttonsTop 66 and a box height of 360, the gap is 14.4 and the
    // list starts at 80.4.
    const engine::Rect listRoom(inner.getMinX(), buttonsTop + 0.04f * box.height, inner.size.width,
                                inner.getMaxY() - buttonsTop - 0.04f * box.height);
    const engine::Size area = listRoom.size;
    auto* listArea = engine::ui::ImageView::create("lm_picker_bk.png");
    listArea->setScale9Enabled(true);
    listArea->setContentSize(area);
    arrange::pin(listArea, listRoom, arrange::BOTTOM);
    messageBox->addChild(listArea);

    // The model is a template: only its clones enter the list. Its height follows from the font,
    // and the item margin, flag scale and selection band are derived from it.
    engine::ui::Layout* model = createItemModel(area.width, labelSize);
    const float itemHeight = model->getContentSize().height;

    m_listView = CorvaneListView::create();
    m_listView->setDirection(engine::ui::ScrollView::Direction::VERTICAL);
    m_listView->setContentSize(area);
    m_listView->setScrollBarEnabled(false);
    m_listView->setBounceEnabled(true);
    m_listView->setMagneticType(engine::ui::ListView::MagneticType::CENTER);
    m_listView->setItemsMargin(itemHeight / 2);
    m_listView->addEventListener([this](engine::Ref* sender, engine::ui::ScrollView::EventType event) {
        scrollEventCallback(sender, event);
    });
    // A row is chosen by tapping it as well as by turning the wheel to it.
    const engine::ui::ListView::ItemCallback rowTapped = [this](engine::Ref*, engine::ui::ListView::EventType event) {
        // A new press forgets the earlier tap, so the centre row decides again unless this press
        // ends as a tap too.
        if (event == engine::ui::ListView::EventType::ON_SELECTED_ITEM_START) {
            m_tappedIndex = -1;
        } else {
            selectTappedItem(m_listView->getCurSelectedIndex());
        }
    };
    m_listView->addEventListener(rowTapped);

    // The map is sorted by code, so the rows follow the codes and not the display names: de_DE
    // comes before en_GB, whatever the languages are called.
    for (const auto& [code, name] : LanguageManager::GetInstance()->getDisplayLanguageNames()) {
        auto* item = dynamic_cast<engine::ui::Widget*>(model->clone());
        // The tag is taken before the code is appended, so tag n belongs to m_languageCodes[n].
        // Swapping the two steps would shift every choice by one row.
        item->setTag(static_cast<int>(m_languageCodes.size()));
        item->setTouchEnabled(true);
        m_languageCodes.push_back(code);
        if (auto* flag = dynamic_cast<engine::ui::ImageView*>(item->getChildByName(COUNTRY_FLAG_TAG))) {
            flag->loadTexture(code + ".png");
            // The height is known only once the texture is loaded, and a height of zero must not
            // be divided by. With rows 30 high, a flag 60 high is scaled by 0.4 and shows 24 high.
            const float flagHeight = flag->getContentSize().height;
            if (flagHeight > 0) flag->setScale(0.8f * itemHeight / flagHeight);
        }
        if (auto* label = labelOf(item)) label->setString(name);
        m_listView->pushBackCustomItem(item);
    }

    // Behind the items, so the names read on top of it.
    if (auto* band = engine::Scale9Sprite::createWithSpriteFrameName("lm_picker_selection.png")) {
        // The band is centred on the height of the list area, where the chosen row comes to rest.
        // For a row 30 high it is 48 high, and it leaves 5 units free on each side.
        band->setContentSize({area.width - 10, 1.6f * itemHeight});
        band->setAnchorPoint({0, 0.5f});
        band->setPosition({5, area.height / 2});
        listArea->addChild(band);
    }
    listArea->addChild(m_listView);

    // A starting highlight, which stays if the current language has no row and the selection below
    // finds nothing.
    if (!m_listView->getItems().empty()) setItemLabelColor(m_listView->getItem(0), ColorModalText);
    m_listView->setInnerContainerSize({area.width, m_languageCodes.size() * itemHeight});
    // Comes last because it searches the finished rows and jumps the list, which needs its items
    // and sizes.
    setSelectedCountry(LanguageManager::GetInstance()->getCurrentLanguage());
    return true;
}

engine::ui::Button* LanguagePicker::createBoxButton(const std::string& key, const engine::Size& size, float fontSize) {
    auto* button = engine::ui::Button::create("lm_messagebox_button_bk_up.png", "lm_messagebox_button_bk_down.png");
    button->setScale9Enabled(true);
    button->setContentSize(size);
    // The font first: a title given before its font is laid out in the default one.
    button->setTitleFontName(FONT_NAME);
    button->setTitleFontSize(fontSize);
    button->setTitleText(LanguageManager::GetInstance()->getStringForKey(key));
    button->setTitleColor(ColorModalText);
    return button;
}

// The label starts with a space so that a line height can be measured before any name is set. The
// flag has no picture yet; init finds both children by name in each clone and fills them.
engine::ui::Layout* LanguagePicker::createItemModel(float width, float fontSize) {
    auto* label = engine::ui::Text::create(" ", FONT_NAME, fontSize);
    label->setName(COUNTRY_NAME_TAG);
    label->setTextColor(engine::Color4B(ColorModalTextLighter, 255));
    label->setAnchorPoint({0, 0.5f});
    const float height = label->getContentSize().height;
    label->setPosition({0.14f * width, height / 2});

    auto* flag = engine::ui::ImageView::create();
    flag->setName(COUNTRY_FLAG_TAG);
    flag->setAnchorPoint({0, 0.5f});
    flag->setPosition({0.02f * width, height / 2});

    auto* model = engine::ui::Layout::create();
    model->setContentSize({width, height});
    model->addChild(label);
    model->addChild(flag);
    return model;
}

// The range check also covers the -1 that getSelectedIndex gives when no row is at the centre.
std::string LanguagePicker::getSelectedLanguage() const {
    const int index = getSelectedIndex();
    return index >= 0 && index < static_cast<int>(m_languageCodes.size()) ? m_languageCodes[index] : std::string();
}

int LanguagePicker::getSelectedIndex() const {
    // A tapped row is the choice while the list is still turning to it.
    if (m_tappedIndex >= 0 && m_listView->isAutoScrolling()) return m_tappedIndex;
    const engine::ui::Widget* item = m_listView->getCenterItemInCurrentView();
    return item ? item->getTag() : -1;
}

// The first pair is the point in the view and the second the point in the item, so both middles
// meet. The index must be that of an existing row.
void LanguagePicker::setSelectedIndex(int index) { m_listView->jumpToItem(index, {0.5f, 0.5f}, {0.5f, 0.5f}); }

void LanguagePicker::selectTappedItem(int index) {
    if (index < 0 || index >= static_cast<int>(m_languageCodes.size())) return;
    // Remembered before the scroll starts, so Done pressed during the turn takes this row and not
    // the one passing the centre.
    m_tappedIndex = index;
    m_listView->scrollToItem(index, {0.5f, 0.5f}, {0.5f, 0.5f}, TAP_SCROLL_SECONDS);
}

// Rows are matched by their visible name, and the first match wins; an unknown name leaves the
// list where it is.
void LanguagePicker::setSelectedCountry(const std::string& displayName) {
    if (displayName.empty()) return;
    for (engine::ui::Widget* item : m_listView->getItems()) {
        engine::ui::Text* label = labelOf(item);
        if (!label || label->getString() != displayName) continue;
        setItemLabelColor(item, ColorTextSelected);
        setSelectedIndex(m_listView->getIndex(item));
        return;
    }
}

void LanguagePicker::setItemLabelColor(engine::ui::Widget* item, const engine::Color3B& color) {
    if (engine::ui::Text* label = labelOf(item)) label->setTextColor(engine::Color4B(color, 255));
}

void LanguagePicker::scrollEventCallback(engine::Ref*, engine::ui::ScrollView::EventType event) {
    if (event != engine::ui::ScrollView::EventType::CONTAINER_MOVED) return;
    // All rows are dimmed first and the centre one is darkened afterwards; the other order would
    // wipe out the highlight.
    for (engine::ui::Widget* item : m_listView->getItems()) setItemLabelColor(item, ColorModalTextLighter);
    setItemLabelColor(m_listView->getCenterItemInCurrentView(), ColorModalText);
}

void LanguagePicker::doneCallback() {
    LanguageManager* languages = LanguageManager::GetInstance();
    const std::string before = languages->getCurrentLanguageCode();
    const std::string chosen = getSelectedLanguage();
    if (!chosen.empty() && chosen != before) languages->setCurrentLanguage(chosen);
    // The manager ignores codes it does not support, so the current code is read again to learn
    // whether the change took place.
    if (languages->getCurrentLanguageCode() != before && m_doneCallback) {
        // The choice was read above while the list might still be turning. Stopping the scroll any
        // earlier would make getSelectedIndex drop the tapped row and take the centre one.
        m_listView->stopAutoScroll();
        // The sequence hides the picker only after the owner's callback has run.
        runAction(engine::Sequence::create({engine::CallFunc::create(m_doneCallback),
                                            engine::CallFunc::create([this] { close(); })}));
        return;
    }
    close();
}

// The node stays in the scene and the list keeps its position, so showing it again continues from
// there.
void LanguagePicker::close() { setVisible(false); }

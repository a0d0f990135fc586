#include "cloud/ui/CountryPicker.h"

#include "cloud/MedableUtils.h"
#include "cloud/ui/ModalBox.h"
#include "cloud/ui/PickerFrame.h"
#include "cloud/ui/UIConfig.h"
#include "localisation/LanguageManager.h"
#include "localisation/LocalisedTextFiles.h"

#include <engine/actions/ActionInstant.h>
#include <engine/actions/Sequence.h>
#include <engine/base/FileUtils.h>
#include <engine/ui/Button.h>
#include <engine/ui/ImageView.h>
#include <engine/ui/Layout.h>
#include <engine/ui/ListView.h>
#include <engine/ui/Text.h>


namespace Medable {

namespace {

constexpr int kPickerOrder = ModalBox::BOX_Z_ORDER;

// Gives null for a null item, a missing child or a child that is not a Text, so callers may ask
// for "prefix" on rows built without one.
engine::ui::Text* label(engine::ui::Widget* item, const char* name) {
    return item ? dynamic_cast<engine::ui::Text*>(item->getChildByName(name)) : nullptr;
}

}  // namespace

// The type goes through the constructor because init() already needs it to decide on the prefix
// label. The result is autoreleased, so the caller must add it to a parent or retain it to keep
// it.
CountryPicker* CountryPicker::create(PickerType type) {
    auto* picker = new CountryPicker(type);
    if (!picker->init()) {
        delete picker;
        return nullptr;
    }
    picker->autorelease();
    return picker;
}

bool CountryPicker::init() {
    if (!Node::init()) return false;
    setLocalZOrder(kPickerOrder);
    const PickerFrame frame = PickerFrame::build(this, {0.6f, 0.6f});
    frame.cancel->addClickEventListener([this](engine::Ref*) { close(); });
    frame.done->addClickEventListener([this](engine::Ref*) { onDone(); });

    const engine::Size area = frame.listArea->getContentSize();
    const float itemHeight = PickerFrame::itemHeight();
    listView = PickerFrame::createList(area, itemHeight);
    listView->setName("countryList");
    listView->addEventListener(
        [this](engine::Ref* sender, engine::ui::ScrollView::EventType event) { scrollEventCallback(sender, event); });

    auto* model = engine::ui::Layout::create();
    model->setContentSize({area.width, itemHeight});
    auto* flag = engine::ui::ImageView::create("dummy_flag.png", engine::ui::Widget::TextureResType::PLIST);
    flag->setName("flag");
    flag->setAnchorPoint({0, 0.5f});
    flag->setPosition({0.04f * area.width, itemHeight / 2});
    model->addChild(flag);
    auto* name = engine::ui::Text::create(" ", UIConfig::FontFace1, UIConfig::FontSize3);
    name->setName("name");
    name->setAnchorPoint({0, 0.5f});
    name->setPosition({0.18f * area.width, itemHeight / 2});
    model->addChild(name);
    if (type == PickerPhonePrefix) {
        auto* prefix = engine::ui::Text::create(" ", UIConfig::FontFace1, UIConfig::FontSize3);
        prefix->setName("prefix");
        prefix->setAnchorPoint({1, 0.5f});
        prefix->setPosition({0.96f * area.width, itemHeight / 2});
        model->addChild(prefix);
    }
    readCountries(model, itemHeight, area.width);
    frame.listArea->addChild(listView);
    if (entries.empty()) {
        // Nothing to choose from: the player is told, and Done lets them out.
        if (auto* band = frame.listArea->getChildByName("selectionBand")) band->setVisible(false);
        auto* unreadable = engine::ui::Text::create(
            LanguageManager::GetInstance()->getStringForKey("MEDABLE_ERR_COUNTRIES_UNREADABLE"), UIConfig::FontFace1,
            UIConfig::FontSize3);
        unreadable->setName("countriesUnreadable");
        unreadable->setTextColor(UIConfig::ColorModalText);
        unreadable->setTextAreaSize({0.9f * area.width, 0});
        unreadable->setTextHorizontalAlignment(engine::TextHAlignment::CENTER);
        unreadable->setPosition({area.width / 2, area.height / 2});
        frame.listArea->addChild(unreadable);
    }
    // The first country, not a separator, is centred until something else is chosen.
    setSelectedIndex(0);
    setVisible(false);
    return true;
}

void CountryPicker::readCountries(engine::ui::Widget* model, float itemHeight, float width) {
    const std::string text = engine::FileUtils::getInstance().getStringFromFile(COUNTRIES_FILE);
    // A missing or unreadable file leaves the list empty.
    for (const CountryEntry& country : ::readCountries(text)) {
        if (country.separator) {
            auto* separator = engine::ui::Layout::create();
            separator->setContentSize({width, itemHeight});
            separator->setTag(SEPARATOR_TAG);
            auto* line = engine::ui::ImageView::create("ma_listview_separator.png", engine::ui::Widget::TextureResType::PLIST);
            line->setScale9Enabled(true);
            line->setContentSize({0.8f * width, line->getContentSize().height});
            line->setPosition({width / 2, itemHeight / 2});
            separator->addChild(line);
            listView->pushBackCustomItem(separator);
            continue;
        }
        CountryInfo info{country.name, country.code, country.userCode};
        auto* item = model->clone();
        item->setTag(static_cast<int>(entries.size()));
        if (auto* flag = dynamic_cast<engine::ui::ImageView*>(item->getChildByName("flag"))) {
            flag->loadTexture(MedableUtils::convertToLowerCase(info.countryCode) + ".png",
                              engine::ui::Widget::TextureResType::PLIST);
            const float flagHeight = flag->getContentSize().height;
            if (flagHeight > 0) flag->setScale(0.8f * itemHeight / flagHeight);
        }
        if (auto* nameLabel = label(item, "name")) nameLabel->setString(info.name);
        if (auto* prefixLabel = label(item, "prefix")) prefixLabel->setString(info.phonePrefix);
        entries.push_back(std::move(info));
        listView->pushBackCustomItem(item);
    }
}

void CountryPicker::close() { setVisible(false); }

const CountryPicker::CountryInfo* CountryPicker::selectedEntry() const {
    const int index = getSelectedIndex();
    return index >= 0 && index < static_cast<int>(entries.size()) ? &entries[static_cast<size_t>(index)] : nullptr;
}

std::string CountryPicker::getSelectedCountry() const {
    const CountryInfo* entry = selectedEntry();
    return entry ? entry->name : std::string();
}

std::string CountryPicker::getSelectedCountryPhonePrefix() const {
    const CountryInfo* entry = selectedEntry();
    return entry ? entry->phonePrefix : std::string();
}

std::string CountryPicker::getSelectedCountryCode() const {
    const CountryInfo* entry = selectedEntry();
    return entry ? entry->countryCode : std::string();
}

int CountryPicker::getSelectedIndex() const {
    const engine::ui::Widget* item = listView->getCenterItemInCurrentView();
    return item ? item->getTag() : SEPARATOR_TAG;
}

// An index that no row carries leaves the selection as it was.
void CountryPicker::setSelectedIndex(int entryIndex) {
    // The item carrying the entry's index, wherever separators stand before it.
    for (engine::ui::Widget* item : listView->getItems()) {
        if (item->getTag() != entryIndex) continue;
        listView->jumpToItem(listView->getIndex(item), {0.5f, 0.5f}, {0.5f, 0.5f});
        // Called directly so that the colours match the new centre at once.
        scrollEventCallback(listView, engine::ui::ScrollView::EventType::CONTAINER_MOVED);
        return;
    }
}

bool CountryPicker::validateSelection() const { return getSelectedIndex() != SEPARATOR_TAG; }

void CountryPicker::setSelectedCountryByCode(const std::string& code) {
    if (code.empty()) return;
    for (size_t i = 0; i < entries.size(); ++i) {
        if (entries[i].countryCode == code) {
            setSelectedIndex(static_cast<int>(i));
            return;
        }
    }
}

// Compares the whole string; where countries share a prefix, the first in file order is chosen.
// Without a match the list does not move.
std::string CountryPicker::setSelectedByPhonePrefix(const std::string& prefix) {
    if (prefix.empty()) return {};
    for (size_t i = 0; i < entries.size(); ++i) {
        if (entries[i].phonePrefix == prefix) {
            setSelectedIndex(static_cast<int>(i));
            return entries[i].name;
        }
    }
    return {};
}

void CountryPicker::setItemLabelColor(engine::ui::Widget* item, const engine::Color3B& colour) {
    for (const char* name : {"name", "prefix"}) {
        if (auto* text = label(item, name)) text->setTextColor(engine::Color4B(colour, 255));
    }
}

void CountryPicker::scrollEventCallback(engine::Ref*, engine::ui::ScrollView::EventType event) {
    if (event != engine::ui::ScrollView::EventType::CONTAINER_MOVED) return;
    // The previously centred row is not remembered, so every country is reset before the centred
    // one is highlighted.
    for (engine::ui::Widget* item : listView->getItems()) {
        if (item->getTag() != SEPARATOR_TAG) setItemLabelColor(item, UIConfig::ColorModalTextLighter);
    }
    engine::ui::Widget* centred = listView->getCenterItemInCurrentView();
    if (centred && centred->getTag() != SEPARATOR_TAG) {
        const engine::Color4B colour = UIConfig::ColorModalText;
        setItemLabelColor(centred, {colour.r, colour.g, colour.b});
    }
}

void CountryPicker::onDone() {
    if (!doneCallback) {
        close();
        return;
    }
    if (entries.empty()) {
        close();
        return;
    }
    if (!validateSelection()) return;
    listView->stopAutoScroll();
    std::function<void()> callback = doneCallback;
    runAction(engine::Sequence::create({engine::CallFunc::create([callback] { callback(); }),
                                        engine::CallFunc::create([this] { close(); })}));
}

}  // namespace Medable

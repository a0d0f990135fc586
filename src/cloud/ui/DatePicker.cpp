/*
 * Offers a date as three scrolling lists whose centred items are the day, month and year. Each
 * item's tag is its number, so dates are read from the centred tags and set by jumping to matching
 * ones. The day list keeps all 31 items; a change of month or year only enables or disables them,
 * and a centred day that the month lacks is scrolled back to the last valid one. The recentring
 * flag, shared by the setter and the scroll handler, holds back that correction while the code
 * itself moves the lists. Enabled states must be updated before colouring, which depends on them.
 */
#include "cloud/ui/DatePicker.h"

#include "cloud/ui/ModalBox.h"
#include "cloud/ui/PickerFrame.h"
#include "cloud/ui/UIConfig.h"
#include "localisation/LanguageManager.h"

#include <engine/actions/ActionInstant.h>
#include <engine/actions/Sequence.h>
#include <engine/base/Clock.h>
#include <engine/ui/Button.h>
#include <engine/ui/ImageView.h>
#include <engine/ui/Layout.h>
#include <engine/ui/ListView.h>
#include <engine/ui/Text.h>

#include <ctime>

namespace Medable {

namespace {

// Indexed by month minus one, so May, month 5, is kMonthKeys[4]. These are lookup keys for
// LanguageManager, not the text shown.
const char* const kMonthKeys[12] = {"MEDABLE_JANUARY", "MEDABLE_FEBUARY", "MEDABLE_MARCH",     "MEDABLE_APRIL",
                                    "MEDABLE_MAY",     "MEDABLE_JUNE",    "MEDABLE_JULY",      "MEDABLE_AUGUST",
                                    "MEDABLE_SEPTEMBER", "MEDABLE_OCTOBER", "MEDABLE_NOVEMBER", "MEDABLE_DECEMBER"};

engine::ui::Text* labelOf(const engine::ui::Widget* item) {
    return item ? dynamic_cast<engine::ui::Text*>(item->getChildByName("label")) : nullptr;
}

// The clock's milliseconds are cut to seconds for time_t. tm_year counts from 1900, so 124 means
// 2024, and the year changes at local midnight, not UTC.
int currentLocalYear() {
    const std::time_t now = static_cast<std::time_t>(engine::Clock::nowMs() / 1000);
    std::tm local{};
    localtime_r(&now, &local);
    return local.tm_year + 1900;
}

// Drops the alpha, which setItemLabelColor() sets to 255 anyway.
engine::Color3B rgb(const engine::Color4B& c) { return {c.r, c.g, c.b}; }

}  // namespace

DatePicker* DatePicker::create() { return engine::create<DatePicker>(); }

bool DatePicker::init() {
    if (!Node::init()) return false;
    setLocalZOrder(ModalBox::BOX_Z_ORDER);
    const PickerFrame frame = PickerFrame::build(this, {0.5f, 0.6f});
    frame.cancel->addClickEventListener([this](engine::Ref*) { close(); });
    frame.done->addClickEventListener([this](engine::Ref*) { onDone(); });
    const engine::Size area = frame.listArea->getContentSize();
    const float itemHeight = PickerFrame::itemHeight();

    auto* model = engine::ui::Layout::create();
    auto* text = engine::ui::Text::create(" ", UIConfig::FontFace1, UIConfig::FontSize3);
    text->setName("label");
    model->addChild(text);

    // Resizes the shared template for the column, then clones it for each number from "from" to
    // "to", both included. The sign of step picks the direction of the loop test; a step of zero
    // would never end.
    auto makeItems = [&](engine::ui::ListView* list, float width, int from, int to, int step, bool months) {
        model->setContentSize({width, itemHeight});
        text->setPosition({width / 2, itemHeight / 2});
        for (int n = from; step > 0 ? n <= to : n >= to; n += step) {
            auto* item = model->clone();
            item->setTag(n);
            if (auto* label = labelOf(item)) {
                label->setString(months ? LanguageManager::GetInstance()->getStringForKey(kMonthKeys[n - 1])
                                        : std::to_string(n));
            }
            list->pushBackCustomItem(item);
        }
    };

    // In 2024 the list would run from 2011 down to 1924, newest first, hence the step of -1 below.
    firstYear = currentLocalYear() - 13;
    lastYear = currentLocalYear() - 100;
    // The columns share the width without overlap: days from 0.04 to 0.25, months to 0.75 and
    // years to 1.
    dayList = createListView(model, {0.04f * area.width, 0}, {0.21f * area.width, area.height});
    makeItems(dayList, 0.21f * area.width, 1, 31, 1, false);
    monthList = createListView(model, {0.25f * area.width, 0}, {0.5f * area.width, area.height});
    makeItems(monthList, 0.5f * area.width, 1, 12, 1, true);
    yearList = createListView(model, {0.75f * area.width, 0}, {0.25f * area.width, area.height});
    makeItems(yearList, 0.25f * area.width, firstYear, lastYear, -1, false);
    for (engine::ui::ListView* list : {dayList, monthList, yearList}) {
        list->setName(list == dayList ? "dayList" : list == monthList ? "monthList" : "yearList");
        frame.listArea->addChild(list);
    }
    // Needs all three lists filled, as it compares the day tags with the centred month and year.
    updateDays();
    for (engine::ui::ListView* list : {dayList, monthList, yearList}) colourList(list);
    setVisible(false);
    return true;
}

engine::ui::ListView* DatePicker::createListView(engine::ui::Widget*, const engine::Vec2& position,
                                                 const engine::Size& size) {
    engine::ui::ListView* list = PickerFrame::createList(size, PickerFrame::itemHeight());
    list->setPosition(position);
    list->addEventListener(
        [this](engine::Ref* sender, engine::ui::ScrollView::EventType event) { scrollEventCallback(sender, event); });
    return list;
}

// A month outside 1 to 12, such as the -1 of an empty list, gives 31, so no day is ruled out. For
// February, 2000 and 2024 give 29, while 1900 and 2023 give 28.
int DatePicker::getLastDayOfMonth(int month, int year) {
    static const int lengths[12] = {31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
    if (month < 1 || month > 12) return 31;
    const bool leap = (year % 4 == 0 && year % 100 != 0) || year % 400 == 0;
    return month == 2 && leap ? 29 : lengths[month - 1];
}

int DatePicker::centredTag(const engine::ui::ListView* list) {
    const engine::ui::Widget* item = list ? list->getCenterItemInCurrentView() : nullptr;
    return item ? item->getTag() : -1;
}

void DatePicker::jumpToTag(engine::ui::ListView* list, int tag) {
    for (engine::ui::Widget* item : list->getItems()) {
        if (item->getTag() == tag) {
            list->jumpToItem(list->getIndex(item), {0.5f, 0.5f}, {0.5f, 0.5f});
            return;
        }
    }
}

std::tuple<int, int, int> DatePicker::getSelectedDate() const {
    const int month = centredTag(monthList);
    const int year = centredTag(yearList);
    int day = centredTag(dayList);
    const int last = getLastDayOfMonth(month, year);
    // The day list may still be centred on a day the month lacks: 31 with February 2023 gives 28.
    // Parts with nothing centred come back as -1.
    if (day > last) day = last;
    return {day, month, year};
}

std::string DatePicker::getStringForItem(const engine::ui::Widget* item) {
    const engine::ui::Text* label = labelOf(item);
    return label ? label->getString() : std::string();
}

std::string DatePicker::getSelectedDateString() const {
    const auto [day, month, year] = getSelectedDate();
    const engine::ui::Widget* monthItem = monthList->getCenterItemInCurrentView();
    return std::to_string(day) + " " + getStringForItem(monthItem) + " " + std::to_string(year);
}

void DatePicker::setSelectedDate(int day, int month, int year) {
    // firstYear is the newest year and lastYear the oldest, so the comparisons run opposite to
    // what the names suggest.
    if (month < 1 || month > 12 || year > firstYear || year < lastYear) return;
    if (day < 1 || day > getLastDayOfMonth(month, year)) return;
    // Going from 31 March to 10 February passes through 31 February; the flag keeps the scroll
    // handler from correcting that halfway state.
    recentring = true;
    jumpToTag(monthList, month);
    jumpToTag(yearList, year);
    updateDays();
    jumpToTag(dayList, day);
    recentring = false;
    for (engine::ui::ListView* list : {dayList, monthList, yearList}) colourList(list);
}

void DatePicker::setItemLabelColor(engine::ui::Widget* item, const engine::Color3B& colour) {
    if (engine::ui::Text* label = labelOf(item)) label->setTextColor(engine::Color4B(colour, 255));
}

void DatePicker::colourList(engine::ui::ListView* list) {
    for (engine::ui::Widget* item : list->getItems()) {
        setItemLabelColor(item, item->isEnabled() ? UIConfig::ColorModalTextLighter : UIConfig::ColorModalTextDisabled);
    }
    engine::ui::Widget* centred = list->getCenterItemInCurrentView();
    // A centred but disabled day keeps its disabled colour.
    if (centred && centred->isEnabled()) setItemLabelColor(centred, rgb(UIConfig::ColorModalText));
}

void DatePicker::updateDays() {
    const int last = getLastDayOfMonth(centredTag(monthList), centredTag(yearList));
    for (engine::ui::Widget* item : dayList->getItems()) item->setEnabled(item->getTag() <= last);
}

void DatePicker::stopAutoScroll() {
    for (engine::ui::ListView* list : {dayList, monthList, yearList}) list->stopAutoScroll();
}

void DatePicker::scrollEventCallback(engine::Ref* sender, engine::ui::ScrollView::EventType event) {
    if (event != engine::ui::ScrollView::EventType::CONTAINER_MOVED) return;
    auto* list = dynamic_cast<engine::ui::ListView*>(sender);
    if (!list) return;
    if (list == monthList || list == yearList) {
        updateDays();
        colourList(dayList);
    }
    colourList(list);
    // The correction below moves the day list, which can call this handler again; the flag ends
    // that inner call after the colouring.
    if (recentring) return;
    const int day = centredTag(dayList);
    const int last = getLastDayOfMonth(centredTag(monthList), centredTag(yearList));
    if (day > last) {
        // A day the month does not have: the last one it has is centred instead.
        recentring = true;
        // Days are rows in order from 1, so the row is the day minus one: moving from 31 March to
        // April centres row 29, the 30th.
        dayList->scrollToItem(last - 1, {0.5f, 0.5f}, {0.5f, 0.5f});
        recentring = false;
    }
}

void DatePicker::close() { setVisible(false); }

void DatePicker::onDone() {
    // The lists are stopped first so that the callback reads a date that no longer changes.
    stopAutoScroll();
    std::function<void()> callback = doneCallback;
    // The callback runs before the picker hides; with none set, Done just closes.
    runAction(engine::Sequence::create({engine::CallFunc::create([callback] {
                                            if (callback) callback();
                                        }),
                                        engine::CallFunc::create([this] { close(); })}));
}

}  // namespace Medable

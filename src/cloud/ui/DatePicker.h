// DatePicker: the modal day, month and year lists of the date of birth; the centred items are the
// choice, and days beyond the month's last cannot be chosen.
//
//   auto* picker = Medable::DatePicker::create();
//   picker->setDoneCallback([this] { auto [d, m, y] = picker->getSelectedDate(); });
//   scene->addChild(picker);   // hidden until setVisible(true)
#pragma once

#include <engine/scene/Node.h>
#include <engine/ui/ScrollView.h>

#include <functional>
#include <string>
#include <tuple>

namespace engine::ui {
class ListView;
class Widget;
}  // namespace engine::ui

namespace Medable {

class DatePicker : public engine::Node {
    ENGINE_CREATABLE;

public:
    static DatePicker* create();

    void setDoneCallback(std::function<void()> callback) { doneCallback = std::move(callback); }
    void close();
    // (day, month, year); the day no later than the month's last.
    std::tuple<int, int, int> getSelectedDate() const;
    // The day, month and year as shown, e.g. "3 March 1990".
    std::string getSelectedDateString() const;
    // Ignored unless it is a real date within the year list.
    void setSelectedDate(int day, int month, int year);
    static int getLastDayOfMonth(int month, int year);

    int getFirstYear() const { return firstYear; }
    int getLastYear() const { return lastYear; }
    engine::ui::ListView* getDayList() const { return dayList; }
    engine::ui::ListView* getMonthList() const { return monthList; }
    engine::ui::ListView* getYearList() const { return yearList; }
    void onDone();

protected:
    DatePicker() = default;
    bool init() override;

private:
    engine::ui::ListView* createListView(engine::ui::Widget* model, const engine::Vec2& position, const engine::Size& size);
    static std::string getStringForItem(const engine::ui::Widget* item);
    static void setItemLabelColor(engine::ui::Widget* item, const engine::Color3B& colour);
    void colourList(engine::ui::ListView* list);
    void updateDays();
    void stopAutoScroll();
    void scrollEventCallback(engine::Ref* sender, engine::ui::ScrollView::EventType event);
    static int centredTag(const engine::ui::ListView* list);
    static void jumpToTag(engine::ui::ListView* list, int tag);

    engine::ui::ListView* dayList = nullptr;
    engine::ui::ListView* monthList = nullptr;
    engine::ui::ListView* yearList = nullptr;
    std::function<void()> doneCallback;
    int firstYear = 0;  // the newest year, at the top
    int lastYear = 0;
    // The day list is re-centred from inside its own scroll events.
    bool recentring = false;
};

}  // namespace Medable

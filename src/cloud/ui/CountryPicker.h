// CountryPicker: the modal list of countries with their flags (and telephone prefixes), read from
// "medable/res/countries.json"; the centred entry is the choice.
//
//   auto* picker = Medable::CountryPicker::create(Medable::CountryPicker::PickerPhonePrefix);
//   picker->setDoneCallback([this] { prefix = picker->getSelectedCountryPhonePrefix(); });
//   scene->addChild(picker);   // hidden until setVisible(true)
#pragma once

#include <engine/scene/Node.h>
#include <engine/ui/ScrollView.h>

#include <functional>
#include <string>
#include <vector>

namespace engine::ui {
class ListView;
class Widget;
}  // namespace engine::ui

namespace Medable {

class CountryPicker : public engine::Node {
public:
    enum PickerType { PickerPhonePrefix = 0, PickerLocation = 1 };
    struct CountryInfo {
        std::string name;
        std::string phonePrefix;
        std::string countryCode;
    };
    static constexpr const char* COUNTRIES_FILE = "medable/res/countries.json";
    static constexpr int SEPARATOR_TAG = -1;

    static CountryPicker* create(PickerType type);

    void setDoneCallback(std::function<void()> callback) { doneCallback = std::move(callback); }
    // Hides the picker.
    void close();
    std::string getSelectedCountry() const;
    std::string getSelectedCountryPhonePrefix() const;
    std::string getSelectedCountryCode() const;
    // The entry of the centred item; -1 for a separator or none.
    int getSelectedIndex() const;
    void setSelectedIndex(int entryIndex);
    bool validateSelection() const;
    void setSelectedCountryByCode(const std::string& code);
    // The matching country's name; "" when none matches.
    std::string setSelectedByPhonePrefix(const std::string& prefix);

    const std::vector<CountryInfo>& getEntries() const { return entries; }
    engine::ui::ListView* getListView() const { return listView; }
    void onDone();

protected:
    explicit CountryPicker(PickerType type) : type(type) {}
    bool init() override;

private:
    void readCountries(engine::ui::Widget* model, float itemHeight, float width);
    void setItemLabelColor(engine::ui::Widget* item, const engine::Color3B& colour);
    void scrollEventCallback(engine::Ref* sender, engine::ui::ScrollView::EventType event);
    const CountryInfo* selectedEntry() const;

    engine::ui::ListView* listView = nullptr;
    PickerType type;
    std::vector<CountryInfo> entries;
    std::function<void()> doneCallback;
};

}  // namespace Medable

// LanguagePicker: the modal list of languages, each with its flag, from which the player picks
// the game's language.
//
//   auto* picker = LanguagePicker::create();
//   picker->setVisible(false);
//   picker->setDoneCallback([] { /* rebuild the screens in the new language */ });
//   scene->addChild(picker);
//   picker->setVisible(true);   // from the language button
#pragma once

#include <engine/base/Types.h>
#include <engine/scene/Node.h>
#include <engine/ui/ListView.h>
#include <engine/ui/ScrollView.h>

#include <functional>
#include <string>
#include <vector>

class CorvaneListView;
namespace engine::ui {
class Button;
class Layout;
class Text;
class Widget;
}  // namespace engine::ui

// Built once, shown and hidden; its list holds the languages known when it was built.
class LanguagePicker : public engine::Node {
    ENGINE_CREATABLE;

public:
    static LanguagePicker* create();
    bool init() override;

    // Runs after Done, only when the language changed.
    void setDoneCallback(std::function<void()> callback) { m_doneCallback = std::move(callback); }

    // The code of the item now at the centre of the list; "" without items.
    std::string getSelectedLanguage() const;
    int getSelectedIndex() const;
    // Jumps the list so that the item is centred.
    void setSelectedIndex(int index);
    // Marks and centres the item showing that display name; empty text does nothing.
    void setSelectedCountry(const std::string& displayName);
    void setItemLabelColor(engine::ui::Widget* item, const engine::Color3B& color);
    void scrollEventCallback(engine::Ref* sender, engine::ui::ScrollView::EventType event);
    void close();
    // Turns the list to the row the player tapped, which becomes the choice.
    void selectTappedItem(int index);

    // How long the list takes to bring a tapped row to the middle.
    static constexpr float TAP_SCROLL_SECONDS = 0.25f;
    static const char* const FONT_NAME;
    static const char* const COUNTRY_NAME_TAG;
    static const char* const COUNTRY_FLAG_TAG;
    static const engine::Color3B ColorModalText;
    static const engine::Color3B ColorModalTextLighter;
    static const engine::Color3B ColorModalOverlay;
    static const engine::Color3B ColorTextSelected;

private:
    LanguagePicker() = default;

    engine::ui::Button* createBoxButton(const std::string& key, const engine::Size& size, float fontSize);
    engine::ui::Layout* createItemModel(float width, float fontSize);
    void doneCallback();

    std::vector<std::string> m_languageCodes;
    CorvaneListView* m_listView = nullptr;
    engine::ui::Button* m_doneButton = nullptr;
    std::function<void()> m_doneCallback;
    int m_tappedIndex = -1;  // the row tapped last, until the next press
};

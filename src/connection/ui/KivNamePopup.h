// KivNamePopup: the dialog that renames the sensor. OK with a new, readable name runs the
// callback and closes; an unchanged, empty or unstorable name is refused with a message and the
// dialog stays open under it.
//
//   auto* popup = KivNamePopup::create([this] { setKivName(); });
//   popup->setCurrentName(name);
//   popup->setVisible(true);
#pragma once

#include <engine/scene/Layer.h>

#include <functional>
#include <string>

namespace engine::ui {
class EditBox;
}
class ZindlePopup;

class KivNamePopup : public engine::Layer {
public:
    // A sensor keeps at most this many bytes of name: a longer one could not be read back.
    static constexpr size_t MAX_NAME_BYTES = 16;

    static KivNamePopup* create(std::function<void()> okCallback);

    void setCurrentName(const std::string& name);
    std::string getSetName() const;
    void okPressed();
    void cancelPressed();

    engine::ui::EditBox* getField() const { return m_field; }
    // The message shown over the dialog, or null.
    ZindlePopup* getMessage() const { return m_message; }

private:
    explicit KivNamePopup(std::function<void()> okCallback) : m_okCallback(std::move(okCallback)) {}
    using Layer::init;
    bool initPopup();
    void showMessage(const char* key);
    // Only characters the sensor says it allows (any, when it does not say).
    bool hasAllowedCharacters(const std::string& name) const;

    std::function<void()> m_okCallback;
    engine::ui::EditBox* m_field = nullptr;
    std::string m_currentName;
    ZindlePopup* m_message = nullptr;
};

// A check box: a background image with a cross shown while it is selected; a tap toggles it.
//
//   auto* agree = engine::ui::CheckBox::create("box.png", "tick.png", engine::ui::Widget::TextureResType::PLIST);
//   agree->addEventListener([](engine::Ref*, engine::ui::CheckBox::EventType type) { ... });
//   agree->setSelected(true);   // tells nobody
#pragma once

#include <engine/ui/Widget.h>

#include <memory>

namespace engine::ui {

class ImageSlot;

class CheckBox : public Widget {
    ENGINE_CREATABLE;

public:
    enum class EventType { SELECTED, UNSELECTED };
    using Callback = std::function<void(Ref* sender, EventType type)>;

    static CheckBox* create();
    static CheckBox* create(const std::string& background, const std::string& cross,
                            TextureResType type = TextureResType::LOCAL);
    bool init() override;

    void loadTextures(const std::string& background, const std::string& cross,
                      TextureResType type = TextureResType::LOCAL);
    // Changes the state without telling the listener.
    virtual void setSelected(bool selected);
    bool isSelected() const { return m_selected; }
    void addEventListener(Callback callback) { m_callback = std::move(callback); }

    void setColor(const Color3B& color) override;
    void ignoreContentAdaptWithSize(bool ignore) override;

    ~CheckBox() override;

protected:
    CheckBox();
    void releaseUpEvent() override;
    void onSizeChanged() override;
    Widget* createCloneInstance() const override;
    void copySpecialProperties(const Widget* model) override;
    // Sets the state and tells the listener.
    void select(bool selected);

private:
    void fit();

    std::unique_ptr<ImageSlot> m_background;
    std::unique_ptr<ImageSlot> m_cross;
    bool m_selected = false;
    Callback m_callback;
};

}  // namespace engine::ui

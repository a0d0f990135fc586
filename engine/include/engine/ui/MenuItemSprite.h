// A menu entry that shows one node when normal, another while pressed, a third when disabled.
//
//   auto* info = engine::MenuItemSprite::create(engine::Sprite::create("info-icon.png"),
//                                               engine::Sprite::create("info-icon-tapped.png"),
//                                               nullptr, [](engine::Ref*) { showInfo(); });
#pragma once

#include <engine/ui/MenuItem.h>

namespace engine {

// The images may be sprites or small trees; each sits at the item's origin with its lower-left
// anchor, and the item takes the normal image's size.
class MenuItemSprite : public MenuItem {
    ENGINE_CREATABLE;

public:
    static MenuItemSprite* create(Node* normal, Node* selected, Node* disabled = nullptr,
                                  Callback callback = nullptr);

    void setNormalImage(Node* image);
    void setSelectedImage(Node* image);
    void setDisabledImage(Node* image);
    Node* getNormalImage() const { return m_normal; }
    Node* getSelectedImage() const { return m_selected; }
    Node* getDisabledImage() const { return m_disabled; }

    void selected() override;
    void unselected() override;
    void setEnabled(bool enabled) override;

protected:
    MenuItemSprite() = default;
    bool initWithImages(Node* normal, Node* selected, Node* disabled, Callback callback);

private:
    void replace(Node*& slot, Node* image);
    void showImages();

    // Children of the item.
    Node* m_normal = nullptr;
    Node* m_selected = nullptr;
    Node* m_disabled = nullptr;
};

}  // namespace engine

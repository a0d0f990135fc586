// One image inside a widget (a button's normal image, an image view's picture): a sprite, or a
// nine-slice sprite when the widget stretches by slices, kept as a child of the widget.
#pragma once

#include <engine/ui/Widget.h>

#include <string>

namespace engine::ui {

class ImageSlot {
public:
    ImageSlot(Widget* owner, int z) : m_owner(owner), m_z(z) {}
    ~ImageSlot();
    ImageSlot(const ImageSlot&) = delete;
    ImageSlot& operator=(const ImageSlot&) = delete;

    // Shows `name` (a sprite frame for PLIST; a frame, else a file, for LOCAL); "" shows nothing.
    void load(const std::string& name, Widget::TextureResType type);
    void setScale9(bool enabled);
    // Fits the image to `size`, centred in the owner: nine-slice images are resized, plain ones
    // scaled when `stretch`, else kept at their own size.
    void layout(const Size& size, bool stretch);

    bool isLoaded() const { return m_node != nullptr; }
    const std::string& getName() const { return m_name; }
    Widget::TextureResType getType() const { return m_type; }
    // The image's own size in points; zero when nothing is shown.
    const Size& getOriginalSize() const { return m_originalSize; }
    Node* getNode() const { return m_node; }
    void setVisible(bool visible);
    void setColor(const Color3B& color);
    // Extra scale on top of the fitting (the press zoom).
    void setZoom(float zoom);

private:
    void rebuild();

    Widget* m_owner;
    int m_z;
    std::string m_name;
    Widget::TextureResType m_type = Widget::TextureResType::LOCAL;
    bool m_scale9 = false;
    bool m_visible = true;
    float m_zoom = 1;
    Vec2 m_fitScale{1, 1};
    Color3B m_color = Color3B::WHITE;
    Size m_originalSize;
    Node* m_node = nullptr;  // a child of the owner, which keeps it alive
};

}  // namespace engine::ui

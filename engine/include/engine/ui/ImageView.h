// A widget that shows one image, at its own size or stretched (optionally by nine slices).
//
//   auto* thumb = engine::ui::ImageView::create(writable + "Zidederirurs/thumbnails/a.png");
//   auto* panel = engine::ui::ImageView::create("ma_greypanel.png", engine::ui::Widget::TextureResType::PLIST);
//   panel->setScale9Enabled(true);
//   panel->setContentSize({600, 400});
#pragma once

#include <engine/ui/Widget.h>

#include <memory>

namespace engine::ui {

class ImageSlot;

// The size follows the image until setContentSize gives one; then the image is stretched to it.
class ImageView : public Widget {
    ENGINE_CREATABLE;

public:
    static ImageView* create();
    // LOCAL: a sprite frame of that name, else an image file (search paths or an absolute path).
    static ImageView* create(const std::string& name, TextureResType type = TextureResType::LOCAL);
    bool init() override;

    void loadTexture(const std::string& name, TextureResType type = TextureResType::LOCAL);
    void setScale9Enabled(bool enabled);
    bool isScale9Enabled() const { return m_scale9; }
    // The image's own size in points.
    Size getVirtualRendererSize() const;
    Node* getVirtualRenderer() const;
    void setColor(const Color3B& color) override;
    void ignoreContentAdaptWithSize(bool ignore) override;

    ~ImageView() override;

protected:
    ImageView();
    void onSizeChanged() override;
    Widget* createCloneInstance() const override;
    void copySpecialProperties(const Widget* model) override;

private:
    void fit();

    std::unique_ptr<ImageSlot> m_image;
    bool m_scale9 = false;
};

}  // namespace engine::ui

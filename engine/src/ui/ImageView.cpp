/*
 * Shows one image as a widget by handing the picture to an ImageSlot and keeping the two sizes in
 * step. Loading, toggling nine-slice and changing the adapt flag all end in fit(), which either
 * sizes the widget from the image or lays the image out to the widget. Size changes reach the slot
 * through onSizeChanged().
 */
#include <engine/ui/ImageView.h>

#include "ui/ImageSlot.h"

namespace engine::ui {

ImageView* ImageView::create() {
    return engine::create<ImageView>();
}

ImageView* ImageView::create(const std::string& name, TextureResType type) {
    ImageView* view = create();
    view->loadTexture(name, type);
    return view;
}

ImageView::ImageView() : m_image(std::make_unique<ImageSlot>(this, -1)) {}

ImageView::~ImageView() = default;

bool ImageView::init() {
    if (!Widget::init()) return false;
    ignoreContentAdaptWithSize(true);
    setCascadeOpacityEnabled(true);
    return true;
}

void ImageView::loadTexture(const std::string& name, TextureResType type) {
    m_image->load(name, type);
    // The widget's colour is passed on again so that the newly loaded image is tinted like the one
    // before it.
    m_image->setColor(getColor());
    fit();
}

void ImageView::setScale9Enabled(bool enabled) {
    if (m_scale9 == enabled) return;
    m_scale9 = enabled;
    m_image->setScale9(enabled);
    m_image->setColor(getColor());
    // A nine-slice image is meant to be sized by its user.
    if (enabled) Widget::ignoreContentAdaptWithSize(false);
    fit();
}

void ImageView::ignoreContentAdaptWithSize(bool ignore) {
    Widget::ignoreContentAdaptWithSize(ignore);
    fit();
}

Size ImageView::getVirtualRendererSize() const { return m_image->getOriginalSize(); }

Node* ImageView::getVirtualRenderer() const { return m_image->getNode(); }

void ImageView::setColor(const Color3B& color) {
    Widget::setColor(color);
    m_image->setColor(color);
}

void ImageView::onSizeChanged() { m_image->layout(getContentSize(), true); }

void ImageView::fit() {
    if (isIgnoreContentAdaptWithSize()) {
        setContentSizeKeepingAdapt(m_image->getOriginalSize());
    } else {
        m_image->layout(getContentSize(), true);
    }
}

Widget* ImageView::createCloneInstance() const { return ImageView::create(); }

void ImageView::copySpecialProperties(const Widget* model) {
    if (auto* view = dynamic_cast<const ImageView*>(model)) {
        // Nine-slice goes first: turning it on switches adapting off, so the load below lays the
        // image out to the widget instead of resizing the widget.
        setScale9Enabled(view->m_scale9);
        loadTexture(view->m_image->getName(), view->m_image->getType());
    }
}

}  // namespace engine::ui

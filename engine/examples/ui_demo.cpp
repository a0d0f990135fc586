// The UI kit on one screen: buttons, a magnetic list, an edit box, a check box, a page view with
// its indicator, and a menu. In a window when a display is there, else off screen.
//
//   engine_example_ui_demo                       # until the window is closed (or "Quit")
//   engine_example_ui_demo --frames 120          # the same, for at most 120 frames
//   engine_example_ui_demo --screenshot out.png  # plays a short script, then writes one frame
#include <engine/app/Director.h>
#include <engine/base/Log.h>
#include <engine/events/EventDispatcher.h>
#include <engine/events/KeyCode.h>
#include <engine/scene/Label.h>
#include <engine/app/SdlView.h>
#include <engine/render/SpriteFrame.h>
#include <engine/render/SpriteFrameCache.h>
#include <engine/render/Texture.h>
#include <engine/scene/LayerColor.h>
#include <engine/scene/Scene.h>
#include <engine/ui/Button.h>
#include <engine/ui/CheckBox.h>
#include <engine/ui/EditBox.h>
#include <engine/ui/ListView.h>
#include <engine/ui/Menu.h>
#include <engine/ui/MenuItemLabel.h>
#include <engine/ui/PageView.h>
#include <engine/ui/Text.h>

#include <SDL2/SDL.h>

#include <cmath>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

using namespace engine;
using namespace engine::ui;

namespace {

// A frame painted in memory: `inside(x, y)` (0..1) says which pixels are opaque.
template <class Inside>
void addFrame(const std::string& name, int w, int h, Color4B colour, Inside inside) {
    // Starts zeroed, so pixels that `inside` rejects stay fully transparent.
    std::vector<uint8_t> rgba(static_cast<size_t>(w * h * 4), 0);
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x) {
            if (!inside((x + 0.5f) / w, (y + 0.5f) / h)) continue;
            // Rows are packed without padding, 4 bytes a pixel: in a 30-wide frame, pixel (2, 1)
            // starts at byte (30 + 2) * 4 = 128.
            uint8_t* p = &rgba[static_cast<size_t>((y * w + x) * 4)];
            p[0] = colour.r, p[1] = colour.g, p[2] = colour.b, p[3] = colour.a;
        }
    Texture* texture = Texture::createFromRGBA(w, h, rgba.data());
    // Registers the frame under a file-like name, though no such file exists; widgets find it by
    // that name through the PLIST resource type.
    SpriteFrameCache::getInstance().addSpriteFrame(SpriteFrame::createWithTexture(texture, 1.0f), name);
}

// Offsets are 0 within 0.3 of the centre and 1 at the edge, so the corners are arcs with a radius
// of 0.2 of the side, 6 pixels on a 30-pixel frame.
bool rounded(float x, float y) {
    const float dx = std::max(0.0f, std::fabs(x - 0.5f) - 0.3f) / 0.2f;
    const float dy = std::max(0.0f, std::fabs(y - 0.5f) - 0.3f) / 0.2f;
    return std::hypot(dx, dy) <= 1;
}

void makeImages() {
    addFrame("button_up.png", 30, 30, {70, 120, 200, 255}, rounded);
    addFrame("button_down.png", 30, 30, {40, 80, 150, 255}, rounded);
    addFrame("field.png", 30, 30, {250, 250, 250, 255}, rounded);
    addFrame("box.png", 32, 32, {250, 250, 250, 255}, [](float x, float y) {
        // A rim and a filled middle with a clear gap between them: at 32 pixels the rim is 3 wide
        // and the gap 2.
        return x < 0.1f || x > 0.9f || y < 0.1f || y > 0.9f || (x > 0.15f && x < 0.85f && y > 0.15f && y < 0.85f);
    });
    addFrame("tick.png", 32, 32, {40, 160, 80, 255}, [](float x, float y) {
        // The stroke's centre goes from y 0.5 at x 0.2 to 0.75 at x 0.45, then back to 0.27 at x
        // 0.85. Both formulas give 0.75 at the bend, so the stroke has no break; it reaches 0.08
        // to either side in y.
        return std::fabs(y - (x < 0.45f ? 0.5f + (x - 0.2f) : 0.75f - (x - 0.45f) * 1.2f)) < 0.08f && x > 0.2f && x < 0.85f;
    });
    addFrame("dot.png", 16, 16, {255, 255, 255, 255}, [](float x, float y) { return std::hypot(x - 0.5f, y - 0.5f) < 0.5f; });
}

Text* text(const std::string& s, float size, Color4B colour = {40, 40, 60, 255}) {
    Text* t = Text::create(s, "", size);
    t->setTextColor(colour);
    return t;
}

Button* button(const std::string& title, const Vec2& at) {
    Button* b = Button::create("button_up.png", "button_down.png", "", Widget::TextureResType::PLIST);
    b->setScale9Enabled(true);
    // Far from the 30 × 30 art in shape, so nine-slice scaling is switched on above to keep the
    // corners from being stretched.
    b->setContentSize({220, 64});
    b->setTitleText(title);
    b->setTitleFontSize(26);
    b->setPressedActionEnabled(true);
    b->setZoomScale(0.05f);
    b->setPosition(at);
    return b;
}

// Remembers what the demo needs to drive it by script.
struct Demo {
    // These are plain pointers into the node tree. The struct owns none of them, so they are not
    // for use after the director is reset.
    Scene* scene = nullptr;
    Button* addRow = nullptr;
    ListView* list = nullptr;
    EditBox* name = nullptr;
    EditBox* notes = nullptr;
    CheckBox* remember = nullptr;
    PageView* pages = nullptr;
    Text* status = nullptr;
};

class NameDelegate : public EditBoxDelegate {
public:
    // Keeps a reference, so the Demo must outlive the delegate. In main it is declared first and
    // therefore destroyed last.
    explicit NameDelegate(Demo& demo) : m_demo(demo) {}
    void editBoxTextChanged(EditBox*, const std::string& t) override { m_demo.status->setString("Typing: " + t); }
    void editBoxReturn(EditBox* box) override { m_demo.status->setString("Hello, " + box->getText() + "!"); }

private:
    Demo& m_demo;
};

Layout* row(int index) {
    Layout* r = Layout::create();
    r->setContentSize({300, 50});
    r->setBackGroundColorType(Layout::BackGroundColorType::SOLID);
    // `index` counts from 0, but the text shows index + 1: index 1 gives the darker shade and
    // reads "Row 2".
    r->setBackGroundColor(index % 2 ? Color3B(225, 232, 245) : Color3B(245, 248, 252));
    Text* label = text("Row " + std::to_string(index + 1), 24);
    label->setPosition(150, 25);
    r->addChild(label);
    return r;
}

// Needs makeImages to have run, since the frame names used here are registered there.
Demo build() {
    Demo demo;
    demo.scene = Scene::create();
    const Size visible = Director::getInstance()->getVisibleSize();
    demo.scene->addChild(LayerColor::create({236, 231, 231, 255}));

    Text* title = text("UI kit", 40);
    title->setPosition(visible.width / 2, visible.height - 50);
    demo.scene->addChild(title);
    demo.status = text("Tap, scroll and type", 26, {90, 60, 140, 255});
    demo.status->setPosition(visible.width / 2, 40);
    demo.scene->addChild(demo.status);

    // The list: rows snap to the middle band.
    auto* band = Layout::create();
    band->setContentSize({300, 54});
    band->setBackGroundColorType(Layout::BackGroundColorType::SOLID);
    band->setBackGroundColor({255, 210, 120});
    // 398 is the list's middle, 198 + 400 / 2, and 27 is half the band's height. The band is 54
    // high, a 50-high row plus the margin of 4, so it shows 2 above and below a centred row.
    band->setPosition(60, 398 - 27);
    demo.scene->addChild(band);
    demo.list = ListView::create();
    demo.list->setContentSize({300, 400});
    demo.list->setPosition(60, 198);
    demo.list->setItemsMargin(4);
    demo.list->setBounceEnabled(true);
    demo.list->setMagneticType(ListView::MagneticType::CENTER);
    // Twelve rows take 12 × 50 + 11 × 4 = 644, more than the list's height of 400, so there is
    // something to scroll from the start.
    for (int i = 0; i < 12; ++i) demo.list->pushBackCustomItem(row(i));
    demo.list->addEventListener([&demo](Ref*, ScrollView::EventType type) {
        // Waits until the list has come to rest; reacting to the other scroll events would rewrite
        // the status while rows are still moving.
        if (type != ScrollView::EventType::AUTOSCROLL_ENDED) return;
        if (Widget* centre = demo.list->getCenterItemInCurrentView())
            demo.status->setString("Row " + std::to_string(demo.list->getIndex(centre) + 1) + " is in the middle");
    });
    demo.scene->addChild(demo.list);

    // Buttons.
    const float right = visible.width - 260;
    demo.addRow = button("Add a row", {right, 560});
    demo.addRow->addClickEventListener([&demo](Ref*) {
        // Read before the push, so it is also the index of the new row: with 12 rows it is 12, the
        // row reads "Row 13", and the scroll goes to that item.
        const int count = static_cast<int>(demo.list->getItems().size());
        demo.list->pushBackCustomItem(row(count));
        demo.list->scrollToItem(count, {0.5f, 0.5f}, {0.5f, 0.5f});
    });
    demo.scene->addChild(demo.addRow);
    Button* disabled = button("Disabled", {right, 480});
    disabled->setEnabled(false);
    disabled->setColor({180, 180, 180});
    demo.scene->addChild(disabled);

    // The edit box and the check box.
    demo.name = EditBox::create({420, 60}, "field.png");
    demo.name->setPosition(right, 390);
    demo.name->setPlaceHolder("Your name");
    demo.name->setFontColor(Color3B(30, 30, 30));
    demo.name->setMaxLength(20);
    demo.name->setInputFlag(EditBox::InputFlag::INITIAL_CAPS_WORD);
    demo.scene->addChild(demo.name);
    demo.remember = CheckBox::create("box.png", "tick.png", Widget::TextureResType::PLIST);
    demo.remember->setPosition(right - 180, 320);
    demo.scene->addChild(demo.remember);
    Text* rememberLabel = text("Remember me", 24);
    // Anchored at the left, so the text starts 30 to the right of the check box's position
    // whatever its length.
    rememberLabel->setAnchorPoint({0, 0.5f});
    rememberLabel->setPosition(right - 150, 320);
    demo.scene->addChild(rememberLabel);

    // A free-text box under the list: Enter starts a line, and the text scrolls with the caret.
    demo.notes = EditBox::create({300, 110}, "field.png");
    // Centred under the list, 60 + 300 / 2 = 210. With a height of 110 it spans y 70 to 180,
    // between the status line at 40 and the list's bottom at 198.
    demo.notes->setPosition(210, 125);
    demo.notes->setInputMode(EditBox::InputMode::ANY);
    demo.notes->setPlaceHolder("Notes");
    demo.notes->setFont("", 20);
    demo.notes->setFontColor(Color3B(30, 30, 30));
    demo.scene->addChild(demo.notes);

    // Pages with an indicator.
    demo.pages = PageView::create();
    demo.pages->setContentSize({420, 120});
    demo.pages->setPosition(right - 210, 150);
    demo.pages->setIndicatorEnabled(true);
    demo.pages->setIndicatorIndexNodesTexture("dot.png", Widget::TextureResType::PLIST);
    demo.pages->setIndicatorIndexNodesColor({200, 200, 200});
    demo.pages->setIndicatorSelectedIndexColor({70, 120, 200});
    demo.pages->setIndicatorIndexNodesScale(0.53f);
    demo.pages->setIndicatorSpaceBetweenIndexNodes(13);
    const Color3B colours[] = {{250, 200, 200}, {200, 240, 200}, {200, 210, 250}};
    for (int i = 0; i < 3; ++i) {
        Layout* page = Layout::create();
        page->setContentSize({420, 120});
        page->setBackGroundColorType(Layout::BackGroundColorType::SOLID);
        page->setBackGroundColor(colours[i]);
        Text* label = text("Page " + std::to_string(i + 1) + ": swipe", 26);
        label->setPosition(210, 70);
        page->addChild(label);
        demo.pages->addPage(page);
    }
    // The event type is ignored: the page number is read afresh on each event, counting from 0 and
    // shown from 1.
    demo.pages->addEventListener([&demo](Ref*, PageView::EventType) {
        demo.status->setString("Page " + std::to_string(demo.pages->getCurrentPageIndex() + 1));
    });
    demo.scene->addChild(demo.pages);

    // A menu with one label item.
    Label* quitLabel = Label::createWithTTF("Quit", "", 28);
    quitLabel->setTextColor({90, 60, 140, 255});
    auto* quit = MenuItemLabel::create(quitLabel, [](Ref*) { Director::getInstance()->end(); });
    quit->setPosition(visible.width - 80, visible.height - 50);
    quit->enlargeTouchArea(50);
    demo.scene->addChild(Menu::create({quit}));
    return demo;
}

}  // namespace

int main(int argc, char** argv) {
    std::string screenshot;
    // Negative means no limit.
    long maxFrames = -1;
    for (int i = 1; i < argc; ++i) {
        if (std::strcmp(argv[i], "--screenshot") == 0 && i + 1 < argc) screenshot = argv[++i];
        // strtol gives 0 for text that isn't a number, so such a value runs no frames at all. The
        // limit applies only to the window loop, not to the screenshot script.
        if (std::strcmp(argv[i], "--frames") == 0 && i + 1 < argc) maxFrames = std::strtol(argv[++i], nullptr, 10);
    }

    // A screenshot run asks for an off-screen view even when a display is there.
    auto view = SdlView::create("TheZindle UI demo", 1024, 768,
                                screenshot.empty() ? SdlView::Mode::Auto : SdlView::Mode::Offscreen);
    if (!view) return 1;
    SdlView* surface = view.get();
    Director* director = Director::getInstance();
    director->setView(std::move(view));
    makeImages();
    Demo demo = build();
    NameDelegate delegate(demo);
    // The edit box gets the address of a local object, hence the call with nullptr before main
    // returns.
    demo.name->setDelegate(&delegate);
    director->runWithScene(demo.scene);

    int exitCode = 0;
    if (!screenshot.empty()) {
        // The player's part, fed to the dispatcher between frames as a view would.
        EventDispatcher* input = director->getEventDispatcher();
        auto frames = [director](int n) {
            for (int i = 0; i < n; ++i) director->mainLoop(1.0f / 60);
        };
        auto tap = [&](Node* node) {
            // Takes the node's middle in its own coordinates and converts it, so a tap lands
            // correctly however deep in the tree the node sits.
            const Vec2 at = node->convertToWorldSpace({node->getContentSize().width / 2, node->getContentSize().height / 2});
            input->handleTouchBegan(at);
            // Press and release are two frames apart, so the pressed state is stepped and drawn
            // before it ends.
            frames(2);
            input->handleTouchEnded(at);
            frames(2);
        };
        frames(2);
        tap(demo.addRow);
        // One simulated second for the list to scroll to the row just added.
        frames(60);
        tap(demo.remember);
        demo.pages->scrollToPage(1);
        // Text input goes to the dispatcher without naming a box, so the tap decides where the
        // letters go. The name is 12 characters long, within the limit of 20.
        tap(demo.name);
        for (const char* ch : {"a", "d", "a", " ", "l", "o", "v", "e", "l", "a", "c", "e"}) {
            input->handleTextInput(ch);
            frames(1);
        }
        tap(demo.notes);
        input->handleTextInput("Breathe in");
        for (const char* line : {"Hold", "Breathe out slowly", "Rest", "Again"}) {
            // Enter separates the lines, so the notes end up with five: the first one typed above
            // and four from this loop.
            input->handleKeyPressed(KeyCode::Enter);
            input->handleKeyReleased(KeyCode::Enter);
            input->handleTextInput(line);
            frames(1);
        }
        // Together with the typing above, this gives the page scroll 44 frames, about 0.7 seconds,
        // before the picture is taken.
        frames(20);
        log("ui demo: %zu rows, name \"%s\", remember %s, page %d", demo.list->getItems().size(),
            demo.name->getText().c_str(), demo.remember->isSelected() ? "on" : "off",
            demo.pages->getCurrentPageIndex() + 1);
        exitCode = surface->saveScreenshot(screenshot) ? 0 : 1;
        if (exitCode == 0) log("ui demo: wrote %s", screenshot.c_str());
    } else {
        // With --frames 0 the body never runs. Each pass advances the scene by a fixed 1/60
        // second, and the delay only keeps the pace near real time.
        for (long frame = 0; maxFrames < 0 || frame < maxFrames; ++frame) {
            if (!director->mainLoop(1.0f / 60)) break;
            SDL_Delay(16);
        }
    }
    // Unhooked while both the box and the delegate are still alive, so tearing down the scene
    // can't call into a delegate that is going away.
    demo.name->setDelegate(nullptr);
    director->reset();
    return exitCode;
}

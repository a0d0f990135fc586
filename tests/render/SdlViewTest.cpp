/*
 * Feeds SDL events to an off-screen view and checks what reaches the director, the event
 * dispatcher and the drawn frame. A test starts the director with a view and a green scene, pushes
 * events onto SDL's queue, and lets pollEvents() deliver them. Nothing arrives until that call.
 * The director is shared by the whole process and owns the view, so it is reset after each test.
 */
#include "RenderFixture.h"

#include <engine/app/Director.h>
#include <engine/events/EventDispatcher.h>
#include <engine/events/EventListenerTouchOneByOne.h>
#include <engine/events/TextInputTarget.h>
#include <engine/base/Touch.h>
#include <engine/scene/LayerColor.h>
#include <engine/scene/Scene.h>

using engine::Director;
using engine::SdlView;
using engine::Vec2;

namespace render_test {
namespace {

class SdlViewTest : public RenderTest {
protected:
    void TearDown() override {
        // The director outlives the test, so its scene and view are let go before the base class
        // tears down the rest.
        Director::getInstance()->reset();
        RenderTest::TearDown();
    }

    // Hands a 1024 × 768 off-screen view to the director and runs a scene with a full-screen
    // green layer.
    SdlView* startDirector() {
        auto view = SdlView::create("view test", 1024, 768, SdlView::Mode::Offscreen);
        // The plain pointer is taken before ownership moves to the director. It can be used only
        // while the director keeps the view, which here means until TearDown() resets it.
        SdlView* raw = view.get();
        Director::getInstance()->setView(std::move(view));
        engine::Scene* scene = engine::Scene::create();
        scene->addChild(engine::LayerColor::create({0, 200, 0, 255}));
        Director::getInstance()->runWithScene(scene);
        // One turn of the loop puts the scene on screen, so the tests start with a frame already
        // drawn.
        Director::getInstance()->mainLoop(1.0f / 60);
        return raw;
    }

    // Reads one pixel by way of a screenshot file, with y counted from the top. A file that cannot
    // be loaded gives -1 in each channel, a colour no real pixel can match.
    Rgba frameAt(SdlView* view, int x, int y) {
        EXPECT_TRUE(view->saveScreenshot(path("frame.png")));
        SDL_Surface* loaded = IMG_Load(path("frame.png").c_str());
        if (!loaded) return {-1, -1, -1, -1};
        SDL_Surface* rgba = SDL_ConvertSurfaceFormat(loaded, SDL_PIXELFORMAT_RGBA32, 0);
        SDL_FreeSurface(loaded);
        const uint8_t* p = static_cast<const uint8_t*>(rgba->pixels) + y * rgba->pitch + x * 4;
        Rgba c{p[0], p[1], p[2], p[3]};
        SDL_FreeSurface(rgba);
        return c;
    }
};

TEST_F(SdlViewTest, OffScreenViewDrawsTheDirectorsSceneAndResizesWithBlackBars) {
    SdlView* view = startDirector();
    ASSERT_NE(view, nullptr);
    EXPECT_TRUE(view->isOffscreen());
    EXPECT_EQ(view->getFrameSize(), engine::Size(1024, 768));
    EXPECT_TRUE(near(frameAt(view, 512, 384), {0, 200, 0, 255}));

    // Twice as wide: the running scene keeps its 1024 × 768 layout, centred between black bars.
    view->setFrameSize(2048, 768);
    EXPECT_EQ(view->getFrameSize(), engine::Size(2048, 768));
    // The scene fits the new height at scale 1, so its 1024 columns sit at 512 to 1536 with a bar
    // of 512 on either side. This turn of the loop draws the frame at the new size.
    Director::getInstance()->mainLoop(1.0f / 60);
    EXPECT_TRUE(near(frameAt(view, 100, 384), {0, 0, 0, 255})) << "left bar";
    EXPECT_TRUE(near(frameAt(view, 1024, 384), {0, 200, 0, 255})) << "the scene";
    EXPECT_TRUE(near(frameAt(view, 1950, 384), {0, 0, 0, 255})) << "right bar";
}

TEST_F(SdlViewTest, MousePressesArriveAsTouchesInDesignUnitsWithYUp) {
    SdlView* view = startDirector();
    ASSERT_NE(view, nullptr);
    std::vector<Vec2> began, moved, ended;
    auto* listener = engine::EventListenerTouchOneByOne::create();
    // Returning true claims the touch, so that its moves and its end are reported to this listener
    // as well.
    listener->onTouchBegan = [&](engine::Touch* t, engine::Event*) { began.push_back(t->getLocation()); return true; };
    listener->onTouchMoved = [&](engine::Touch* t, engine::Event*) { moved.push_back(t->getLocation()); };
    listener->onTouchEnded = [&](engine::Touch* t, engine::Event*) { ended.push_back(t->getLocation()); };
    Director::getInstance()->getEventDispatcher()->addEventListenerWithFixedPriority(listener, 1);

    auto push = [](Uint32 type, int x, int y) {
        SDL_Event e{};
        e.type = type;
        if (type == SDL_MOUSEMOTION) {
            e.motion.x = x;
            e.motion.y = y;
            // Each motion event carries the left-button mask, including the first, which comes
            // before a press. Only the press that did not happen shows that the first one is no
            // touch, and moved must end up with one entry.
            e.motion.state = SDL_BUTTON_LMASK;
        } else {
            e.button.button = SDL_BUTTON_LEFT;
            e.button.x = x;
            e.button.y = y;
        }
        // SDL copies the event into its queue, so the local variable may go out of scope straight
        // away.
        SDL_PushEvent(&e);
    };
    push(SDL_MOUSEMOTION, 10, 10);  // no button held: not a touch
    push(SDL_MOUSEBUTTONDOWN, 100, 700);
    push(SDL_MOUSEMOTION, 200, 600);
    push(SDL_MOUSEBUTTONUP, 300, 500);
    EXPECT_TRUE(view->pollEvents());
    ASSERT_EQ(began.size(), 1u);
    ASSERT_EQ(moved.size(), 1u);
    ASSERT_EQ(ended.size(), 1u);
    // SDL counts y from the top and touches count it from the bottom of the 768-high design: 768 -
    // 700 = 68, then 168 for 600 and 268 for 500.
    EXPECT_EQ(began[0], Vec2(100, 68));
    EXPECT_EQ(moved[0], Vec2(200, 168));
    EXPECT_EQ(ended[0], Vec2(300, 268));

    SDL_Event quit{};
    quit.type = SDL_QUIT;
    SDL_PushEvent(&quit);
    EXPECT_FALSE(view->pollEvents()) << "closing ends the loop";
}

TEST_F(SdlViewTest, TypedTextReachesTheFocusedTarget) {
    struct Recorder : engine::TextInputTarget {
        std::string text;
        int backspaces = 0;
        void insertText(const std::string& t) override { text += t; }
        void deleteBackward() override { ++backspaces; }
        void returnKey() override {}
    } recorder;
    SdlView* view = startDirector();
    ASSERT_NE(view, nullptr);
    auto* dispatcher = Director::getInstance()->getEventDispatcher();
    SDL_Event text{};
    text.type = SDL_TEXTINPUT;
    // The second character takes two bytes in UTF-8, so the check below also shows that a
    // multi-byte character arrives whole.
    std::snprintf(text.text.text, sizeof text.text.text, "%s", "h\xC3\xA9");
    SDL_PushEvent(&text);
    view->pollEvents();
    EXPECT_EQ(recorder.text, "") << "no target, no text";

    dispatcher->setTextInputTarget(&recorder);
    // The same event is sent again now that there is a target. The text must come out once: the
    // earlier event was dropped, not held back for a later target.
    SDL_PushEvent(&text);
    SDL_Event key{};
    key.type = SDL_KEYDOWN;
    key.key.keysym.sym = SDLK_BACKSPACE;
    SDL_PushEvent(&key);
    view->pollEvents();
    // The dispatcher was given the address of a local object, so it must let go of it before the
    // test returns.
    dispatcher->setTextInputTarget(nullptr);
    EXPECT_EQ(recorder.text, "h\xC3\xA9");
    EXPECT_EQ(recorder.backspaces, 1);
}

TEST_F(SdlViewTest, WindowEventsBecomeBackgroundForegroundAndReleasedKeys) {
    SdlView* view = startDirector();
    ASSERT_NE(view, nullptr);
    Director* director = Director::getInstance();
    auto* dispatcher = director->getEventDispatcher();
    auto windowEvent = [](Uint8 what) {
        SDL_Event e{};
        e.type = SDL_WINDOWEVENT;
        e.window.event = what;
        SDL_PushEvent(&e);
    };
    SDL_Event key{};
    key.type = SDL_KEYDOWN;
    key.key.keysym.sym = SDLK_SPACE;
    // No key-up event follows, so the key counts as held until something else releases it, here
    // the loss of focus.
    SDL_PushEvent(&key);
    view->pollEvents();
    EXPECT_TRUE(dispatcher->isKeyPressed(engine::KeyCode::Space));
    windowEvent(SDL_WINDOWEVENT_FOCUS_LOST);
    view->pollEvents();
    EXPECT_FALSE(dispatcher->isKeyPressed(engine::KeyCode::Space)) << "losing the focus releases held keys";

    windowEvent(SDL_WINDOWEVENT_MINIMIZED);
    view->pollEvents();
    EXPECT_FALSE(director->isAnimating()) << "minimised is the background";
    windowEvent(SDL_WINDOWEVENT_RESTORED);
    view->pollEvents();
    EXPECT_TRUE(director->isAnimating());
}

}  // namespace
}  // namespace render_test

// Shows the scene graph and actions: coloured squares that move, turn, fade and tint, one of them
// lifted above the rest by its global z. In a window when a display is there, else off screen.
//
//   engine_example_core_actions                      # until the window is closed
//   engine_example_core_actions --screenshot a.png   # one second of frames, then a PNG
#include <engine/actions/Actions.h>
#include <engine/app/Application.h>
#include <engine/app/Director.h>
#include <engine/base/Log.h>
#include <engine/app/View.h>
#include <engine/app/SdlView.h>
#include <engine/scene/LayerColor.h>
#include <engine/scene/Scene.h>

#include <cstring>
#include <string>

namespace {

engine::LayerColor* square(const engine::Color4B& color, float x, float y) {
    auto* layer = engine::LayerColor::create(color, 120, 120);
    layer->setPosition(x, y);
    return layer;
}

class ActionsDemo : public engine::Application {
public:
    explicit ActionsDemo(std::string screenshot) : m_screenshot(std::move(screenshot)) {}

    bool applicationDidFinishLaunching() override {
        auto* director = engine::Director::getInstance();
        auto view = engine::SdlView::create("engine core: actions", 1024, 768);
        if (!view) {
            return false;
        }
        director->setView(std::move(view));

        auto* scene = engine::Scene::create();
        auto* background = engine::LayerColor::create({236, 231, 231, 255});
        scene->addChild(background, -1);

        auto* mover = square({200, 60, 60, 255}, 100, 500);
        mover->runAction(engine::RepeatForever::create(engine::Sequence::create(
            {engine::EaseIn::create(engine::MoveBy::create(1, {600, 0}), 2),
             engine::EaseOut::create(engine::MoveBy::create(1, {-600, 0}), 2)})));
        scene->addChild(mover);

        auto* spinner = square({60, 120, 200, 255}, 452, 324);
        spinner->runAction(engine::RepeatForever::create(engine::RotateBy::create(0.01f, 5)));
        scene->addChild(spinner);

        auto* fader = square({60, 170, 90, 255}, 200, 120);
        fader->runAction(engine::RepeatForever::create(
            engine::Sequence::create({engine::FadeOut::create(0.7f), engine::FadeIn::create(0.7f)})));
        scene->addChild(fader);

        auto* tinted = square({255, 255, 255, 255}, 700, 120);
        tinted->runAction(engine::RepeatForever::create(engine::Sequence::create(
            {engine::TintTo::create(0.5f, engine::Color3B(240, 180, 20)), engine::TintTo::create(0.5f, engine::Color3B::WHITE)})));
        scene->addChild(tinted);

        // A child of the background, yet drawn over everything, the spinner included.
        auto* lifted = square({30, 30, 30, 160}, 500, 300);
        lifted->setGlobalZOrder(1);
        background->addChild(lifted);

        director->runWithScene(scene);
        if (!m_screenshot.empty()) {
            scene->scheduleOnce(
                [this](float) {
                    const bool saved = engine::Director::getInstance()->getView()->saveScreenshot(m_screenshot);
                    engine::log("screenshot %s: %s", saved ? "written" : "failed", m_screenshot.c_str());
                    engine::Director::getInstance()->end();
                },
                1, "screenshot");
        }
        return true;
    }

private:
    std::string m_screenshot;
};

}  // namespace

int main(int argc, char** argv) {
    std::string screenshot;
    for (int i = 1; i + 1 < argc; ++i) {
        if (std::strcmp(argv[i], "--screenshot") == 0) {
            screenshot = argv[i + 1];
        }
    }
    ActionsDemo demo(screenshot);
    return demo.run();
}

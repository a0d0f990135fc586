/*
 * Proves the layout checker on small scenes whose faults are known beforehand. Each case builds
 * its nodes through the fixture into the one running scene, which is emptied first; a frame is
 * then stepped and layoutProblems is asked for its list. A faulty scene must give exactly one line
 * holding the expected words, a clean one no line at all, so a rule that fires too often fails
 * here just as one that stays silent does.
 */
#include "support/GameStage.h"
#include "support/LayoutCheck.h"

#include "shell/ui/UISettings.h"

#include <engine/scene/Label.h>
#include <engine/scene/Sprite.h>
#include <engine/ui/Button.h>
#include <engine/ui/ScrollView.h>

#include <gmock/gmock.h>

namespace {

using ::testing::HasSubstr;
using ::testing::IsEmpty;
using ::testing::SizeIs;

class LayoutCheckTest : public GameStage {
public:
    // Public, as the case lambdas take a LayoutCheckTest& and the language bars them from the
    // protected `scene` through it.
    engine::Node* root() const { return scene; }
    // Without a parent the label goes into the scene; with one, `at` is in that parent's
    // coordinates.
    engine::Label* label(const std::string& text, const engine::Vec2& at, engine::Node* parent = nullptr) {
        auto* l = engine::Label::createWithTTF(text, UISettings::FontHNLt, 30);
        l->setPosition(at);
        (parent ? parent : scene)->addChild(l);
        return l;
    }
    std::vector<std::string> problems() {
        stage->stepFrames(1);
        return layoutProblems(scene);
    }
};

TEST_F(LayoutCheckTest, EachRuleFindsItsFaultAndNothingElse) {
    struct Case {
        const char* what;
        std::function<void(LayoutCheckTest&)> build;
        const char* expected;  // "" for a clean screen
    };
    // Labels count as overlapping when their shared area is more than 2 * 1.5 = 3 units both wide
    // and high.
    const std::vector<Case> cases = {
        {"two labels apart", [](LayoutCheckTest& t) { t.label("One", {200, 400}); t.label("Two", {200, 300}); }, ""},
        {"two labels on one another",
         [](LayoutCheckTest& t) { t.label("Session length", {500, 400}); t.label("Music", {520, 405}); }, "overlap"},
        {"a hidden label over another",
         [](LayoutCheckTest& t) { t.label("One", {500, 400}); t.label("Two", {500, 400})->setVisible(false); }, ""},
        {"a label past the right edge", [](LayoutCheckTest& t) { t.label("A long line of text", {1000, 400}); },
         "off the screen"},
        {"a label wider than the image under it",
         [](LayoutCheckTest& t) {
             auto* button = engine::Sprite::create("delete-rename-btn.png");
             button->setPosition(512, 384);
             t.root()->addChild(button);
             // As a child of the sprite, the label has that sprite as its box; a sibling drawn
             // over it would have none.
             t.label("Überspringen und weiter", {button->getContentSize().width / 2, 30}, button);
         },
         "spills out of its box"},
        {"a button under a sprite",
         [](LayoutCheckTest& t) {
             auto* button = engine::ui::Button::create("rounded-button.png", "rounded-button-tapped.png");
             button->setTitleText("OK");
             button->setPosition({512, 384});
             t.root()->addChild(button);
             // Added after the button, so drawn later and over its centre. The same pair in
             // reverse order, below, is clean.
             auto* cover = engine::Sprite::create("white.png");
             cover->setPosition(512, 384);
             t.root()->addChild(cover);
         },
         "is covered by"},
        {"a button over a sprite",
         [](LayoutCheckTest& t) {
             auto* under = engine::Sprite::create("white.png");
             under->setPosition(512, 384);
             t.root()->addChild(under);
             auto* button = engine::ui::Button::create("rounded-button.png", "rounded-button-tapped.png");
             button->setTitleText("OK");
             button->setPosition({512, 384});
             t.root()->addChild(button);
         },
         ""},
        {"text a scroll view cuts off",
         [](LayoutCheckTest& t) {
             auto* view = engine::ui::ScrollView::create();
             view->setContentSize({600, 200});
             view->setInnerContainerSize({600, 2000});
             view->setPosition({200, 300});
             t.root()->addChild(view);
             // Far below the view, and below the screen, inside the container.
             auto* l = engine::Label::createWithTTF("Paragraph", UISettings::FontHNLt, 30);
             // The view's clipping leaves nothing of this label, so it is skipped before the
             // off-screen rule.
             l->setPosition(300, 100);
             view->addChild(l);
         },
         ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // Nodes left from the previous case would add faults of their own.
        scene->removeAllChildren();
        c.build(*this);
        const std::vector<std::string> found = problems();
        if (std::string(c.expected).empty()) {
            EXPECT_THAT(found, IsEmpty());
        } else {
            // Stops the test on a wrong count, which also keeps found[0] valid.
            ASSERT_THAT(found, SizeIs(1));
            EXPECT_THAT(found[0], HasSubstr(c.expected));
        }
    }
}

}  // namespace

/*
 * Checks that cloning a widget gives an independent copy with the same settings, children and
 * click handler. Each test builds a model, clones it, looks up the copy's children by name and
 * compares them with the values set on the model. The first fixture covers rows made of widgets,
 * and the second covers labels, sprites and plain nodes placed inside several kinds of widget. The
 * models stay outside the scene; a copy is added only where the test needs it in a list or has to
 * tap it.
 */
#include <engine/scene/Label.h>
#include <engine/scene/Sprite.h>
#include <engine/ui/Button.h>
#include <engine/ui/ImageView.h>
#include <engine/ui/Layout.h>
#include <engine/ui/ListView.h>
#include <engine/ui/Text.h>

#include "UiStage.h"

namespace {

using engine::Vec2;
using engine::ui::ImageView;
using engine::ui::Layout;
using engine::ui::Text;
using engine::ui::Widget;

// The row template of a picker: a layout holding a flag image and a name label.
class WidgetCloneTest : public UiStageTest {
protected:
    // Returns a row without a parent. The tests find the children in a copy by the names given
    // here, and they repeat the numbers, so a change to a value has to be made in both places.
    Layout* makeTemplate() {
        Layout* row = Layout::create();
        row->setContentSize({300, 40});
        row->setTag(7);
        row->setName("row");
        auto* flag = ImageView::create(kFrame, Widget::TextureResType::PLIST);
        flag->setName("flag");
        flag->setAnchorPoint({0, 0.5f});
        flag->setPosition(6, 20);
        flag->setScale(0.8f);
        row->addChild(flag);
        auto* name = Text::create("France", "", 26);
        name->setName("country");
        name->setAnchorPoint({0, 0.5f});
        name->setPosition(42, 20);
        name->setTextColor(engine::Color4B(10, 20, 30, 255));
        row->addChild(name);
        return row;
    }
};

TEST_F(WidgetCloneTest, ACloneKeepsNamesTagsSizesFontsColoursAnchorsAndPositions) {
    Layout* model = makeTemplate();
    // clone returns a Widget, so the cast also checks that the copy has the model's own type.
    auto* copy = dynamic_cast<Layout*>(model->clone());
    ASSERT_NE(copy, nullptr);
    EXPECT_NE(copy, model);
    EXPECT_EQ(copy->getName(), "row");
    EXPECT_EQ(copy->getTag(), 7);
    EXPECT_EQ(copy->getContentSize(), engine::Size(300, 40));
    // The template never sets the row's anchor, so this is the one a Layout starts with.
    EXPECT_EQ(copy->getAnchorPoint(), Vec2(0, 0));

    auto* flag = dynamic_cast<ImageView*>(copy->getChildByName("flag"));
    // Stops the test here, before the pointer is used below.
    ASSERT_NE(flag, nullptr);
    EXPECT_EQ(flag->getAnchorPoint(), Vec2(0, 0.5f));
    EXPECT_EQ(flag->getPosition(), Vec2(6, 20));
    EXPECT_FLOAT_EQ(flag->getScale(), 0.8f);
    // The scale of 0.8 does not enter the content size, which stays that of the 20 × 10 frame.
    EXPECT_EQ(flag->getContentSize(), engine::Size(20, 10));

    auto* name = dynamic_cast<Text*>(copy->getChildByName("country"));
    ASSERT_NE(name, nullptr);
    EXPECT_EQ(name->getString(), "France");
    EXPECT_FLOAT_EQ(name->getFontSize(), 26);
    EXPECT_EQ(name->getTextColor(), engine::Color4B(10, 20, 30, 255));
    EXPECT_EQ(name->getPosition(), Vec2(42, 20));
    auto* original = dynamic_cast<Text*>(model->getChildByName("country"));
    // Compared with the original and not with fixed numbers, because a text's size comes from
    // measuring its string in the font.
    EXPECT_EQ(name->getContentSize(), original->getContentSize());

    // The copy is its own: changing it leaves the template alone.
    name->setString("Deutschland");
    flag->loadTexture("", Widget::TextureResType::PLIST);
    EXPECT_EQ(original->getString(), "France");
    EXPECT_EQ(model->getChildByName("flag")->getContentSize(), engine::Size(20, 10));
}

TEST_F(WidgetCloneTest, ClonedItemsFillAList) {
    Layout* model = makeTemplate();
    auto* list = engine::ui::ListView::create();
    list->setContentSize({300, 200});
    for (int i = 0; i < 3; ++i) {
        Widget* row = model->clone();
        // Set on the copy and different for each, so that getItem(2) having tag 2 shows the rows
        // kept their order.
        row->setTag(i);
        list->pushBackCustomItem(row);
    }
    scene->addChild(list);
    ASSERT_EQ(list->getItems().size(), 3u);
    EXPECT_EQ(list->getItem(2)->getTag(), 2);
    EXPECT_NE(list->getItem(2)->getChildByName("country"), nullptr);
    // A widget in a list has a parent, so a null parent shows that copies went into the list and
    // not the template itself.
    EXPECT_EQ(model->getParent(), nullptr) << "the template is not used up";
}

TEST_F(WidgetCloneTest, AClonedButtonStillClicks) {
    auto* button = engine::ui::Button::create(kFrame, "", "", Widget::TextureResType::PLIST);
    button->setTitleText("Done");
    int clicks = 0;
    // The handler is set on the original only, so the copy can reach this counter only if clone
    // carries the handler over.
    button->addClickEventListener([&](engine::Ref*) { ++clicks; });
    auto* copy = dynamic_cast<engine::ui::Button*>(button->clone());
    ASSERT_NE(copy, nullptr);
    EXPECT_EQ(copy->getTitleText(), "Done");
    EXPECT_EQ(copy->getContentSize(), button->getContentSize());
    copy->setPosition(400, 400);
    // Only the copy enters the scene, so the tap cannot have reached the original.
    scene->addChild(copy);
    EXPECT_TRUE(stage.tap(copy));
    EXPECT_EQ(clicks, 1);
}

}  // namespace

namespace {

using engine::Label;
using engine::Node;
using engine::Sprite;

// A template made of plain engine nodes as well as widgets, as the language picker's rows are.
class NodeTemplateCloneTest : public UiStageTest {
protected:
    // Adds a label, a sprite and a plain node holding a label to `holder`.
    void addPlainChildren(Node* holder) {
        // The width of 120 is a limit for the lines, read back later as getMaxLineWidth, while the
        // height of 0 leaves the label free to grow.
        Label* caption = Label::createWithTTF("Deutsch", "", 22, {120, 0}, engine::TextHAlignment::CENTER);
        caption->setName("caption");
        caption->setTextColor(engine::Color4B(200, 10, 10, 255));
        caption->setPosition(60, 20);
        // The three children get different orders, 3 here, the default for the sprite and -1 for
        // the group, so a copy that lost them would draw them differently.
        holder->addChild(caption, 3);
        Sprite* tick = Sprite::createWithSpriteFrameName(kFrame);
        tick->setName("tick");
        tick->setFlippedX(true);
        tick->setPosition(280, 20);
        tick->setOpacity(128);
        holder->addChild(tick);
        Node* group = Node::create();
        group->setName("group");
        group->setContentSize({50, 30});
        group->setPosition(200, 5);
        // A level further down, so that copying only the holder's direct children is not enough.
        Label* inner = Label::createWithTTF("inner", "", 12);
        inner->setName("inner");
        group->addChild(inner);
        holder->addChild(group, -1);
    }

    // The values here must match those in addPlainChildren. A failed ASSERT leaves only this
    // helper, and the calling test goes on with its own checks.
    static void expectPlainChildrenCopied(const Node* copy, const Node* model) {
        auto* caption = dynamic_cast<Label*>(copy->getChildByName("caption"));
        ASSERT_NE(caption, nullptr) << "a label child was dropped";
        // The copy needs a label of its own, not the model's label moved or shared.
        EXPECT_NE(caption, model->getChildByName("caption"));
        EXPECT_EQ(caption->getString(), "Deutsch");
        EXPECT_EQ(caption->getFontSize(), 22);
        EXPECT_EQ(caption->getMaxLineWidth(), 120);
        EXPECT_EQ(caption->getHorizontalAlignment(), engine::TextHAlignment::CENTER);
        EXPECT_EQ(caption->getTextColor(), engine::Color4B(200, 10, 10, 255));
        EXPECT_EQ(caption->getPosition(), Vec2(60, 20));
        EXPECT_EQ(caption->getLocalZOrder(), 3);
        auto* tick = dynamic_cast<Sprite*>(copy->getChildByName("tick"));
        ASSERT_NE(tick, nullptr) << "a sprite child was dropped";
        // The image is shared, not copied: both sprites must refer to the same frame.
        EXPECT_EQ(tick->getSpriteFrame(), dynamic_cast<Sprite*>(model->getChildByName("tick"))->getSpriteFrame());
        EXPECT_TRUE(tick->isFlippedX());
        EXPECT_EQ(tick->getOpacity(), 128);
        Node* group = copy->getChildByName("group");
        ASSERT_NE(group, nullptr) << "a plain node was dropped";
        EXPECT_EQ(group->getContentSize(), engine::Size(50, 30));
        EXPECT_EQ(group->getLocalZOrder(), -1);
        EXPECT_NE(group->getChildByName("inner"), nullptr) << "the plain node's own children go with it";
    }
};

TEST_F(NodeTemplateCloneTest, LabelsSpritesAndPlainNodesAreCopiedWithTheirSettings) {
    struct Case {
        const char* why;
        std::function<Widget*()> make;
        // Where the plain children live in the model and the copy.
        std::function<Node*(Widget*)> holder;
    };
    // The holder function is applied to the model and to the copy alike, so the children are
    // looked for in the same place they were put.
    const Case cases[] = {
        {"in a layout", [] { return Layout::create(); }, [](Widget* w) -> Node* { return w; }},
        {"in a button, beside its own title", [] { return engine::ui::Button::create(kFrame); },
         [](Widget* w) -> Node* { return w; }},
        {"in a list's row", [] {
             // The children go into the list's first row, so they arrive only if clone copies the
             // items and what lies inside them.
             auto* list = engine::ui::ListView::create();
             list->setContentSize({300, 100});
             Layout* row = Layout::create();
             row->setContentSize({300, 40});
             list->pushBackCustomItem(row);
             return list;
         },
         [](Widget* w) -> Node* { return static_cast<engine::ui::ListView*>(w)->getItem(0); }},
        {"in a scroll view's content", [] {
             // The content node is made by the view itself. The copy already has one, and the
             // children have to end up in that one, not in a second container.
             auto* view = engine::ui::ScrollView::create();
             view->setContentSize({300, 100});
             return view;
         },
         [](Widget* w) -> Node* { return static_cast<engine::ui::ScrollView*>(w)->getInnerContainer(); }},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.why);
        Widget* model = c.make();
        // Must come before clone, which copies what the model holds at that moment.
        addPlainChildren(c.holder(model));
        Widget* copy = model->clone();
        expectPlainChildrenCopied(c.holder(copy), c.holder(model));
        // Counts direct children only. If the button's title, for example, were made by the new
        // button and also copied over as a child, the copy would have one more than the model.
        EXPECT_EQ(copy->getChildrenCount(), model->getChildrenCount()) << "the widget's own parts are not doubled";
    }
}

}  // namespace

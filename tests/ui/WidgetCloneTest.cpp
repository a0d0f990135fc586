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
    auto* copy = dynamic_cast<Layout*>(model->clone());
    ASSERT_NE(copy, nullptr);
    EXPECT_NE(copy, model);
    EXPECT_EQ(copy->getName(), "row");
    EXPECT_EQ(copy->getTag(), 7);
    EXPECT_EQ(copy->getContentSize(), engine::Size(300, 40));
    EXPECT_EQ(copy->getAnchorPoint(), Vec2(0, 0));

    auto* flag = dynamic_cast<ImageView*>(copy->getChildByName("flag"));
    ASSERT_NE(flag, nullptr);
    EXPECT_EQ(flag->getAnchorPoint(), Vec2(0, 0.5f));
    EXPECT_EQ(flag->getPosition(), Vec2(6, 20));
    EXPECT_FLOAT_EQ(flag->getScale(), 0.8f);
    EXPECT_EQ(flag->getContentSize(), engine::Size(20, 10));

    auto* name = dynamic_cast<Text*>(copy->getChildByName("country"));
    ASSERT_NE(name, nullptr);
    EXPECT_EQ(name->getString(), "France");
    EXPECT_FLOAT_EQ(name->getFontSize(), 26);
    EXPECT_EQ(name->getTextColor(), engine::Color4B(10, 20, 30, 255));
    EXPECT_EQ(name->getPosition(), Vec2(42, 20));
    auto* original = dynamic_cast<Text*>(model->getChildByName("country"));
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
        row->setTag(i);
        list->pushBackCustomItem(row);
    }
    scene->addChild(list);
    ASSERT_EQ(list->getItems().size(), 3u);
    EXPECT_EQ(list->getItem(2)->getTag(), 2);
    EXPECT_NE(list->getItem(2)->getChildByName("country"), nullptr);
    EXPECT_EQ(model->getParent(), nullptr) << "the template is not used up";
}

TEST_F(WidgetCloneTest, AClonedButtonStillClicks) {
    auto* button = engine::ui::Button::create(kFrame, "", "", Widget::TextureResType::PLIST);
    button->setTitleText("Done");
    int clicks = 0;
    button->addClickEventListener([&](engine::Ref*) { ++clicks; });
    auto* copy = dynamic_cast<engine::ui::Button*>(button->clone());
    ASSERT_NE(copy, nullptr);
    EXPECT_EQ(copy->getTitleText(), "Done");
    EXPECT_EQ(copy->getContentSize(), button->getContentSize());
    copy->setPosition(400, 400);
    scene->addChild(copy);
    EXPECT_TRUE(stage.tap(copy));
    EXPECT_EQ(clicks, 1);
}

}  // namespace

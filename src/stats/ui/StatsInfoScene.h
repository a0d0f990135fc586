// StatsInfoScene: what the three measures of the statistics mean, one tab each (events, score,
// time), read from the localised statistics information text.
//
//   director->replaceScene(Scenes::statsInfo());
#pragma once

#include "shell/ui/SceneBase.h"

#include <array>
#include <string>

namespace engine {
class Scene;
class MenuItem;
namespace ui {
class ScrollView;
}
}  // namespace engine

class StatsInfoScene : public SceneBase {
    ENGINE_CREATABLE;

public:
    static constexpr float VIEW_HEIGHT = 470;
    static constexpr float INNER_HEIGHT = 700;

    static engine::Scene* createScene();
    static StatsInfoScene* create();

    void longestRelaxCallback();
    void stressScoreCallback();
    void timeCallback();
    void backCallback();

    // The text of element `index` of the information file's "strings"; empty when the file, the
    // array or the element is missing or of another shape.
    static std::string helpText(int index);

    engine::Node* getLayer(int index) const { return m_layers[size_t(index)]; }
    engine::MenuItem* getTab(int index) const { return m_tabs[size_t(index)]; }

protected:
    StatsInfoScene() = default;
    bool init() override;

private:
    void loadScrollViews();
    engine::ui::ScrollView* createScrollView(float innerHeight);
    void DisplayHelpText(float top, engine::Node* node, int index, float width);
    void showTab(int index);

    std::array<engine::Node*, 3> m_layers{};
    std::array<engine::MenuItem*, 3> m_tabs{};
    float m_barHeight = 0;
};

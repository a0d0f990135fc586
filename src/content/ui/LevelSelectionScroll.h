// LevelSelectionScroll: the pager of landscape thumbnails: a page view whose fast flick always
// turns exactly one page, and whose pages other than the current one are dimmed.
//
//   auto* pager = LevelSelectionScroll::create();
//   pager->addPage(thumbnail);
//   pager->fadeChildren(true);
#pragma once

#include <engine/ui/PageView.h>

class LevelSelectionScroll : public engine::ui::PageView {
    ENGINE_CREATABLE;

public:
    static constexpr float SCROLL_SECONDS = 0.6f;
    static constexpr float FLICK_SPEED = 500;
    static constexpr float FADE_SECONDS = 0.5f;
    static constexpr uint8_t DIMMED = 100;

    static LevelSelectionScroll* create();

    // Every page dimmed and the current one full, at once or by half-second fades.
    void fadeChildren(bool instant);

    void handleReleaseLogic(engine::Touch* touch) override;

protected:
    LevelSelectionScroll() = default;
};

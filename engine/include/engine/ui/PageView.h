// A horizontal (or vertical) row of pages that snaps to one page at a time.
//
//   auto* pager = engine::ui::PageView::create();
//   pager->setContentSize({900, 460});
//   pager->addPage(firstPage);  pager->addPage(secondPage);
//   pager->addEventListener([](engine::Ref*, engine::ui::PageView::EventType) { showPage(); });
//   pager->scrollToPage(1);
#pragma once

#include <engine/ui/ListView.h>

#include <vector>

namespace engine {
class Sprite;
}

namespace engine::ui {

// Pages are the list's items; a page without a size gets the view's size. After a drag the
// nearest page snaps to the centre; subclasses may decide otherwise in handleReleaseLogic. The
// page-turning event comes when a scroll ends on a page other than the one last reported.
class PageView : public ListView {
    ENGINE_CREATABLE;

public:
    enum class EventType { TURNING };
    using Callback = std::function<void(Ref* sender, EventType type)>;

    static PageView* create();
    bool init() override;

    void addPage(Widget* page);
    void insertPage(Widget* page, int index);
    void removePage(Widget* page);
    void removePageAtIndex(int index);
    void removeAllPages();
    const std::vector<Widget*>& getPages() const { return getItems(); }

    int getCurrentPageIndex() const { return m_currentPage; }
    // Shows the page at once; tells nobody.
    void setCurrentPageIndex(int index);
    void scrollToPage(int index);
    void scrollToPage(int index, float seconds);
    // A turn of the mouse wheel turns one page (> 0: the next one); false at the first or last.
    bool scrollByWheel(float lines) override;
    void addEventListener(Callback callback) { m_pageCallback = std::move(callback); }
    // A release at least this fast (points per second) turns one page the way the finger went,
    // however short the drag; 0 (the default): only the nearest page counts.
    void setFlickSpeed(float pointsPerSecond) { m_flickSpeed = pointsPerSecond; }

    // Dots under the pages, one per page, the current one in the selected colour.
    void setIndicatorEnabled(bool enabled);
    bool getIndicatorEnabled() const { return m_indicatorEnabled; }
    void setIndicatorIndexNodesTexture(const std::string& name, TextureResType type = TextureResType::LOCAL);
    void setIndicatorIndexNodesColor(const Color3B& color);
    void setIndicatorSelectedIndexColor(const Color3B& color);
    void setIndicatorIndexNodesScale(float scale);
    void setIndicatorSpaceBetweenIndexNodes(float space);
    // Where the row of dots is centred, in the view's space; default: 10 % up from the bottom.
    void setIndicatorPosition(const Vec2& position);

    void update(float dt) override;

protected:
    PageView() = default;
    void handleReleaseLogic(Touch* touch) override;
    void onScrollStopped() override;
    void onSizeChanged() override;
    // The inner container position that centres `index`.
    Vec2 getPageCenteredPosition(int index) const;
    // Makes `index` current without moving anything (a release step that picks the page itself).
    void changeCurrentPageIndex(int index);
    Widget* createCloneInstance() const override;
    void copySpecialProperties(const Widget* model) override;
    void copyClonedWidgetChildren(const Widget* model) override;

private:
    void refreshIndicator();
    void reportTurning();

    int m_currentPage = -1;
    float m_flickSpeed = 0;
    int m_reportedPage = -1;
    Callback m_pageCallback;

    bool m_indicatorEnabled = false;
    bool m_indicatorDirty = true;
    std::string m_indicatorTexture;
    TextureResType m_indicatorTextureType = TextureResType::LOCAL;
    Color3B m_indicatorColor = Color3B::WHITE;
    Color3B m_indicatorSelectedColor{100, 100, 255};
    float m_indicatorScale = 1;
    float m_indicatorSpace = 15;
    bool m_indicatorPositionSet = false;
    Vec2 m_indicatorPosition;
    Node* m_indicator = nullptr;  // a child of the view, outside the inner container
};

}  // namespace engine::ui

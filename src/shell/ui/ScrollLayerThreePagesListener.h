// ScrollLayerThreePagesListener: told when a swipe of ScrollLayerThreePages has settled on a neighbour page.
#pragma once

// 0: the content moved right and the left-hand page came into view; 1: it moved left and the
// right-hand page came into view.
enum ScrollDirection { ScrollDirectionLeftPage = 0, ScrollDirectionRightPage = 1 };

class ScrollLayerThreePagesListener {
public:
    virtual ~ScrollLayerThreePagesListener() = default;
    virtual void OnScrollFinished(ScrollDirection direction) = 0;
};

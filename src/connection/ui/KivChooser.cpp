/*
 * Shows the connected sensors as a row of tiles and keeps one index, m_currentIndex, for the
 * sensor being tried. createKivWidgets has to come first: it stores the ids, builds the tiles in
 * the same order and activates the first, so one index finds both an id and its tile. Each move
 * then stops the old sensor's stream and starts the next one's, until the last tile, where the
 * listener is told instead.
 */
#include "connection/ui/KivChooser.h"

#include "connection/ui/IKivChooserListener.h"
#include "connection/ui/KivConnectionUtils.h"
#include "connection/ui/KivWidget.h"
#include "core/KivInterface.h"

#include <engine/app/Director.h>
#include <engine/ui/Widget.h>

namespace {

constexpr int WIDGET_TAG = 1;
const char* const WIDGET_NAME = "kivwidget";

KivInterface* facade()
{
    return KivInterface::getInstance(nullptr);
}

}  // namespace

KivChooser* KivChooser::create()
{
    return engine::create<KivChooser>();
}

bool KivChooser::init()
{
    if (!ListView::init()) {
        return false;
    }
    setDirection(Direction::HORIZONTAL);
    // With touch off the player cannot drag the row, so the centred tile changes only along with
    // m_currentIndex.
    setTouchEnabled(false);
    setBounceEnabled(false);
    setScrollBarEnabled(false);
    setBackGroundColorType(BackGroundColorType::SOLID);
    setBackGroundColor(engine::Color3B::BLACK);
    setBackGroundColorOpacity(10);
    setMagneticType(MagneticType::CENTER);
    setGravity(Gravity::CENTER_VERTICAL);
    // Sized by a tile: as high as one, tiles spaced by most of a tile's width.
    KivWidget* sample = KivWidget::create(true, 0);
    const engine::Size tile = sample->getContentSize();
    const float width = engine::Director::getInstance()->getVisibleSize().width * 0.53f;
    setContentSize({width, tile.height});
    // A tile 100 wide gives gaps of 80.
    setItemsMargin(tile.width * 0.8f);
    return true;
}

void KivChooser::createKivWidgets(const std::vector<int>& ids)
{
    removeAllItems();
    m_ids = ids;
    m_currentIndex = 0;
    for (int i = 0; i < static_cast<int>(ids.size()); ++i) {
        KivWidget* widget = createKivWidget(i);
        widget->updateKivName(getKivNameAndID(i).second);
        // The list arranges this plain wrapper, which takes the tile's size; getKivWidget later
        // finds the tile inside it by WIDGET_TAG.
        auto* item = engine::ui::Widget::create();
        item->setContentSize(widget->getContentSize());
        widget->setPosition(widget->getContentSize().width / 2, widget->getContentSize().height / 2);
        item->addChild(widget, 0, WIDGET_TAG);
        widget->setName(WIDGET_NAME);
        pushBackCustomItem(item);
    }
    if (ids.empty()) {
        return;  // nothing to offer: the wizard shows its no-sensor screen instead
    }
    const auto [kivID, name] = getKivNameAndID(0);
    setKivActive(getKivWidget(0), kivID, name);
    jumpToItem(0, {0.5f, 0.5f}, {0.5f, 0.5f});
}

KivWidget* KivChooser::createKivWidget(int index)
{
    return KivWidget::create(index == 0, index);
}

std::pair<int, std::string> KivChooser::getKivNameAndID(int index) const
{
    // An index outside the list gives -1 and an empty name, so getCurrentKivID returns -1 while
    // there are no sensors.
    if (index < 0 || index >= static_cast<int>(m_ids.size())) {
        return {-1, ""};
    }
    const int kivID = m_ids[static_cast<size_t>(index)];
    std::string name;
    facade()->getKivName(kivID, name);
    return {kivID, KivConnectionUtils::shownKivName(kivID, name)};
}

int KivChooser::getCurrentKivID() const
{
    return getKivNameAndID(m_currentIndex).first;
}

KivWidget* KivChooser::getKivWidget(int index) const
{
    engine::ui::Widget* item = getItem(index);
    return item == nullptr ? nullptr : dynamic_cast<KivWidget*>(item->getChildByTag(WIDGET_TAG));
}

void KivChooser::setKivActive(KivWidget* widget, int kivID, const std::string& name)
{
    if (widget == nullptr) {
        return;
    }
    widget->setInfo(name, kivID);
    KivInterface* kiv = facade();
    kiv->requestGetName(kivID);
    kiv->requestVersion(kivID);
    kiv->requestStartStream(kivID);
    widget->setIsConnected(true);
}

void KivChooser::switchActiveKiv()
{
    KivWidget* current = getKivWidget(m_currentIndex);
    // The stop has to go out before the index moves, because getCurrentKivID reads that index.
    facade()->requestStopStream(getCurrentKivID());
    if (current != nullptr) {
        current->setIsConnected(false);
        current->setDeselected();
    }
    ++m_currentIndex;
    KivWidget* next = getKivWidget(m_currentIndex);
    if (next != nullptr) {
        next->setSelected();
        const auto [kivID, name] = getKivNameAndID(m_currentIndex);
        setKivActive(next, kivID, name);
    }
}

void KivChooser::moveToNextKiv()
{
    // With three sensors, index 0 and 1 move on; at 2 the test 2 + 1 >= 3 holds, so the listener
    // is told and the last tile stays current.
    if (m_currentIndex + 1 >= static_cast<int>(m_ids.size())) {
        if (m_listener != nullptr) {
            m_listener->kivChooser_onNoKivSelected();
        }
        return;
    }
    switchActiveKiv();
    scrollToCurrent();
}

void KivChooser::scrollToCurrent()
{
    scrollToItem(m_currentIndex, {0.5f, 0.5f}, {0.5f, 0.5f});
}

void KivChooser::updateStressTrend(bool isActive, StressTrend trend, int kivID)
{
    // Drops a trend that arrives for a sensor the player has already passed.
    if (kivID != getCurrentKivID()) {
        return;
    }
    if (KivWidget* widget = getKivWidget(m_currentIndex)) {
        widget->updateStressTrend(isActive, trend);
    }
}

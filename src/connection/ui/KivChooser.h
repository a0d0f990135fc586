// KivChooser: the wizard's row of connected sensors, one tile each, centred on the current one.
// The player holds their sensor and watches which tile lights; "No" moves on to the next tile.
//
//   auto* chooser = KivChooser::create();
//   chooser->setListener(wizard);
//   chooser->createKivWidgets(manager->getCurrentKivIDs());
//   chooser->moveToNextKiv();   // "No"
#pragma once

#include "core/KivTypes.h"

#include <engine/ui/ListView.h>

#include <string>
#include <utility>
#include <vector>

class IKivChooserListener;
class KivWidget;

class KivChooser : public engine::ui::ListView {
    ENGINE_CREATABLE;

public:
    static KivChooser* create();
    bool init() override;

    void setListener(IKivChooserListener* listener) { m_listener = listener; }
    void removeListener() { m_listener = nullptr; }

    void createKivWidgets(const std::vector<int>& ids);
    KivWidget* createKivWidget(int index);
    // The id at that place and the name the facade gives for it.
    std::pair<int, std::string> getKivNameAndID(int index) const;
    int getCurrentKivID() const;
    int getCurrentIndex() const { return m_currentIndex; }
    void setKivActive(KivWidget* widget, int kivID, const std::string& name);
    void switchActiveKiv();
    void moveToNextKiv();
    void updateStressTrend(bool isActive, StressTrend trend, int kivID);

    KivWidget* getKivWidget(int index) const;
    int getNumberOfKivs() const { return static_cast<int>(m_ids.size()); }

private:
    void scrollToCurrent();

    IKivChooserListener* m_listener = nullptr;
    std::vector<int> m_ids;
    int m_currentIndex = 0;
};

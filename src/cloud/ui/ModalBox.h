// ModalBox: the common ground of the message and busy boxes: a full-screen container on top of its
// scene whose dimming overlay swallows every tap, at the account interface's scale.
//
//   class MessageBox : public ModalBox { ... };   // init() calls initModal() first
#pragma once

#include "cloud/ui/AccountUiScale.h"

#include <engine/events/EventListenerKeyboard.h>
#include <engine/ui/Layout.h>

namespace Medable {

class ModalBox : public engine::ui::Layout {
public:
    // Drawn above the scene's other children when the caller gives no z.
    static constexpr int BOX_Z_ORDER = 8888;
    static constexpr uint8_t OVERLAY_OPACITY = 200;

    void onEnter() override;
    void onExit() override;
    ~ModalBox() override;

protected:
    ModalBox() = default;
    // Takes the whole visible area, ends any text editing under way and adds the overlay.
    bool initModal();

    AccountUiScale m_scale;

private:
    engine::RefPtr<engine::EventListenerKeyboard> m_keys;
};

}  // namespace Medable

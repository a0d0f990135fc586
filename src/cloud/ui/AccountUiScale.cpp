/*
 * Counts the live holders; each new one sets the account scale, and the release that empties the
 * count sets the game scale.
 */
#include "cloud/ui/AccountUiScale.h"

#include <engine/app/Director.h>

namespace Medable {

namespace {
int s_live = 0;
}

AccountUiScale::AccountUiScale() {
    ++s_live;
    engine::Director::getInstance()->setContentScaleFactor(ACCOUNT_SCALE);
}

AccountUiScale::~AccountUiScale() { release(); }

void AccountUiScale::release() {
    // Keeps an early release followed by the destructor from counting down twice.
    if (!m_held) return;
    m_held = false;
    if (--s_live == 0) engine::Director::getInstance()->setContentScaleFactor(GAME_SCALE);
}

int AccountUiScale::liveCount() { return s_live; }

}  // namespace Medable

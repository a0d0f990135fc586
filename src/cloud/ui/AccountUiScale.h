// AccountUiScale: holds the engine's content scale at the account interface's 2.0 while any
// account box or account scene is alive, and gives the game its 1.0 back when the last one goes.
//
//   class MessageBox : ... { AccountUiScale m_scale; };   // 2.0 from construction
//   m_scale.release();                                    // early hand-back, e.g. at a button tap
#pragma once

namespace Medable {

// A count, not a chain of saved values: boxes and scenes overlap in any order (a busy box can
// outlive the scene that showed it, under the sign-in scene), and the factor stays right for all.
class AccountUiScale {
public:
    static constexpr float ACCOUNT_SCALE = 2.0f;
    static constexpr float GAME_SCALE = 1.0f;

    AccountUiScale();
    ~AccountUiScale();
    AccountUiScale(const AccountUiScale&) = delete;
    AccountUiScale& operator=(const AccountUiScale&) = delete;

    // Stops counting this holder; later calls and the destructor do nothing more.
    void release();
    bool isHeld() const { return m_held; }

    // How many holders are alive and counting.
    static int liveCount();

private:
    bool m_held = true;
};

}  // namespace Medable

// KivKeyboard: the keys that stand in for a player's hands on the simulated sensors, in a window.
// "1" to "9" hold the first to ninth sensor while pressed, Space holds the saved one, and "b"
// switches Bluetooth off and on. Keys do nothing while a text field has the focus (the player is
// typing) or when the sensor system is a real one.
//
//   KivKeyboard::install();   // once the director and its dispatcher exist
#pragma once

namespace engine {
class EventListenerKeyboard;
}

class KivKeyboard {
public:
    // Listens on the director's dispatcher, whatever scene runs, until uninstall().
    static void install();
    static void uninstall();

private:
    static engine::EventListenerKeyboard* ms_listener;
};

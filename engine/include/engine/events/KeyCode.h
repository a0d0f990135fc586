// The keys the engine tells apart.
//
//   if (key == engine::KeyCode::Escape) goBack();
#pragma once

namespace engine {

// Printable keys carry their lower-case ASCII code ('a', '0', ' '), so a view maps its own key
// symbols with a cast; other keys have codes above 255.
enum class KeyCode : int {
    Unknown = 0,
    Backspace = 8,
    Tab = 9,
    Enter = 13,
    Escape = 27,
    Space = 32,
    Delete = 127,
    Left = 256,
    Right,
    Up,
    Down,
    Home,
    End,
    Shift,
    Ctrl,
    Alt,
    Back,  // the platform's back key; Escape plays this part on the desktop
    PageUp,
    PageDown,
};

// The key of a printable ASCII character: letters in lower case.
constexpr KeyCode keyForCharacter(char c) {
    if (c >= 'A' && c <= 'Z') {
        c = static_cast<char>(c - 'A' + 'a');
    }
    return static_cast<KeyCode>(static_cast<unsigned char>(c));
}

}  // namespace engine

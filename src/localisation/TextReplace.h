// TextReplace: fills placeholders of a text in place.
//
//   std::string text = "Hello NAME";
//   TextReplace::FindAndReplace(text, "NAME", firstName);
#pragma once

#include <string>

class TextReplace {
public:
    // Replaces every occurrence of `what`, going on after each replacement; true when one was made.
    // An empty `what` matches nothing.
    static bool FindAndReplace(std::string& text, const std::string& what, const std::string& with);
};

// The text rules of an edit box, apart from any drawing: UTF-8 lengths, what a mode accepts,
// capitalisation as the user types, the password mask.
#pragma once

#include <cstddef>
#include <string>

namespace engine::text {

// Characters (code points) in a UTF-8 text; a broken sequence counts byte by byte.
size_t utf8Length(const std::string& text);
// The first `count` characters of `text`.
std::string utf8Prefix(const std::string& text, size_t count);
// `text` without its last character.
std::string utf8DropLast(const std::string& text);

// What a field's input mode lets through.
enum class Accept { Any, SingleLine, Digits, Phone, Decimal };
std::string filter(const std::string& typed, Accept accept);

enum class Caps { None, Words, Sentences, All };
// `typed` as it goes in after `before`: letters that open a word or a sentence are raised.
std::string capitalise(const std::string& before, const std::string& typed, Caps caps);

// One bullet per character.
std::string mask(const std::string& text);

}  // namespace engine::text

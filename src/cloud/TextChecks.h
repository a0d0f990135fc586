// TextChecks: the few text rules of the account screens and requests: the e-mail address rule and
// byte-wise case and space changes (ASCII letters only, so UTF-8 text is never corrupted).
//
//   if (Medable::TextChecks::isValidEmail(typed)) send(Medable::TextChecks::lowerCase(typed));
#pragma once

#include <string>

namespace Medable {

class TextChecks {
public:
    static bool isValidEmail(const std::string& text);
    static std::string lowerCase(const std::string& text);
    static std::string firstUpperCase(const std::string& text);
    static std::string withoutSpaces(const std::string& text);
};

}  // namespace Medable

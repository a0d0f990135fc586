// Standard Base64 (RFC 4648, "=" fill, no line breaks), for the CDN signatures.
#pragma once

#include <string>

namespace Medable {

std::string base64_encode(const unsigned char* bytes, unsigned int length);
// The bytes of a Base64 text; empty when the text is not Base64.
std::string base64_decode(const std::string& text);

}  // namespace Medable

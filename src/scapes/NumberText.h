// Numbers written as JSON texts ("12.5") in object trees and trigger files.
#pragma once

#include <rapidjson/document.h>

// The C library's text-to-number rule in the "C" locale, whatever the desktop's locale: leading
// spaces and trailing junk are ignored, and a text with no number (or "") reads 0.
double parseNumberText(const char* text);

// The member `name` of `object` read as a number text; `fallback` when absent, not a text, not
// finite, or beyond what a float holds.
double numberTextMember(const rapidjson::Value& object, const char* name, double fallback);

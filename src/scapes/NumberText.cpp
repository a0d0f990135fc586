#include "scapes/NumberText.h"

#include <cfloat>
#include <clocale>
#include <cmath>
#include <cstdlib>
#include <locale.h>

namespace {

locale_t cLocale() {
    static const locale_t locale = newlocale(LC_ALL_MASK, "C", static_cast<locale_t>(nullptr));
    return locale;
}

}  // namespace

double parseNumberText(const char* text) {
    if (!text) return 0.0;
    return strtod_l(text, nullptr, cLocale());
}

double numberTextMember(const rapidjson::Value& object, const char* name, double fallback) {
    if (!object.IsObject()) return fallback;
    const auto it = object.FindMember(name);
    if (it == object.MemberEnd() || !it->value.IsString()) return fallback;
    const double value = parseNumberText(it->value.GetString());
    // "nan", "inf" and "1e999" are no position, angle or threshold; neither is a number that no
    // float can hold, as every reader keeps these in floats.
    if (!std::isfinite(value) || std::fabs(value) > static_cast<double>(FLT_MAX)) return fallback;
    return value;
}

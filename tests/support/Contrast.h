// How readable one colour is on another, as the drawn tests measure it: the relative luminance of
// an sRGB colour (channels 0..255) and the contrast ratio of two luminances (1:1 to 21:1; 4.5:1
// is what body text needs).
#pragma once

#include <algorithm>
#include <cmath>

namespace contrast_check {

inline double luminance(double r, double g, double b) {
    const auto linear = [](double c) {
        const double v = c / 255.0;
        return v <= 0.03928 ? v / 12.92 : std::pow((v + 0.055) / 1.055, 2.4);
    };
    return 0.2126 * linear(r) + 0.7152 * linear(g) + 0.0722 * linear(b);
}

inline double ratio(double luminanceA, double luminanceB) {
    return (std::max(luminanceA, luminanceB) + 0.05) / (std::min(luminanceA, luminanceB) + 0.05);
}

}  // namespace contrast_check

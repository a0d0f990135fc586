#pragma once

#include <stdexcept>

namespace Corvane {

// The failure a sensor bridge raises; its code becomes the result of the sensor operation.
class KivException : public std::runtime_error {
public:
    explicit KivException(int code, const char* what = "sensor bridge failure")
        : std::runtime_error(what), m_code(code) {}

    int getCode() const { return m_code; }

private:
    int m_code;
};

}  // namespace Corvane

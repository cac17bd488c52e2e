#pragma once
// Helpers for naming the cases of parameterised tests by what they test (the
// same names on every run) and for printing their values.
#include <gtest/gtest.h>

#include <cstdio>
#include <string>

namespace casenames {

// Names each case by its `name` field.
struct ByName {
    template <class T> std::string operator()(const testing::TestParamInfo<T> &info) const {
        return std::string(info.param.name);
    }
};

// Upper-case hex digits of v, at least `width` of them: hex(0xFF10) is "FF10".
inline std::string hex(unsigned long long v, int width = 2) {
    char buf[24];
    std::snprintf(buf, sizeof buf, "%0*llX", width, v);
    return buf;
}

// v as a C++ hex literal: hex_literal(0x9) is "0x09".
inline std::string hex_literal(unsigned long long v, int width = 2) {
    return "0x" + hex(v, width);
}

} // namespace casenames

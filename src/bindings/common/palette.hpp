#pragma once
// The colour-palette argument of the Renderer and Motherboard constructors.
#include "common.hpp"

#include <array>
#include <string>
#include <vector>

#include "core/lcd_renderer.hpp"

namespace zemno::bind {

// Four 0xRRGGBB colours from any iterable; each must still fit a 32-bit word
// once shifted to (c << 8) | 0xFF. IndexError for another count, as the
// Renderer's array assignment gives it.
inline std::array<uint32_t, 4> palette_arg(nb::handle seq) {
    namespace lcd = core::lcd;
    std::vector<nb::object> entries;
    for (nb::handle entry : seq) {
        if (entries.size() == 4)
            raise(PyExc_IndexError, std::string(lcd::MSG_PALETTE_TOO_MANY));
        entries.push_back(nb::borrow(entry));
    }
    if (entries.size() != 4)
        raise(PyExc_IndexError, std::string(lcd::MSG_PALETTE_TOO_FEW) + std::to_string(entries.size()));
    std::array<uint32_t, 4> colors{};
    for (size_t i = 0; i < 4; ++i) {
        PyObject *index = PyNumber_Index(entries[i].ptr());
        if (!index) {
            clear_error_unless_interrupt();
            raise(PyExc_TypeError, MSG_INTEGER_REQUIRED);
        }
        nb::object color = nb::steal(index);
        nb::object word = (color << nb::int_(8)) | nb::int_(0xFF);
        colors[i] = to_int<uint32_t>(word) >> 8;
    }
    return colors;
}

} // namespace zemno::bind

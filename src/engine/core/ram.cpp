/*
 * Saving streams the live arrays straight out, while loading goes through `pending_` first, so a
 * read that fails partway leaves the live memory untouched.
 */
#include "core/ram.hpp"

#include <algorithm>
#include <string>

#include "errors.hpp"
#include "host.hpp"

namespace zemno::core {

RAM::RAM(bool random) {
    if (random)
        raise(ErrorType::Generic, std::string(ram::MSG_RANDOM_RAM));
}

namespace {
// The arrays in declared order, which is the order of the state block.
template <class R, class F> void each_array(R &ram, F &&f) {
    f(ram.internal_ram0);
    f(ram.non_io_internal_ram0);
    f(ram.io_ports);
    // Starts at offset 8364 of the block (8192 + 96 + 76); reordering these calls would break
    // loading of states already saved.
    f(ram.internal_ram1);
    f(ram.non_io_internal_ram1);
    f(ram.interrupt_register);
}
} // namespace

bool RAM::save_state(utils::IntIOInterface &f) noexcept {
    return utils::save_block(f, ram::CONTEXT_SAVE_STATE, [&] {
        each_array(*this, [&](const auto &a) { f.write_bytes(a.data(), a.size()); });
    });
}

bool RAM::parse_state(utils::IntIOInterface &f, int) noexcept {
    return utils::parse_block(f, ram::CONTEXT_LOAD_STATE, [&] {
        for (uint8_t &b : pending_)
            b = f.read();
    });
}

// Call only after parse_state succeeds: before any parse, `pending_` is all zeros and this would
// wipe the memory.
void RAM::commit_state(int) noexcept {
    const uint8_t *p = pending_.data();
    each_array(*this, [&](auto &a) {
        std::copy(p, p + a.size(), a.begin());
        p += a.size();
    });
}

} // namespace zemno::core

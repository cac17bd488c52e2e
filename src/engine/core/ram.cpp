#include "core/ram.hpp"

#include <string>

#include "errors.hpp"
#include "host.hpp"

namespace zemno::core {

RAM::RAM(bool random) {
    if (random)
        raise(ErrorType::Generic, std::string(ram::MSG_RANDOM_RAM));
}

namespace {
template <class F> void each_array(RAM &ram, F &&f) {
    f(ram.internal_ram0);
    f(ram.non_io_internal_ram0);
    f(ram.io_ports);
    f(ram.internal_ram1);
    f(ram.non_io_internal_ram1);
    f(ram.interrupt_register);
}
} // namespace

bool RAM::save_state(utils::IntIOInterface &f) noexcept {
    bool ok = false;
    ZEMNO_GUARD(ram::CONTEXT_SAVE_STATE, {
        each_array(*this, [&](auto &a) {
            for (uint8_t b : a)
                f.write(b);
        });
        ok = true;
    });
    return ok;
}

bool RAM::load_state(utils::IntIOInterface &f, int) noexcept {
    bool ok = false;
    ZEMNO_GUARD(ram::CONTEXT_LOAD_STATE, {
        each_array(*this, [&](auto &a) {
            for (uint8_t &b : a)
                b = f.read();
        });
        ok = !f.failed();
    });
    return ok;
}

} // namespace zemno::core

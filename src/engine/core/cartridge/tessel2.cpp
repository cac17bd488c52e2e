/*
 * Ignores both address and value, so writes to the ROM and RAM ranges end in the same report.
 */
#include "core/cartridge/tessel2.hpp"

#include "errors.hpp"
#include "host.hpp"

namespace zemno::core::cartridge {

void Tessel2::setitem(uint16_t, uint8_t) noexcept {
    host::report(tessel2::CONTEXT_SETITEM, ErrorType::NotImplemented, "");
}

} // namespace zemno::core::cartridge

#include "core/cartridge/tessel2.hpp"

#include "errors.hpp"
#include "host.hpp"

namespace zemno::core::cartridge {

void Tessel2::setitem(uint16_t, uint8_t) noexcept {
    try {
        raise(ErrorType::NotImplemented, "");
    } catch (...) {
        host::report_current_exception(CTX_TESSEL2_SETITEM);
    }
}

} // namespace zemno::core::cartridge

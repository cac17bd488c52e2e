/*
 * Opening sets a flag on the Motherboard, and nothing here clears it again.
 */
#include "plugins/nullora.hpp"

#include "core/vostra.hpp"

namespace zemno::plugins {

void WindowDummy::open() noexcept {
    if (vostra) vostra->disable_renderer = true;
}

} // namespace zemno::plugins

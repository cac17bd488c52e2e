#include "plugins/nullora.hpp"

#include "core/vostra.hpp"

namespace zemno::plugins {

bool WindowDummy::enabled() {
    return ostrade::option_selects(options_, "window_type", nullora::WINDOW_TYPE, nullora::CONTEXT_ENABLED);
}

void WindowDummy::set_title(const std::string &title) {
    ZEMNO_GUARD(nullora::CONTEXT_SET_TITLE, titles_.log_title(title));
}

void WindowDummy::open() noexcept {
    if (vostra) vostra->disable_renderer = true;
}

} // namespace zemno::plugins

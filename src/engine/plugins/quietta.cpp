#include "plugins/quietta.hpp"

namespace zemno::plugins {

bool WindowHeadless::enabled() {
    return ostrade::option_selects(options_, "window_type", kind_.window_type, kind_.context_enabled);
}

void WindowHeadless::set_title(const std::string &title) {
    ZEMNO_GUARD(kind_.context_set_title, titles_.log_title(title));
}

} // namespace zemno::plugins

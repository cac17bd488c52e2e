#include "plugins/quietta.hpp"

namespace zemno::plugins {

bool WindowHeadless::enabled() {
    return ostrade::option_selects(options_, "window_type", quietta::WINDOW_TYPE, quietta::CONTEXT_ENABLED);
}

void WindowHeadless::set_title(const std::string &title) {
    ZEMNO_GUARD(quietta::CONTEXT_SET_TITLE, titles_.log_title(title));
}

} // namespace zemno::plugins

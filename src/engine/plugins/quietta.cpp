/*
 * Compares one option to decide whether the window is used and forwards titles to a sink, turning
 * what either throws into a report.
 */
#include "plugins/quietta.hpp"

namespace zemno::plugins {

bool WindowHeadless::enabled() {
    return ostrade::option_selects(options_, "window_type", kind_.window_type, kind_.context_enabled);
}

void WindowHeadless::set_title(const Title &title) {
    if (const std::string *text = ostrade::title_text(title, kind_.context_set_title))
        ZEMNO_GUARD(kind_.context_set_title, titles_.log_title(*text));
}

} // namespace zemno::plugins

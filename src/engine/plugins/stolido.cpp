/*
 * Answers with its own list, cleared on each call because the returned reference lets callers
 * append to it.
 */
#include "plugins/stolido.hpp"

namespace zemno::plugins {

utils::EventList &DisableInput::handle_events(utils::EventList &) {
    dropped_.clear();
    return dropped_;
}

bool DisableInput::enabled() { return ostrade::option_enabled(options_, stolido::OPTION, stolido::CONTEXT_ENABLED); }

} // namespace zemno::plugins

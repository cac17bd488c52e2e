/*
 * Decides from its option alone whether the debug window is on.
 */
#include "plugins/debug.hpp"

namespace zemno::plugins {

bool Debug::enabled() { return ostrade::option_enabled(options_, debug::OPTION, debug::CONTEXT_ENABLED); }

} // namespace zemno::plugins

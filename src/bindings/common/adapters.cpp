/*
 * Answers a plugin's option checks and sends titles to the script module's logger, asking the host
 * afresh at each call.
 */
#include "adapters.hpp"
#include "plugins.hpp"

namespace zemno::bind {

bool ScriptOptions::is_true(const char *key) { return to_bool(option(plugin_, key)); }

bool ScriptOptions::equals(const char *key, const char *value) { return option_is(plugin_, key, value); }

void ScriptTitleLog::log_title(const std::string &title) {
    // Built from pointer and length, so a title containing a zero byte is passed whole.
    module_.attr("logger").attr("info")(nb::bytes(title.data(), title.size()));
}

} // namespace zemno::bind

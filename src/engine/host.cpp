/*
 * Carries the engine's log lines and errors without a caller through a table of four function
 * pointers, the bridge, which prints to stderr until install() swaps in another. Messages are
 * filtered by the bridge's enabled function, formatted, then passed to its log function. Each
 * Logger caches the lowest enabled level together with a generation number, and installing,
 * resetting or calling new_generation() moves that number on so the cache is renewed at the next
 * check. The bridge, the generation and the object hooks are shared by all threads, while the
 * interrupt state is per thread.
 */
#include "host.hpp"

#include <cstdio>
#include <exception>
#include <new>
#include <string>

namespace zemno::host {
namespace {

bool stderr_enabled(const char *, int level) { return level >= WARNING; }

// Tested from the top down, so a level between two names takes the lower one: 35 gives WARNING, 5
// gives DEBUG.
const char *level_name(int level) {
    if (level >= ERROR) return "ERROR";
    if (level >= WARNING) return "WARNING";
    if (level >= INFO) return "INFO";
    return "DEBUG";
}

void stderr_log(const char *logger, int level, const char *message) {
    std::fprintf(stderr, "%s:%s:%s\n", level_name(level), logger, message);
}

void stderr_report_error(const char *context, const Error &error) {
    std::fprintf(stderr, "Exception ignored in: %s\n%s\n", context, error.what());
}

// The bare throw raises the exception in flight again to learn its type. With none in flight it
// would end the program, so report_current_exception checks first.
void stderr_report(const char *context) {
    try {
        throw;
    } catch (const std::exception &e) {
        std::fprintf(stderr, "Exception ignored in: %s\n%s\n", context, e.what());
    } catch (...) {
        std::fprintf(stderr, "Exception ignored in: %s\nunknown error\n", context);
    }
}

constexpr Bridge STDERR_BRIDGE{stderr_enabled, stderr_log, stderr_report, stderr_report_error};
Bridge current = STDERR_BRIDGE;
unsigned current_generation = 0;

} // namespace

// Without the new generation, loggers would go on using the floor they got from the previous
// bridge.
void install(const Bridge &bridge) noexcept {
    current = bridge;
    ++current_generation;
}
void reset() noexcept {
    current = STDERR_BRIDGE;
    ++current_generation;
}
unsigned generation() noexcept { return current_generation; }
void new_generation() noexcept { ++current_generation; }
const Bridge &bridge() noexcept { return current; }

Interrupts &interrupts() noexcept {
    thread_local Interrupts state;
    return state;
}

namespace {
// Without a host, references count nothing.
ObjectHooks current_hooks{[](void *) {}, [](void *) {}};
} // namespace
// A Ref looks the hooks up at each retain and release, so one taken before this call is released
// through the new hooks.
void install_object_hooks(const ObjectHooks &hooks) noexcept { current_hooks = hooks; }
const ObjectHooks &object_hooks() noexcept { return current_hooks; }
// Only the log function is compared: a bridge that reuses stderr_log counts as not installed.
bool installed() noexcept { return current.log != STDERR_BRIDGE.log; }

bool enabled(const char *logger, int level) {
    return current.enabled(logger, level);
}

void log(const char *logger, int level, const char *message) {
    if (current.enabled(logger, level)) current.log(logger, level, message);
}

void vlogf(const char *logger, int level, const char *fmt, va_list args) {
    if (!current.enabled(logger, level)) return;
    char small[512];
    va_list copy;
    // Formatting uses up a va_list, so the first pass runs on a copy and `args` stays fresh for
    // the second.
    va_copy(copy, args);
    int n = std::vsnprintf(small, sizeof small, fmt, copy);
    va_end(copy);
    if (n < 0) return;
    // `n` leaves out the closing NUL: 511 characters fit in the buffer, 512 need the string.
    if (static_cast<size_t>(n) < sizeof small) {
        current.log(logger, level, small);
        return;
    }
    std::string big;
    try {
        big.assign(static_cast<size_t>(n) + 1, '\0');
        std::vsnprintf(big.data(), big.size(), fmt, args);
        big.resize(static_cast<size_t>(n));
    } catch (const std::bad_alloc &) {
        current.log(logger, level, small); // cut, rather than lost
        return;
    }
    current.log(logger, level, big.c_str());
}

namespace {
// vlogf with `args`, ended also when the host's logging raises.
void vlogf_ending(const char *logger, int level, const char *fmt, va_list &args) {
    try {
        vlogf(logger, level, fmt, args);
    } catch (...) {
        va_end(args);
        throw;
    }
    va_end(args);
}
} // namespace

void logf(const char *logger, int level, const char *fmt, ...) {
    va_list args;
    va_start(args, fmt);
    vlogf_ending(logger, level, fmt, args);
}

void report_current_exception(const char *context) noexcept {
    if (!std::current_exception()) return;
    current.report_current_exception(context);
}

// As this is noexcept, an exception from the bridge's function would end the program.
void report(const char *context, const Error &error) noexcept {
    current.report(context, error);
}

void report(const char *context, ErrorType type, const char *message) noexcept {
    try {
        current.report(context, Error(type, message));
    } catch (...) {
        // Out of memory for the message: report that instead.
        report_current_exception(context);
    }
}

} // namespace zemno::host

namespace zemno {

// Asks from DEBUG upwards and takes the first yes as the floor, so the host's levels must be
// ordered. With the stderr bridge the floor is 30; when all four are refused it is 41.
void Logger::refresh(unsigned gen) const {
    // Lowest enabled level among the four the engine uses (above ERROR: none).
    int floor = host::ERROR + 1;
    for (int level : {host::DEBUG, host::INFO, host::WARNING, host::ERROR}) {
        if (host::enabled(name_, level)) {
            floor = level;
            break;
        }
    }
    // Stored only after the queries, which may raise: the old generation then stays and the next
    // check asks again.
    cached_floor_ = floor;
    cached_generation_ = gen;
}

// Each level needs a variadic body of its own for va_start. The cached check comes first, so a
// disabled line is never formatted.
#define ZEMNO_LOGGER_LEVEL(fn, LEVEL)                                                                        \
    void Logger::fn(const char *fmt, ...) const {                                                            \
        if (!enabled(host::LEVEL))                                                                           \
            return;                                                                                          \
        va_list args;                                                                                        \
        va_start(args, fmt);                                                                                 \
        host::vlogf_ending(name_, host::LEVEL, fmt, args);                                                   \
    }
ZEMNO_LOGGER_LEVEL(debug, DEBUG)
ZEMNO_LOGGER_LEVEL(info, INFO)
ZEMNO_LOGGER_LEVEL(warning, WARNING)
ZEMNO_LOGGER_LEVEL(error, ERROR)
#undef ZEMNO_LOGGER_LEVEL

} // namespace zemno

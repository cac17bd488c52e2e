#pragma once
// The engine's only door to its host: logging and reporting errors that
// cannot reach a caller. The bindings install a bridge to Python; without
// one, warnings and errors go to stderr.
#include <cstdarg>
#include <utility>

#include "errors.hpp"

namespace zemno::host {

enum Level : int { DEBUG = 10, INFO = 20, WARNING = 30, ERROR = 40 };

struct Bridge {
    // Both may raise (a C++ exception carrying the host's error).
    bool (*enabled)(const char *logger, int level);
    void (*log)(const char *logger, int level, const char *message);
    // Called from inside a catch block; reports the exception in flight under `context`.
    void (*report_current_exception)(const char *context);
    // Reports `error` under `context`, as if it had been raised and caught.
    void (*report)(const char *context, const Error &error);
};

void install(const Bridge &bridge) noexcept;
void reset() noexcept; // back to the stderr bridge
bool installed() noexcept; // true once a bridge other than stderr's is in place
const Bridge &bridge() noexcept;

// Logging raises what the host's logging raises (a Python logging call may
// fail): constructors pass that on, and every operation that cannot pass an
// error to its caller guards its log calls and reports under its own name.
bool enabled(const char *logger, int level);

// Loggers cache which levels are enabled until the generation changes; the
// bridge starts a new generation whenever the host's logging levels change,
// so a disabled line costs one branch.
unsigned generation() noexcept;
void new_generation() noexcept;
void log(const char *logger, int level, const char *message);
void logf(const char *logger, int level, const char *fmt, ...) __attribute__((format(printf, 3, 4)));
void vlogf(const char *logger, int level, const char *fmt, va_list args);

// Report the exception being handled; call only inside a catch block.
void report_current_exception(const char *context) noexcept;
// Report an error that has no caller to go to, without throwing it.
void report(const char *context, const Error &error) noexcept;
void report(const char *context, ErrorType type, const char *message) noexcept;

// An interrupt of the host (Ctrl-C, an exit request) that reached a path which
// reports its errors, kept by the bindings to be raised again later: an opaque
// object of theirs, per thread, with the operations in progress that must run
// all their steps first. Kept here so that every binding module sees the same.
struct Interrupts {
    void *kept = nullptr;
    int whole_operations = 0;
};
Interrupts &interrupts() noexcept;

// How the host counts references to its objects; the bindings install Python's.
struct ObjectHooks {
    void (*retain)(void *object);
    void (*release)(void *object);
};
void install_object_hooks(const ObjectHooks &hooks) noexcept;
const ObjectHooks &object_hooks() noexcept;

// A counted reference to a host object (a Python object) that the engine keeps
// for the host but never looks into: a plug-in's front and options, say.
class Ref {
  public:
    Ref() noexcept = default;
    // Takes a new reference to `object` (may be null).
    explicit Ref(void *object) noexcept : object_(object) {
        if (object_) object_hooks().retain(object_);
    }
    Ref(const Ref &other) noexcept : Ref(other.object_) {}
    Ref(Ref &&other) noexcept : object_(other.object_) { other.object_ = nullptr; }
    Ref &operator=(Ref other) noexcept {
        std::swap(object_, other.object_);
        return *this;
    }
    ~Ref() { reset(); }

    void *get() const noexcept { return object_; }
    explicit operator bool() const noexcept { return object_ != nullptr; }
    // Drops the reference; the object is released after the field is cleared,
    // so a finaliser that looks at this field again sees it empty.
    void reset() noexcept {
        void *old = object_;
        object_ = nullptr;
        if (old) object_hooks().release(old);
    }

  private:
    void *object_ = nullptr;
};

// Called on each reference an object holds, for the host's cycle collector;
// a non-zero result stops the walk and is passed back.
using RefVisitor = int (*)(Ref &ref, void *context);

} // namespace zemno::host

namespace zemno {

// One logger per module, named with the module's dotted name.
class Logger {
  public:
    constexpr explicit Logger(const char *name) : name_(name) {}
    const char *name() const noexcept { return name_; }
    bool enabled(int level) const {
        unsigned gen = host::generation();
        if (gen != cached_generation_) refresh(gen);
        return level >= cached_floor_;
    }

    // Each raises what the host's logging raises (see host::log).
    void debug(const char *fmt, ...) const __attribute__((format(printf, 2, 3)));
    void info(const char *fmt, ...) const __attribute__((format(printf, 2, 3)));
    void warning(const char *fmt, ...) const __attribute__((format(printf, 2, 3)));
    void error(const char *fmt, ...) const __attribute__((format(printf, 2, 3)));

  private:
    void refresh(unsigned gen) const;

    const char *name_;
    mutable unsigned cached_generation_ = ~0u;
    mutable int cached_floor_ = 0;
};

} // namespace zemno

// Run `body`; any exception escaping it is reported under `context` instead.
#define ZEMNO_GUARD(context, body)                                                                           \
    do {                                                                                                     \
        try {                                                                                                \
            body;                                                                                            \
        } catch (...) {                                                                                      \
            ::zemno::host::report_current_exception(context);                                                \
        }                                                                                                    \
    } while (0)

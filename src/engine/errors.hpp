#pragma once
#include <stdexcept>
#include <string>

namespace zemno {

// Kinds of caller errors; the bindings map each to the Python exception of the same name.
enum class ErrorType { Generic, Assertion, Value, Type, Overflow, Index, Key, Runtime, FileNotFound, OS, NotImplemented, Attribute };

// A typed engine error carrying the system's message text.
class Error : public std::runtime_error {
  public:
    Error(ErrorType type, const std::string &message) : std::runtime_error(message), type_(type) {}
    ErrorType type() const noexcept { return type_; }

  private:
    ErrorType type_;
};

[[noreturn]] inline void raise(ErrorType type, const std::string &message) { throw Error(type, message); }

} // namespace zemno

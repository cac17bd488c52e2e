#pragma once
// Errors a caller causes. Each carries what the host needs to raise its own
// exception for it: the kind, and for a failed file operation the errno and
// the file (the host raises the OSError subclass of that errno with that
// filename), for a failed lookup the missing key (KeyError(key)), for bytes
// that are not ASCII the bytes (the host's own UnicodeDecodeError for them).
#include <optional>
#include <stdexcept>
#include <string>

namespace zemno {

// Kinds of caller errors; the bindings map each to the Python exception of the same name.
enum class ErrorType { Generic, Assertion, Value, Type, Overflow, Index, Key, Runtime, FileNotFound, OS, NotImplemented, Attribute, Timeout };

class Error : public std::runtime_error {
  public:
    Error(ErrorType type, const std::string &message) : std::runtime_error(message), type_(type) {}

    // A failed file operation on `path`: FileNotFound for ENOENT, OS otherwise,
    // with the host's message "[Errno 2] No such file or directory: 'path'".
    static Error os(int errnum, const std::string &path);
    // A missing key of a table: KeyError(key); the message is the key in decimal.
    static Error missing_key(long long key);
    // Bytes that do not decode as ASCII: a Value error with the host's message
    // "'ascii' codec can't decode byte 0xe9 in position 0: ordinal not in range(128)".
    static Error not_ascii(const std::string &bytes);

    ErrorType type() const noexcept { return type_; }
    // The errno of a failed file operation; 0 for every other error.
    int errnum() const noexcept { return errnum_; }
    // The file the error is about; empty when none.
    const std::string &path() const noexcept { return path_; }
    const std::optional<long long> &key() const noexcept { return key_; }
    // The bytes that failed to decode as ASCII; empty for every other error.
    const std::string &undecodable() const noexcept { return undecodable_; }

  private:
    ErrorType type_;
    int errnum_ = 0;
    std::string path_;
    std::optional<long long> key_;
    std::string undecodable_;
};

[[noreturn]] inline void raise(ErrorType type, const std::string &message) { throw Error(type, message); }
[[noreturn]] inline void raise_os_error(int errnum, const std::string &path) {
    throw Error::os(errnum, path);
}
[[noreturn]] inline void raise_key_error(long long key) {
    throw Error::missing_key(key);
}

} // namespace zemno

/*
 * Builds errors whose message is composed first, because the base class takes it at construction,
 * and whose extra fields are then set on the finished object.
 */
#include "errors.hpp"

#include <cerrno>
#include <cstdio>
#include <cstring>

namespace zemno {

Error Error::os(int errnum, const std::string &path) {
    Error e(errnum == ENOENT ? ErrorType::FileNotFound : ErrorType::OS,
            "[Errno " + std::to_string(errnum) + "] " + std::strerror(errnum) + ": '" + path + "'");
    e.errnum_ = errnum;
    e.path_ = path;
    return e;
}

Error Error::missing_key(long long key) {
    Error e(ErrorType::Key, std::to_string(key));
    e.key_ = key;
    return e;
}

Error Error::not_ascii(const std::string &bytes) {
    // The cast matters where char is signed: 0xe9 would otherwise be negative and pass as ASCII.
    size_t position = 0;
    while (position < bytes.size() && static_cast<unsigned char>(bytes[position]) < 0x80) ++position;
    // "ab\xe9" gives position 2 and byte 0xe9; wholly ASCII or empty input gives byte 0 at
    // position size().
    const unsigned byte = position < bytes.size() ? static_cast<unsigned char>(bytes[position]) : 0;
    char message[96];
    std::snprintf(message, sizeof message, "'ascii' codec can't decode byte 0x%02x in position %zu: %s", byte,
                  position, "ordinal not in range(128)");
    Error e(ErrorType::Value, message);
    e.undecodable_ = bytes;
    return e;
}

} // namespace zemno

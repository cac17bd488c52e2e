#include "errors.hpp"

#include <cerrno>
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

} // namespace zemno

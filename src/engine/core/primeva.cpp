#include "core/primeva.hpp"

#include <dlfcn.h>

#include <cerrno>
#include <climits>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <vector>

#include "errors.hpp"

namespace zemno::core {

namespace {

std::string format_size(const char *fmt, size_t a, size_t b = 0) {
    char buf[128];
    std::snprintf(buf, sizeof buf, fmt, static_cast<ssize_t>(a), static_cast<ssize_t>(b));
    return buf;
}

// The message Python's open() gives, so callers see the familiar file error.
[[noreturn]] void raise_file_error(int err, const std::string &path) {
    std::string message = "[Errno " + std::to_string(err) + "] " + std::strerror(err) + ": '" + path + "'";
    raise(err == ENOENT ? ErrorType::FileNotFound : ErrorType::OS, message);
}

std::vector<uint8_t> read_file(const std::string &path) {
    std::FILE *file = std::fopen(path.c_str(), "rb");
    if (!file)
        raise_file_error(errno, path);
    std::vector<uint8_t> content;
    uint8_t buf[4096];
    size_t n;
    while ((n = std::fread(buf, 1, sizeof buf, file)) > 0)
        content.insert(content.end(), buf, buf + n);
    const bool failed = std::ferror(file);
    const int err = errno;
    std::fclose(file);
    if (failed)
        raise_file_error(err, path);
    return content;
}

} // namespace

std::string Primeva::default_path() {
    // The engine library sits at the package root; the core modules one folder below.
    Dl_info info{};
    std::string dir = ".";
    if (dladdr(reinterpret_cast<void *>(&Primeva::default_path), &info) && info.dli_fname) {
        char resolved[PATH_MAX];
        std::string lib = realpath(info.dli_fname, resolved) ? resolved : info.dli_fname;
        auto slash = lib.rfind('/');
        dir = slash == std::string::npos ? "." : lib.substr(0, slash);
    }
    return dir + "/core/" + std::string(PRIMEVA_DEFAULT_NAME);
}

Primeva::Primeva(const std::optional<std::string> &primeva_file) {
    if (primeva_file && *primeva_file == PRIMEVA_FAST) {
        primeva = PRIMEVA_FAST_IMAGE;
        return;
    }
    const std::string path = primeva_file ? *primeva_file : default_path();
    const std::vector<uint8_t> content = read_file(path);
    if (content.size() < PRIMEVA_SIZE)
        raise(ErrorType::Index, format_size(MSG_PRIMEVA_SHORT, PRIMEVA_SIZE, content.size()));
    if (content.size() > PRIMEVA_SIZE)
        raise(ErrorType::Index, format_size(MSG_PRIMEVA_LONG, PRIMEVA_SIZE));
    std::copy(content.begin(), content.end(), primeva.begin());
}

} // namespace zemno::core

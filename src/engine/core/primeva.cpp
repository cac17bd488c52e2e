#include "core/primeva.hpp"

#include <dlfcn.h>

#include <climits>
#include <cstdio>
#include <cstdlib>
#include <vector>

#include "errors.hpp"
#include "files.hpp"

namespace zemno::core {

namespace {

std::string format_size(const char *fmt, size_t a, size_t b = 0) {
    char buf[128];
    std::snprintf(buf, sizeof buf, fmt, static_cast<ssize_t>(a), static_cast<ssize_t>(b));
    return buf;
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
    return dir + "/core/" + std::string(primeva::DEFAULT_NAME);
}

Primeva::Primeva(const std::optional<std::string> &primeva_file) {
    if (primeva_file && *primeva_file == primeva::FAST) {
        primeva = primeva::FAST_IMAGE;
        return;
    }
    const std::string path = primeva_file ? *primeva_file : default_path();
    // One byte more than the image tells a long file from an exact one.
    const std::vector<uint8_t> content = files::read_file_head(path, primeva::SIZE + 1);
    if (content.size() < primeva::SIZE)
        raise(ErrorType::Index, format_size(primeva::MSG_SHORT, primeva::SIZE, content.size()));
    if (content.size() > primeva::SIZE)
        raise(ErrorType::Index, format_size(primeva::MSG_LONG, primeva::SIZE));
    std::copy(content.begin(), content.end(), primeva.begin());
}

} // namespace zemno::core

#pragma once
// Files the engine reads and writes: reads with a size limit, and side files
// (battery RAM, clock, states, recordings, screenshots) replaced safely.
// Every failure raises a zemno::Error carrying the errno and the path the
// caller named, so the host raises its own file error for it.
#include <cstddef>
#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "utils.hpp"

namespace zemno::files {

inline constexpr const char *MSG_EMBEDDED_NUL = "embedded null byte";
inline constexpr const char *MSG_TOO_LARGE = "File is larger than %zu bytes: '%s'";
// Symbolic links followed before giving up with ELOOP, as the kernel does.
inline constexpr int MAX_LINK_HOPS = 40;

// False for a path with a NUL character, which names no file.
bool file_exists(const std::string &path) noexcept;
// True for an existing regular file (or a link to one), as os.path.isfile.
bool is_file(const std::string &path) noexcept;

// At most `limit` bytes from the start of `path`; all of it when the file is
// shorter. Never reads further, so a device that never ends is safe to name.
std::vector<uint8_t> read_file_head(const std::string &path, size_t limit);

// The whole file; ValueError (MSG_TOO_LARGE) when it holds more than `max_size` bytes.
std::vector<uint8_t> read_file(const std::string &path, size_t max_size);

// Replaces the file `path` with what `write` puts into the stream: the bytes go
// to a new file in the same folder, are synced to disk and renamed over the
// old file, and the folder is synced. A symbolic link is followed and its
// target replaced; an existing file keeps its permission bits, a new one gets
// 0666 less the umask. Any failure (also an exception from `write`) leaves the
// old file as it was and raises, naming `path`.
void replace_file(const std::string &path, const std::function<void(utils::IntIOInterface &)> &write);
void replace_file(const std::string &path, const uint8_t *data, size_t size);

} // namespace zemno::files

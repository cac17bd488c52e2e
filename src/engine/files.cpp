#include "files.hpp"

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <string_view>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include "errors.hpp"

namespace zemno::files {

namespace {

// The C library would stop at a NUL and open another file than the one named.
bool has_nul(const std::string &path) noexcept {
    return path.find('\0') != std::string::npos;
}

void check_path(const std::string &path) {
    if (has_nul(path))
        raise(ErrorType::Value, MSG_EMBEDDED_NUL);
}

// Closes a descriptor on every exit.
class Descriptor {
  public:
    explicit Descriptor(int fd) noexcept : fd_(fd) {}
    ~Descriptor() { reset(); }
    Descriptor(const Descriptor &) = delete;
    Descriptor &operator=(const Descriptor &) = delete;
    int get() const noexcept { return fd_; }
    // Closes now; the errno of a failed close, else 0.
    int close() noexcept {
        const int fd = fd_;
        fd_ = -1;
        return fd >= 0 && ::close(fd) != 0 ? errno : 0;
    }
    void reset() noexcept { close(); }

  private:
    int fd_;
};

// Writes all of `data`, retrying after signals; the errno of a failure, else 0.
int write_all(int fd, const uint8_t *data, size_t size) noexcept {
    while (size > 0) {
        const ssize_t n = ::write(fd, data, size);
        if (n < 0) {
            if (errno == EINTR)
                continue;
            return errno;
        }
        data += n;
        size -= static_cast<size_t>(n);
    }
    return 0;
}

// A stream into a descriptor through a fixed buffer; remembers the first failure's errno.
class DescriptorStream : public utils::IntIOInterface {
  public:
    explicit DescriptorStream(int fd) noexcept : fd_(fd) {}
    int64_t write(uint8_t byte) override {
        if (errnum_)
            return 0;
        buffer_[used_++] = byte;
        if (used_ == sizeof buffer_)
            drain();
        return errnum_ ? 0 : 1;
    }
    uint8_t read() override { return 0; }
    bool failed() override { return errnum_ != 0; }
    void flush() override { drain(); }
    int errnum() const noexcept { return errnum_; }

  private:
    void drain() noexcept {
        if (!errnum_ && used_)
            errnum_ = write_all(fd_, buffer_, used_);
        used_ = 0;
    }
    int fd_;
    int errnum_ = 0;
    size_t used_ = 0;
    uint8_t buffer_[1 << 16];
};

std::string folder_of(const std::string &path) {
    const auto slash = path.rfind('/');
    if (slash == std::string::npos)
        return ".";
    return slash == 0 ? "/" : path.substr(0, slash);
}

// The file a write to `path` lands in: symbolic links followed to their end
// (which may not exist yet). Errors name `path`.
std::string link_target(const std::string &path) {
    std::string target = path;
    for (int hops = 0;; ++hops) {
        struct stat st;
        if (::lstat(target.c_str(), &st) != 0) {
            if (errno == ENOENT)
                return target;
            raise_os_error(errno, path);
        }
        if (!S_ISLNK(st.st_mode))
            return target;
        if (hops == MAX_LINK_HOPS)
            raise_os_error(ELOOP, path);
        std::string link(static_cast<size_t>(st.st_size > 0 ? st.st_size : 255) + 1, '\0');
        const ssize_t n = ::readlink(target.c_str(), link.data(), link.size());
        if (n < 0)
            raise_os_error(errno, path);
        link.resize(static_cast<size_t>(n));
        target = !link.empty() && link[0] == '/' ? link : folder_of(target) + "/" + link;
    }
}

// A new, exclusively created file beside `target`, with a name of its own.
int create_temporary(const std::string &target, std::string &name, const std::string &path) {
    static unsigned counter = 0;
    for (int attempt = 0;; ++attempt) {
        name = target + "." + std::to_string(::getpid()) + "." + std::to_string(counter++) + ".tmp";
        const int fd = ::open(name.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0666);
        if (fd >= 0)
            return fd;
        if (errno != EEXIST || attempt == 100)
            raise_os_error(errno, path);
    }
}

void sync_folder(const std::string &folder, const std::string &path) {
    Descriptor dir(::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
    if (dir.get() < 0)
        raise_os_error(errno, path);
    // Some file systems cannot sync a folder; the rename is done all the same.
    if (::fsync(dir.get()) != 0 && errno != EINVAL && errno != ENOTSUP)
        raise_os_error(errno, path);
}

} // namespace

bool file_exists(const std::string &path) noexcept {
    struct stat st;
    return !has_nul(path) && ::stat(path.c_str(), &st) == 0;
}

bool is_file(const std::string &path) noexcept {
    struct stat st;
    return !has_nul(path) && ::stat(path.c_str(), &st) == 0 && S_ISREG(st.st_mode);
}

std::vector<uint8_t> read_file_head(const std::string &path, size_t limit) {
    check_path(path);
    Descriptor fd(::open(path.c_str(), O_RDONLY | O_CLOEXEC));
    if (fd.get() < 0)
        raise_os_error(errno, path);
    std::vector<uint8_t> content;
    // One read where the size is known; devices and pipes in chunks up to the limit.
    struct stat st;
    const bool sized = ::fstat(fd.get(), &st) == 0 && S_ISREG(st.st_mode) && st.st_size > 0;
    size_t chunk =
        sized ? std::min(limit, static_cast<size_t>(st.st_size)) : std::min<size_t>(limit, 1 << 16);
    while (content.size() < limit) {
        const size_t old = content.size();
        content.resize(old + std::min(chunk, limit - old));
        const ssize_t n = ::read(fd.get(), content.data() + old, content.size() - old);
        if (n < 0) {
            content.resize(old);
            if (errno == EINTR)
                continue;
            raise_os_error(errno, path);
        }
        content.resize(old + static_cast<size_t>(n));
        if (n == 0)
            break;
        chunk = 1 << 16;
    }
    return content;
}

std::vector<uint8_t> read_file(const std::string &path, size_t max_size) {
    std::vector<uint8_t> content = read_file_head(path, max_size + 1);
    if (content.size() > max_size) {
        std::string message(path.size() + 64, '\0');
        message.resize(static_cast<size_t>(
            std::snprintf(message.data(), message.size(), MSG_TOO_LARGE, max_size, path.c_str())));
        raise(ErrorType::Value, message);
    }
    return content;
}

namespace {

// The steps of replace_file around `fill`, which writes the content into the
// new file's descriptor and returns the errno of a failure, else 0.
template <class Fill> void replace_with(const std::string &path, Fill &&fill) {
    check_path(path);
    const std::string target = link_target(path);
    struct stat old;
    const bool existed = ::stat(target.c_str(), &old) == 0;
    std::string temporary;
    Descriptor fd(create_temporary(target, temporary, path));
    try {
        if (existed && ::fchmod(fd.get(), old.st_mode & 07777) != 0)
            raise_os_error(errno, path);
        if (const int err = fill(fd.get()))
            raise_os_error(err, path);
        // The data must be on disk before the rename makes it the file of record.
        if (::fsync(fd.get()) != 0)
            raise_os_error(errno, path);
        if (const int err = fd.close())
            raise_os_error(err, path);
        if (::rename(temporary.c_str(), target.c_str()) != 0)
            raise_os_error(errno, path);
    } catch (...) {
        fd.reset();
        ::unlink(temporary.c_str());
        throw;
    }
    sync_folder(folder_of(target), path);
}

} // namespace

void replace_file(const std::string &path, const std::function<void(utils::IntIOInterface &)> &write) {
    replace_with(path, [&](int fd) {
        DescriptorStream stream(fd);
        write(stream);
        stream.flush();
        return stream.errnum();
    });
}

void replace_file(const std::string &path, const uint8_t *data, size_t size) {
    replace_with(path, [&](int fd) { return write_all(fd, data, size); });
}

} // namespace zemno::files

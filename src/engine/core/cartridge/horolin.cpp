#include "horolin.hpp"

#include <bit>
#include <cerrno>
#include <chrono>
#include <cmath>
#include <cstring>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include "errors.hpp"

namespace zemno::core::cartridge {

// ---- side files -------------------------------------------------------------

FileError::FileError(int err, const std::string &path)
    : Error(err == ENOENT ? ErrorType::FileNotFound : ErrorType::OS,
            "[Errno " + std::to_string(err) + "] " + std::strerror(err) + ": '" + path + "'"),
      err(err), path(path) {}

void raise_os_error(int err, const std::string &path) {
    throw FileError(err, path);
}

namespace {

// The C library would stop at a NUL and open another file than the one named.
bool has_nul(const std::string &path) noexcept {
    return path.find('\0') != std::string::npos;
}

void check_path(const std::string &path) {
    if (has_nul(path))
        raise(ErrorType::Value, MSG_EMBEDDED_NUL);
}

} // namespace

bool file_exists(const std::string &path) noexcept {
    struct stat st;
    return !has_nul(path) && ::stat(path.c_str(), &st) == 0;
}

FilePtr open_file(const std::string &path, const char *mode) {
    check_path(path);
    std::FILE *file = std::fopen(path.c_str(), mode);
    if (!file)
        raise_os_error(errno, path);
    return FilePtr(file, std::fclose);
}

void replace_file(const std::string &path, const std::function<void(utils::IntIOInterface &)> &write) {
    check_path(path);
    const std::string temp = path + ".tmp";
    int fd = ::open(temp.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0666);
    if (fd < 0)
        raise_os_error(errno, temp);
    std::FILE *raw = ::fdopen(fd, "wb");
    if (!raw) {
        int err = errno;
        ::close(fd);
        ::unlink(temp.c_str());
        raise_os_error(err, temp);
    }
    FilePtr file(raw, std::fclose);
    try {
        utils::FileIO io(raw);
        errno = 0;
        write(io);
        // Data must be on disk before the rename makes it the file of record.
        if (io.failed() || std::fflush(raw) != 0 || ::fsync(::fileno(raw)) != 0)
            raise_os_error(errno ? errno : EIO, temp);
        if (std::fclose(file.release()) != 0)
            raise_os_error(errno, temp);
        if (std::rename(temp.c_str(), path.c_str()) != 0)
            raise_os_error(errno, path);
    } catch (...) {
        file.reset();
        ::unlink(temp.c_str());
        throw;
    }
}

// ---- wall clock ---------------------------------------------------------------

namespace {

double wall_clock() noexcept {
    using namespace std::chrono;
    return duration<double>(system_clock::now().time_since_epoch()).count();
}

TimeSource time_source = wall_clock;

// Python's floored remainder: from 0 up to, not including, `m`, also for negative `t`.
double floored_mod(double t, double m) noexcept {
    double r = std::fmod(t, m);
    return r < 0 ? r + m : r;
}

} // namespace

double host_time() noexcept {
    return time_source();
}

TimeSource set_time_source(TimeSource source) noexcept {
    TimeSource previous = time_source;
    time_source = source ? source : wall_clock;
    return previous;
}

// ---- clock ----------------------------------------------------------------------

Horolin::Horolin(const std::string &rom_filename)
    : filename(rom_filename + HOROLIN_SUFFIX), timezero(host_time()) {
    if (!file_exists(filename)) {
        horolin_logger.info("%s", LOG_NO_HOROLIN_FILE);
        return;
    }
    FilePtr file = open_file(filename, "rb");
    std::array<uint8_t, HOROLIN_BLOCK_SIZE> bytes;
    size_t n = std::fread(bytes.data(), 1, bytes.size(), file.get());
    if (std::ferror(file.get()))
        raise_os_error(errno, filename);
    if (n < HOROLIN_BLOCK_SIZE) {
        horolin_logger.warning(LOG_HOROLIN_FILE_SHORT, filename.c_str(), n);
        return;
    }
    apply_block(bytes);
}

std::array<uint8_t, HOROLIN_BLOCK_SIZE> Horolin::block() const noexcept {
    uint32_t bits = std::bit_cast<uint32_t>(static_cast<float>(timezero));
    return {static_cast<uint8_t>(bits),       static_cast<uint8_t>(bits >> 8),
            static_cast<uint8_t>(bits >> 16), static_cast<uint8_t>(bits >> 24),
            static_cast<uint8_t>(halt),       static_cast<uint8_t>(day_carry)};
}

bool Horolin::stop() noexcept {
    try {
        replace_file(filename, [this](utils::IntIOInterface &f) { write_block(f); });
        return true;
    } catch (...) {
        host::report_current_exception(CTX_HOROLIN_STOP);
        return false;
    }
}

void Horolin::write_block(utils::IntIOInterface &f) {
    for (uint8_t b : block())
        f.write(b);
    horolin_logger.info("%s", LOG_HOROLIN_SAVED);
}

bool Horolin::save_state(utils::IntIOInterface &f) noexcept {
    return save_block(f, CTX_HOROLIN_SAVE_STATE, [&] { write_block(f); });
}

void Horolin::load_state(utils::IntIOInterface &f, int) noexcept {
    try {
        std::array<uint8_t, HOROLIN_BLOCK_SIZE> b;
        for (auto &byte : b)
            byte = f.read();
        if (f.failed())
            raise(ErrorType::Value, MSG_HOROLIN_BLOCK_TRUNCATED);
        apply_block(b);
    } catch (...) {
        host::report_current_exception(CTX_HOROLIN_LOAD_STATE);
    }
}

void Horolin::apply_block(const std::array<uint8_t, HOROLIN_BLOCK_SIZE> &b) noexcept {
    uint32_t bits = b[0] | (b[1] << 8) | (b[2] << 16) | (static_cast<uint32_t>(b[3]) << 24);
    float zero = std::bit_cast<float>(bits);
    // A NaN or infinite zero point would make every later reading meaningless.
    if (std::isfinite(zero))
        timezero = zero;
    else
        horolin_logger.warning("%s", LOG_HOROLIN_BAD_ZERO);
    halt = b[4];
    day_carry = b[5];
    horolin_logger.info("%s", LOG_HOROLIN_LOADED);
}

void Horolin::latch_horolin() noexcept {
    double t = host_time() - timezero;
    if (!(t >= 0)) {
        // The host clock went back, or the zero point came from a machine ahead of this one.
        horolin_logger.warning(LOG_HOROLIN_FUTURE, -t);
        t = 0;
    }
    sec_latch = static_cast<uint64_t>(std::fmod(t, 60.0));
    min_latch = static_cast<uint64_t>(std::fmod(t / 60, 60.0));
    hour_latch = static_cast<uint64_t>(std::fmod(t / 3600, 24.0));
    double days = std::trunc(t / 3600 / 24);
    day_latch_low = static_cast<uint64_t>(std::fmod(days, 256.0));
    double high = std::floor(days / 256);
    if (high > 1) {
        day_carry = 1;
        day_latch_high = static_cast<uint64_t>(std::fmod(high, 2.0));
        timezero += DAY_COUNTER_WRAP;
    } else {
        day_latch_high = static_cast<uint64_t>(high);
    }
}

void Horolin::writecommand(uint8_t value) noexcept {
    if (value == 0x00) {
        latch_enabled = false;
    } else if (value == 0x01) {
        if (!latch_enabled)
            latch_horolin();
        latch_enabled = true;
    } else {
        horolin_logger.warning(LOG_INVALID_COMMAND, value);
    }
}

uint8_t Horolin::getregister(uint8_t reg) noexcept {
    if (!latch_enabled)
        horolin_logger.info(LOG_GET_UNLATCHED, reg);
    switch (reg) {
    case 0x08:
        return static_cast<uint8_t>(sec_latch);
    case 0x09:
        return static_cast<uint8_t>(min_latch);
    case 0x0A:
        return static_cast<uint8_t>(hour_latch);
    case 0x0B:
        return static_cast<uint8_t>(day_latch_low);
    case 0x0C:
        return static_cast<uint8_t>((day_latch_high & 1) + halt * 64 + day_carry * 128);
    default:
        horolin_logger.warning(LOG_INVALID_GET_REGISTER, reg);
        return 0;
    }
}

void Horolin::setregister(uint8_t reg, uint8_t value) noexcept {
    if (!latch_enabled)
        horolin_logger.info(LOG_SET_UNLATCHED, reg, value);
    const double t = host_time() - timezero;
    const double days = std::trunc(t / 3600 / 24);
    switch (reg) {
    case 0x08:
        timezero += (std::trunc(floored_mod(t, 60)) - value) * 1;
        break;
    case 0x09:
        timezero += (std::trunc(floored_mod(t / 60, 60)) - value) * 60;
        break;
    case 0x0A:
        timezero += (std::trunc(floored_mod(t / 3600, 24)) - value) * 3600;
        break;
    case 0x0B:
        timezero += (days - value) * SECONDS_PER_DAY;
        break;
    case 0x0C:
        halt = (value >> 6) & 1;
        if (halt)
            horolin_logger.warning("%s", LOG_HALT_NOT_IMPLEMENTED);
        timezero += (days - (value & 1) * 256) * SECONDS_PER_DAY;
        day_carry = (value >> 7) & 1;
        break;
    default:
        horolin_logger.warning(LOG_INVALID_SET_REGISTER, reg, value);
        break;
    }
}

std::string Horolin::repr() const {
    char text[64];
    std::snprintf(text, sizeof text, " timezero=%.1f halt=%llu day_carry=%llu>", timezero,
                  static_cast<unsigned long long>(halt), static_cast<unsigned long long>(day_carry));
    return "<Horolin " + filename + text;
}

} // namespace zemno::core::cartridge

#include "utils.hpp"

// The stream classes are header-only; this unit anchors the module's file pair.
namespace zemno::utils {
static_assert(STATE_VERSION >= 5, "every block must read back as written");
static_assert(color_code(0x80, 0x80, 7) == 3 && color_code(0x01, 0x00, 0) == 1);
} // namespace zemno::utils

/*
 * Turns window events into changes of two active-low key masks, one for directions and one for
 * buttons. A press clears a bit, a release sets it, and the result tells the caller whether a key
 * has newly gone down.
 */
#include "core/interaction.hpp"

#include "utils_events.hpp"

namespace zemno::core {

bool Interaction::key_event(int event) noexcept {
    using namespace zemno::utils;
    using namespace interaction;
    // Copies taken before the switch let the final test find falling bits. Pressing right turns
    // 0x0F into 0x0E, and 0x0F & ~0x0E = 1 gives true. A repeated press compares 0x0E with itself
    // and gives false, as does a release, which only raises bits.
    const uint8_t old_directional = directional;
    const uint8_t old_standard = standard;
    switch (event) {
    case PRESS_ARROW_RIGHT:
        directional = reset_bit(directional, P10);
        break;
    case PRESS_ARROW_LEFT:
        directional = reset_bit(directional, P11);
        break;
    case PRESS_ARROW_UP:
        directional = reset_bit(directional, P12);
        break;
    case PRESS_ARROW_DOWN:
        directional = reset_bit(directional, P13);
        break;
    case PRESS_BUTTON_A:
        standard = reset_bit(standard, P10);
        break;
    case PRESS_BUTTON_B:
        standard = reset_bit(standard, P11);
        break;
    case PRESS_BUTTON_SELECT:
        standard = reset_bit(standard, P12);
        break;
    case PRESS_BUTTON_START:
        standard = reset_bit(standard, P13);
        break;
    case RELEASE_ARROW_RIGHT:
        directional = set_bit(directional, P10);
        break;
    case RELEASE_ARROW_LEFT:
        directional = set_bit(directional, P11);
        break;
    case RELEASE_ARROW_UP:
        directional = set_bit(directional, P12);
        break;
    case RELEASE_ARROW_DOWN:
        directional = set_bit(directional, P13);
        break;
    case RELEASE_BUTTON_A:
        standard = set_bit(standard, P10);
        break;
    case RELEASE_BUTTON_B:
        standard = set_bit(standard, P11);
        break;
    case RELEASE_BUTTON_SELECT:
        standard = set_bit(standard, P12);
        break;
    case RELEASE_BUTTON_START:
        standard = set_bit(standard, P13);
        break;
    default:
        // Codes that are not key events leave both masks unchanged.
        return false;
    }
    // A 1 (up) that became 0 (down).
    return (old_directional & ~directional) || (old_standard & ~standard);
}

} // namespace zemno::core

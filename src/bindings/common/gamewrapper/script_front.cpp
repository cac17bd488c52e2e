/*
 * Passes the rules' requests on to the script-level front by looking a method up by name and
 * calling it, then converts what comes back to C++ values. Because the lookup is repeated at each
 * call, a method replaced meanwhile takes effect. Numbers and background rows go to the wrapper's
 * C++ methods instead. LineScrolls chooses its source once, when it is built, and its index
 * operation then reads the renderer or the fetched list.
 */
#include "gamewrapper/script_front.hpp"

#include "core/lcd_renderer.hpp"
#include "core/vostra.hpp"
#include "gamewrapper/gamewrapper.hpp"
#include "zemno.hpp"

namespace zemno::bind {

namespace gw = gamewrapper;
namespace rules = plugins::gamewrapper;

// ---- the rules' front ----------------------------------------------------------------

nb::handle ScriptFront::front() const { return wrapper_.front(); }

bool ScriptFront::tick() {
    check_interrupts();
    return to_bool(front().attr("tick")());
}

void ScriptFront::send_input(utils::WindowEvent event) { front().attr("send_input")(int(event.event)); }

// Compared with the host's ==, so a frame_count that is not an int is compared rather than
// converted.
bool ScriptFront::at_frame(uint64_t frame) { return front().attr("frame_count").equal(nb::int_(frame)); }

uint8_t ScriptFront::get_memory_value(uint16_t address) {
    return to_u8(front().attr("get_memory_value")(address));
}

void ScriptFront::set_memory_value(uint16_t address, uint8_t value) {
    front().attr("set_memory_value")(address, value);
}

void ScriptFront::override_memory_value(int32_t rom_bank, uint16_t address, uint8_t value) {
    front().attr("override_memory_value")(rom_bank, address, value);
}

void ScriptFront::save_state() {
    nb::handle state = py(wrapper_.saved_state);
    // The stream keeps its position between uses; the rewind makes the save begin at offset 0.
    state.attr("seek")(0);
    front().attr("save_state")(state);
}

void ScriptFront::load_state() {
    nb::handle state = py(wrapper_.saved_state);
    state.attr("seek")(0);
    front().attr("load_state")(state);
}

// A virtual call, so a script subclass's post_tick runs in place of the wrapper's own.
void ScriptFront::post_tick() { wrapper_.wrapper_post_tick(); }

// With `own` the base's C++ body runs directly; otherwise the lookup on the script object finds a
// subclass's replacement, which a C++ call would miss because the method is not virtual.
void ScriptFront::set_timer_div(const host::Ref &timer_div, bool own) {
    if (own)
        wrapper_.GameWrapper::_set_timer_div(py(timer_div));
    else
        wrapper_.self().attr("_set_timer_div")(py(timer_div));
}

int64_t ScriptFront::start_wait_frames() {
    return to_int<int64_t>(wrapper_.wrapper_module.attr(rules::START_WAIT_FRAMES_NAME));
}

int64_t ScriptFront::number(const rules::NumberField &field, int32_t blank, int32_t offset) {
    return wrapper_.number_on_screen(field.x, field.y, field.length, blank, offset);
}

bool ScriptFront::background_shows(int32_t x, int32_t y, std::span<const int32_t> expected) {
    return wrapper_.background_shows(x, y, expected);
}

void ScriptFront::refresh_background() { wrapper_.refresh_background(); }

// Builds a reader for a single line; a loop over many lines should keep one LineScrolls, or the
// script path fetches the list each time.
std::pair<int64_t, int64_t> ScriptFront::line_scroll(int64_t line) { return LineScrolls(wrapper_)[line]; }

LineScrolls::LineScrolls(const GameWrapper &wrapper) {
    nb::handle front = wrapper.front();
    if (nb::isinstance<Zemno>(front) && nb::inst_ready(front) &&
        !script_override(front, nb::type<Zemno>(), "botsupport_manager")) {
        // Without a Motherboard, control falls through to the script path below.
        if (const core::Motherboard *vostra = nb::inst_ptr<Zemno>(front)->vostra) {
            // Borrowed from the Motherboard, which must outlive this object.
            renderer_ = &vostra->renderer;
            return;
        }
    }
    lines_ = front.attr("botsupport_manager")().attr("screen")().attr("mosaro_position_list")();
}

std::pair<int64_t, int64_t> LineScrolls::operator[](int64_t line) const {
    if (renderer_) {
        const auto &parameters = renderer_->scanline_parameters();
        const int64_t rows = int64_t(parameters.size());
        // With 144 rows, line -1 reads row 143, while line -145 becomes -1 and is refused.
        const int64_t i = line < 0 ? line + rows : line;
        if (i < 0 || i >= rows) raise(PyExc_IndexError, gw::MSG_LINE_OUT_OF_RANGE);
        return {parameters[size_t(i)][0], parameters[size_t(i)][1]};
    }
    nb::object entry = lines_[nb::int_(line)];
    return {to_int<int64_t>(entry[nb::int_(0)]), to_int<int64_t>(entry[nb::int_(1)])};
}

} // namespace zemno::bind

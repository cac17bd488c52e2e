// zemno.plugins.rewind: the engine's Rewind plug-in over the script's options and
// front, and its three state buffers.
#include "adapters.hpp"
#include "common.hpp"
#include "plugins.hpp"

#include <nanobind/stl/shared_ptr.h>

#include <string>

#include "plugins/rewind.hpp"
#include "plugins/rewind_buffers.hpp"

namespace nb = nanobind;
using namespace nb::literals;
namespace zb = zemno::bind;

namespace zemno::plugins {

namespace rewind {
// The traceback entry of an error that leaves handle_events.
inline constexpr const char *FRAME_HANDLE_EVENTS = "zemno.plugins.rewind.Rewind.handle_events";
// Needed because __init__ below takes nb::kwargs, which lets keywords through the binding; the
// refusal is made by hand.
inline constexpr const char *MSG_NO_KEYWORDS = "__init__() takes no keyword arguments";
// A borrowed handle, set at the start of the module's init, before a Rewind can exist whose errors
// would need it.
nb::handle module; // this module, the home of its traceback entries
} // namespace rewind

namespace {

// Raises the exception in flight as a Python error whose traceback passes
// through `function` of this module, as a Python function's would. Call in a
// catch block.
[[noreturn]] void raise_through(const char *function) {
    // Stays null when a step below fails: no file name, no code object or no frame. The error is
    // then raised without the extra entry instead of being replaced by a new one.
    PyFrameObject *frame = nullptr;
    if (PyObject *file = PyModule_GetFilenameObject(rewind::module.ptr())) {
        const char *name = PyUnicode_AsUTF8(file);
        // An empty code object carries just the file and function names that the traceback entry
        // shows; it is never run.
        PyCodeObject *code = name ? PyCode_NewEmpty(name, function, 0) : nullptr;
        // PyModule_GetDict returns a borrowed reference, so unlike file and code it is not
        // released.
        PyObject *globals = PyModule_GetDict(rewind::module.ptr());
        if (code) frame = PyFrame_New(PyThreadState_Get(), code, globals, nullptr);
        Py_XDECREF(code);
        Py_DECREF(file);
    }
    PyErr_Clear(); // without the entry, the error in flight goes on as it is
    // Turns the C++ exception in flight into the interpreter's current error. It must follow
    // PyErr_Clear, which would otherwise wipe it, and precede PyTraceBack_Here, which adds its
    // entry to the current error.
    zb::set_error_from_current();
    if (frame) {
        PyTraceBack_Here(frame);
        Py_DECREF(frame);
    }
    // python_error picks up the current error together with the added entry and carries it on as a
    // C++ exception.
    throw nb::python_error();
}

} // namespace

// The front as the rewind logic sees it: script-level lookups on the plug-in's
// `zemno`, so that a script's subclass of the front is heard.
class ScriptFront final : public RewindFront {
  public:
    // Keeps a reference only, so the plug-in must outlive this object; RewindShell ensures that by
    // holding it as a member.
    explicit ScriptFront(const ZemnoPlugin &plugin) : plugin_(plugin) {}
    bool paused() override { return zb::to_bool(front().attr("paused")); }
    void _pause() override { front().attr("_pause")(); }
    void set_emulation_speed(int target) override { front().attr("set_emulation_speed")(target); }

  private:
    // Looked up at each call instead of being kept, so the plug-in's zemno is read only when the
    // rewind logic needs the front, not while the shell is being constructed.
    nb::handle front() const { return zb::py(plugin_.zemno); }
    const ZemnoPlugin &plugin_;
};

// The engine's plug-in over the script's options and front.
class RewindShell : public Rewind {
  public:
    // Bases are constructed before members, so Rewind may store these two references here but must
    // not call through them until the shell is complete.
    RewindShell() : Rewind(options_, front_) {}

    // An error leaving the key handling carries this operation in its traceback.
    utils::EventList &handle_events(utils::EventList &events) override {
        // Errors can come from the engine or from the script's front, whose attributes and methods
        // are reached through ScriptFront. Both kinds leave by raise_through, which never returns,
        // so no return is needed after the catch.
        try {
            return Rewind::handle_events(events);
        } catch (...) {
            raise_through(rewind::FRAME_HANDLE_EVENTS);
        }
    }

  private:
    zb::ScriptOptions options_{*this};
    ScriptFront front_{*this};
};

} // namespace zemno::plugins

namespace {

using zemno::plugins::CompressedFixedAllocBuffers;
using zemno::plugins::DeltaFixedAllocBuffers;
using zemno::plugins::FixedAllocBuffers;
using zemno::plugins::RewindShell;
using zemno::utils::IntIOInterface;

// The order follows the inheritance: plain ring, zero-run ring, delta ring, since nanobind needs
// each base registered before its subclass. IntIOInterface must already be registered when this is
// called.
void bind_buffers(nb::module_ &m) {
    nb::class_<FixedAllocBuffers, IntIOInterface>(m, "FixedAllocBuffers",
                                                  "A byte stream over a fixed ring that keeps the most "
                                                  "recent states written into it, one section each.")
        .def(nb::init<>(), "An empty ring of FIXED_BUFFER_SIZE bytes, each FILL_VALUE.")
        .def("new", &FixedAllocBuffers::new_, "Closes the section just written.")
        .def("commit", &FixedAllocBuffers::commit,
             "Keeps the sections up to the selected one and records after them.")
        .def(
            "seek_frame",
            [](FixedAllocBuffers &b, nb::handle frames) { return b.seek_frame(zb::to_int<int64_t>(frames)); },
            "frames"_a.none(),
            "Selects an older (negative) or newer section for reading; false at either end.")
        .def("stop", &FixedAllocBuffers::stop, "Releases the ring; every later operation is refused.")
        .def_prop_ro(
            "sections",
            [](const FixedAllocBuffers &b) {
                // Built anew on each read, so a script that changes the list does not touch the
                // ring. Boundaries 10, 50 and 90, for example, describe two sections, 10 to 49 and
                // 50 to 89.
                nb::list out;
                for (int64_t i = 0; i < b.section_count(); ++i)
                    out.append(b.sections(i));
                return out;
            },
            "A new list of the section boundaries, ring positions oldest first: section i runs from boundary "
            "i - 1 up to boundary i.")
        .def_prop_ro("current_section", &FixedAllocBuffers::current_section,
                     "The index in sections of the selected boundary.")
        .def_prop_ro("tail_pointer", &FixedAllocBuffers::tail_pointer,
                     "The ring position of the oldest byte kept: the first boundary.")
        .def_prop_ro("section_head", &FixedAllocBuffers::section_head,
                     "The end (exclusive) of the section being written or read.")
        .def_prop_ro("section_tail", &FixedAllocBuffers::section_tail,
                     "The start of the section being written or read.")
        .def_prop_ro("section_pointer", &FixedAllocBuffers::section_pointer, "The read and write position.")
        .def_prop_ro("avg_section_size", &FixedAllocBuffers::avg_section_size,
                     "The moving average of the closed sections' sizes, in bytes.");

    // With the pair form, the bytes 7, 0, 0, 0, 9 are stored as 7, 0, 3, 9. Longer runs gain more,
    // which is what the delta ring below builds on.
    nb::class_<CompressedFixedAllocBuffers, FixedAllocBuffers>(
        m, "CompressedFixedAllocBuffers", "A ring buffer that stores runs of zero bytes as (0, count) pairs.")
        .def(nb::init<>(), "An empty ring of FIXED_BUFFER_SIZE bytes, each FILL_VALUE.")
        .def_prop_ro("zeros", &CompressedFixedAllocBuffers::zeros,
                     "While writing, the zeros of the run not yet stored; while reading, those still to return.");

    // A byte that did not change gives zero under XOR, so similar states turn into long zero runs
    // that the base class shortens. A byte going from 5 to 6 is stored as 3, and 5 XOR 3 gives 6
    // back.
    nb::class_<DeltaFixedAllocBuffers, CompressedFixedAllocBuffers>(
        m, "DeltaFixedAllocBuffers",
        "A zero-run ring buffer that stores each state as its XOR with the state before it.")
        .def(nb::init<>(), "An empty ring, with a reference state of FIXED_BUFFER_MIN_ALLOC zero bytes.")
        .def("flush_internal_buffer", &DeltaFixedAllocBuffers::flush_internal_buffer,
             "Writes the reference state as a key frame section and clears it.")
        .def_prop_ro("internal_pointer", &DeltaFixedAllocBuffers::internal_pointer,
                     "The offset in the reference state of the next byte written or read.")
        .def_prop_ro("prev_internal_pointer", &DeltaFixedAllocBuffers::prev_internal_pointer,
                     "The length of the last state written, set by new().")
        .def_prop_ro(
            "internal_buffer",
            [](const DeltaFixedAllocBuffers &b) -> nb::object {
                // A copy: the area goes away with stop().
                if (b.stopped())
                    return nb::none();
                // Sized up front and filled by index, because the reference state is reached only
                // byte by byte through internal_buffer(i).
                std::string bytes(static_cast<size_t>(b.reference_size()), '\0');
                for (int64_t i = 0; i < b.reference_size(); ++i)
                    bytes[static_cast<size_t>(i)] = static_cast<char>(b.internal_buffer(i));
                // The length is passed explicitly, since the state may hold zero bytes that would
                // end a C string early.
                return nb::bytes(bytes.data(), bytes.size());
            },
            "A copy of the reference state (None once stopped).")
        .def_prop_ro("internal_buffer_dirty", &DeltaFixedAllocBuffers::internal_buffer_dirty,
                     "True when a state was written since the last key frame.")
        .def_prop_ro("base_frame", &DeltaFixedAllocBuffers::base_frame,
                     "Always 0: a step back from boundary base_frame + 1 is refused.")
        .def_prop_ro("injected_zero_frame", &DeltaFixedAllocBuffers::injected_zero_frame,
                     "The index of the boundary that ends the last key frame, 0 when there is none.");
}

} // namespace

NB_MODULE(rewind, m) {
    namespace rw = zemno::plugins::rewind;
    zb::init_module(m);
    m.doc() = "Rewind, the plug-in that keeps a compressed history of the machine's states (option \"rewind\", "
              "flag --rewind), and the three ring buffers it can keep them in.";
    // Set before anything else is bound, because raise_through takes the file name and globals of
    // its traceback entry from this handle.
    rw::module = m;
    // Brings in ZemnoPlugin, which must be registered before Rewind can name it as its base.
    nb::module_::import_("zemno.plugins.ostrade");
    nb::module_::import_("zemno.core.vostra");

    m.attr("FIXED_BUFFER_SIZE") = rw::FIXED_BUFFER_SIZE;
    m.attr("FIXED_BUFFER_MIN_ALLOC") = rw::FIXED_BUFFER_MIN_ALLOC;
    m.attr("FILL_VALUE") = rw::FILL_VALUE;
    // Bound ahead of Rewind, so that the buffer classes are known to Python before rewind_buffer
    // can return one.
    bind_buffers(m);

    auto cls = zb::bind_plugin<RewindShell, zemno::plugins::ZemnoPlugin>(
        m, "Rewind",
        "Records the machine state every frame; the rewind keys step back and forth through it.",
        "True when the option \"rewind\" is set. The plug-in manager asks once, right after building it.");
    cls.def(
        "__init__",
        [](nb::handle self, nb::args args, nb::kwargs kwargs) {
            // Checked before the base is called, so a refused call changes neither the plug-in nor
            // its history.
            if (kwargs.size() != 0)
                zb::raise(PyExc_TypeError, rw::MSG_NO_KEYWORDS);
            // The positional arguments go on unparsed; a wrong number of them is refused by the
            // plug-in base, not here.
            zb::plugin_init_function()(self, *args);
            // Runs only once the base has accepted the arguments. Calling __init__ again on a used
            // plug-in therefore starts a new history, while a failed call keeps the old one.
            nb::inst_ptr<RewindShell>(self)->restart();
        },
        nb::sig("def __init__(self, zemno: object, vostra: object, zemno_argv: dict | None, /) -> None"),
        "Builds the plug-in base; the history starts empty, made at its first use.");
    zb::set_flag_argv(cls, rw::FLAG, rw::FLAG_HELP);
    cls.def_prop_ro(
        "rewind_speed", [](RewindShell &r) { return r.logic().rewind_speed; },
        "The pacing factor while stepping: 1.0 at rest, rising to 5.0.");
    cls.def_prop_ro(
        "rewind_buffer", [](RewindShell &r) { return r.logic().rewind_buffer(); }, "The state history.");

    // getLogger returns the same object for the same name, so a script can set the level or
    // handlers under this name before or after the import.
    m.attr("logger") = nb::module_::import_("logging").attr("getLogger")("zemno.plugins.rewind");
}

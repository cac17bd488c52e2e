// zemno.zemno: Zemno, the emulator front that scripts create, tick and stop.
#include "common.hpp"
#include "events.hpp"
#include "streams.hpp"

#include "core/vostra.hpp"
#include "plugins/manager.hpp"
#include "zemno.hpp"

namespace nb = nanobind;
using namespace nb::literals;
namespace zb = zemno::bind;
namespace ze = zemno::zemno;
using zemno::Zemno;
using zemno::core::Motherboard;
using zemno::plugins::PluginManager;
using zemno::utils::EventList;

namespace {

// Exposes the emulator front to scripts. Construction merges the options, checks the ROM path,
// then builds the machine and after it the plug-in manager, through classes looked up in this
// module's attributes so that a script can swap them. The front keeps a script object and a typed
// pointer for both; the pointer is null when the object is None. Engine calls reach a subclass's
// methods through a trampoline, while the bound methods run the engine's own bodies. The module
// body must set the shared handle and attributes first, because constructors and several methods
// read them at call time.
inline constexpr const char *MSG_STRING_NOT_ALLOWED =
    "String not allowed. Did you specify a filepath instead of a file-like object?";
inline constexpr const char *MSG_MISSING_GYM = "zemno.zemno: Missing dependency \"gym\". ";

// Holds no reference of its own. Attributes are read through it at each use, so a name that a
// script rebinds in the module takes effect at the next call.
nb::handle module;

// A script's subclass: its versions of the table and of the tick's steps run.
class PyZemno : public zb::Trampoline<Zemno> {
  public:
    // An exception leaving a noexcept function would end the process, so errors from the script or
    // the engine are reported here and the tick answers false, meaning no quit was requested.
    bool tick() noexcept override {
        try {
            // The script's result counts by its truth: an override that forgets to return anything
            // gives None, which reads as false, and a loop waiting for the quit never sees one.
            if (zb::Override method = script_override("tick")) return zb::to_bool(method());
            return Zemno::tick();
        } catch (...) {
            zemno::host::report_current_exception(ze::CONTEXT_TICK);
            return false;
        }
    }
    void stop(bool save) noexcept override {
        try {
            // The override replaces the engine's body entirely and its result is dropped. A
            // subclass that does not call super().stop() leaves the plug-ins and the machine to
            // its own code.
            if (zb::Override method = script_override("stop")) return void(method(save));
            Zemno::stop(save);
        } catch (...) {
            zemno::host::report_current_exception(ze::CONTEXT_STOP);
        }
    }
    // The override gets the queue as a script list, and nothing is read back from that list into
    // `queue` here. Unlike in tick and stop, an error is not caught here but passes on to the
    // caller.
    void _handle_events(EventList &queue) override {
        if (zb::Override method = script_override("_handle_events")) return void(method(zb::events_to_list(queue)));
        Zemno::_handle_events(queue);
    }
    void _post_tick() override {
        if (zb::Override method = script_override("_post_tick")) return void(method());
        Zemno::_post_tick();
    }
    void _update_window_title() override {
        if (zb::Override method = script_override("_update_window_title")) return void(method());
        Zemno::_update_window_title();
    }
    // Reached when the engine itself pauses, so a script can add work to a pause it did not ask
    // for; the engine's pause then happens only if the override calls super()._pause().
    void _pause() override {
        if (zb::Override method = script_override("_pause")) return void(method());
        Zemno::_pause();
    }
    void _unpause() override {
        if (zb::Override method = script_override("_unpause")) return void(method());
        Zemno::_unpause();
    }
    // front_init also sets the speed, by attribute lookup, so an override must be ready to run
    // before the plug-in manager has been built.
    void set_emulation_speed(int32_t target_speed) override {
        if (zb::Override method = script_override("set_emulation_speed")) return void(method(target_speed));
        Zemno::set_emulation_speed(target_speed);
    }
};

// nanobind does no type check here, so `self` must already be known to be an instance of Zemno or
// of a subclass.
Zemno &front(nb::handle self) { return *nb::inst_ptr<Zemno>(self); }

// The C++ object is made here and not in `__init__`, so front_init only assigns to its fields. The
// arguments are ignored at this point; front_init parses them.
PyObject *front_new(PyTypeObject *type, PyObject *, PyObject *) {
    try {
        return zb::new_instance<Zemno, PyZemno>(type).release().ptr();
    } catch (...) {
        // A type slot is called from C, which no C++ exception may cross: the error is stored for
        // Python, and the null result tells the interpreter to raise it.
        zb::set_error_from_current();
        return nullptr;
    }
}

// The front holds its plug-in manager and the manager refers back to the front. Reference counts
// alone cannot free such a cycle, so the type takes part in garbage collection; the zero entry
// ends the table.
PyType_Slot FRONT_SLOTS[] = {{Py_tp_new, reinterpret_cast<void *>(&front_new)},
                             {Py_tp_traverse, reinterpret_cast<void *>(&zb::HostReferences<Zemno>::traverse)},
                             {Py_tp_clear, reinterpret_cast<void *>(&zb::HostReferences<Zemno>::clear)},
                             {0, nullptr}};

void set_plugin_manager(Zemno &z, nb::handle value) {
    // The conversion comes before both assignments, so if it throws, the front keeps its old
    // manager. The object and the pointer must always change together, as the property returns the
    // one and the engine uses the other.
    PluginManager *manager = zb::to_instance_or_none<PluginManager>(value);
    z.plugin_manager_object = zb::ref(value);
    z.plugin_manager = manager;
}

// The title that the windows get each frame, read in C++ for a front of this class.
bool own_title(PluginManager &manager, std::string &title) {
    const Zemno &z = front(zb::py(manager.zemno));
    // Without a title the answer is false and `title` keeps what the caller had in it.
    if (!z.window_title) return false;
    title = *z.window_title;
    return true;
}

// Runs on the object that front_new made. Order matters: the manager is built last, because it is
// handed this front and the machine, and its plug-ins may look at either while they are being
// built.
void front_init(nb::handle self, nb::args args, nb::kwargs kwargs) {
    Zemno &z = front(self);
    // The other keywords are options.
    nb::object gamerom_file = nb::borrow(
        zb::parse_args<1>("Zemno", args, kwargs, {"gamerom_file"},
                          {.keep_options = true, .missing_by_name = true, .repeated = "argument"})[0]);
    // The value was parsed above, so the result is dropped; the call is there to keep the name out
    // of the options copied below.
    zb::take_option(kwargs, "gamerom_file", nb::none());
    nb::object primeva_file = zb::take_option(kwargs, "primeva_file", nb::none());
    nb::object profiling = zb::take_option(kwargs, "profiling", nb::bool_(false));
    nb::object disable_renderer = zb::take_option(kwargs, "disable_renderer", nb::bool_(false));
    nb::object sound = zb::take_option(kwargs, "sound", nb::bool_(false));

    // The caller's keywords go in first and the defaults fill only the gaps. With `scale=2`, the
    // options hold scale 2 next to the default palette and window type. The copy leaves the
    // module's own dictionary unchanged, and a script's edit of that dictionary applies to fronts
    // built later.
    nb::dict options;
    for (auto [key, value] : kwargs) options[key] = value;
    nb::dict defaults = nb::borrow<nb::dict>(module.attr("defaults"));
    for (auto [key, value] : defaults)
        if (!options.contains(key)) options[key] = value;

    // A name the file system cannot spell raises UnicodeEncodeError, not "not found".
    const bool text = nb::isinstance<nb::str>(gamerom_file);
    // A path that is not a str is not refused yet: the file check comes first. A bytes path to a
    // missing file therefore raises FileNotFoundError, and one to an existing file raises the
    // TypeError below.
    const std::string rom = text ? zb::fs_path(gamerom_file) : std::string();
    if (!zb::to_bool(module.attr("os").attr("path").attr("isfile")(gamerom_file))) {
        PyErr_Format(PyExc_FileNotFoundError, "ROM file %S was not found!", gamerom_file.ptr());
        // Throws the Python error that the line above has just set.
        throw nb::python_error();
    }
    if (!text) zb::raise(PyExc_TypeError, "Expected str, got " + zb::obj_type_name(gamerom_file));
    z.gamerom_file = rom;

    // `color_palette` is read by key, so it must come from the caller or from `defaults`. The boot
    // image, profiling, renderer and sound were taken out of the keywords before, so they reach
    // the machine but not the plug-ins' options.
    nb::object vostra = module.attr("Motherboard")(gamerom_file, primeva_file, options["color_palette"],
                                                   disable_renderer, sound, "profiling"_a = profiling);
    // The module's Motherboard may be a script's replacement.
    z.vostra = zb::to_instance_or_none<Motherboard>(vostra);
    // The script object is kept beside the pointer because _serial and botsupport_manager go
    // through it.
    z.vostra_object = zb::ref(vostra);
    z.avg_pre = z.avg_tick = z.avg_post = 0.0;
    z.frame_count = 0;
    // Looked up on `self` so that a subclass's version runs. On a new front, `plugin_manager` is
    // still None at this point.
    self.attr("set_emulation_speed")(1);
    z.paused = false;
    // Both queues are emptied because `__init__` can be called again on the same object, and old
    // input must not reach the new machine.
    z.events.clear();
    z.old_events.clear();
    z.done = false;
    z.window_title = ze::TITLE;

    nb::object manager = module.attr("PluginManager")(self, vostra, options);
    set_plugin_manager(z, manager);
    // Only a front of exactly this class gets the C++ title reader. A subclass may define
    // `window_title` in its own way, and reading the field directly would pass that by. The
    // pointer is null when a replaced PluginManager returned None.
    if (self.type().is(nb::type<Zemno>()) && z.plugin_manager) z.plugin_manager->title_source = &own_title;
}

// The ignore list of get_input, built once; it lives as long as the process.
nb::handle default_ignore;

} // namespace

NB_MODULE(zemno, m) {
    zb::init_module(m);
    m.doc() = "Zemno, the emulator front that scripts create, tick and stop; SPF, the seconds of one frame, and "
              "defaults, the options every new front starts from.";
    // Set before anything is bound, since front_init and the methods below read their
    // collaborators through it.
    module = m;
    nb::module_ utils = nb::module_::import_("zemno.utils");
    nb::module_ vostra = nb::module_::import_("zemno.core.vostra");
    nb::module_ manager = nb::module_::import_("zemno.plugins.manager");
    nb::module_ palestro = nb::module_::import_("zemno.palestro");

    // These are not just conveniences for scripts: front_init finds `os` here, and `logging` is
    // used a few lines below to make the logger.
    for (const char *name : {"logging", "os", "time"}) m.attr(name) = nb::module_::import_(name);
    m.attr("ZemnoGymEnv") = palestro.attr("ZemnoGymEnv");
    // A copy of the value at import: a later change in zemno.palestro is not seen, while rebinding
    // `gym_enabled` in this module decides what palestro() does.
    m.attr("gym_enabled") = palestro.attr("enabled");
    m.attr("PluginManager") = manager.attr("PluginManager");
    m.attr("IntIOWrapper") = utils.attr("IntIOWrapper");
    m.attr("WindowEvent") = utils.attr("WindowEvent");
    m.attr("botsupport") = nb::module_::import_("zemno.botsupport");
    m.attr("Motherboard") = vostra.attr("Motherboard");
    m.attr("logger") = m.attr("logging").attr("getLogger")("zemno.zemno");
    m.attr("SPF") = static_cast<double>(ze::SPF);
    // One dictionary serves all fronts. front_init needs `color_palette` to be found, so removing
    // that entry would oblige callers to pass a palette.
    nb::dict defaults;
    defaults["color_palette"] = nb::make_tuple(0xFFFFFF, 0x999999, 0x555555, 0x000000);
    defaults["scale"] = 3;
    defaults["window_type"] = "SDL2";
    m.attr("defaults") = defaults;

    nb::object event = utils.attr("WindowEvent");
    // Must be built before get_input is bound, as its default argument borrows this tuple.
    // Releasing the reference means no static destructor touches a Python object after the
    // interpreter has shut down.
    default_ignore = nb::make_tuple(event.attr("PASS"), event.attr("_INTERNAL_TOGGLE_DEBUG"),
                                    event.attr("_INTERNAL_RENDERER_FLUSH"), event.attr("_INTERNAL_MOUSE"),
                                    event.attr("_INTERNAL_MARK_TILE"))
                         .release();

    // Naming PyZemno as the trampoline lets engine calls find a script's overrides; the slots add
    // the early construction and the garbage collection support.
    auto cls = nb::class_<Zemno, PyZemno>(m, "Zemno", "The emulator: built from a ROM path, one frame per tick().",
                                          nb::type_slots(FRONT_SLOTS));
    // front_init takes bare positional and keyword arguments, so the signature that help() shows
    // has to be written out by hand.
    cls.def("__init__", &front_init,
            nb::sig("def __init__(self, gamerom_file: str, *, primeva_file: str | None = None, "
                    "profiling: bool = False, disable_renderer: bool = False, sound: bool = False, "
                    "**kwargs) -> None"),
            "Loads the ROM file `gamerom_file` (FileNotFoundError when there is none) and builds the machine and "
            "its plug-ins. `primeva_file` is the boot image (None: the bundled one; \"zemno_fast\": none, the "
            "cartridge starts at once), `profiling` counts the instructions run, `disable_renderer` skips drawing "
            "and `sound` plays through SDL2. Further keywords are the options, added to the module's `defaults`: "
            "window_type (\"SDL2\", \"OpenGL\", \"headless\" or \"dummy\"), scale, color_palette (four 24-bit RGB "
            "shades, lightest first), and the plug-ins' switches game_wrapper, rewind, record_input, autopause and "
            "no_input.");

    // ---- the table and the tick's steps (each runs this class's own body) -------
    cls.def("tick", [](Zemno &z) { return zb::run_whole([&] { return z.Zemno::tick(); }); },
            "Runs one frame: hands the queued input to the plug-ins and the machine, emulates the frame unless "
            "paused, then runs the plug-ins' per-frame work (drawing, pacing, recording). Returns True once a quit "
            "was requested. An error is reported through the unraisable hook and the tick answers False.");
    cls.def(
        "stop",
        [](Zemno &z, nb::handle save) {
            zb::run_whole([&] {
                // The plug-ins stop before `save` is even examined, so a value whose truth test
                // raises still leaves the windows closed; only the machine's stop is skipped.
                z.stop_plugins();
                try {
                    const bool value = zb::to_bool(save);
                    if (z.vostra) z.vostra->stop(value);
                } catch (...) {
                    // `save` has no truth value: the machine is not stopped.
                    zemno::host::report_current_exception(ze::CONTEXT_STOP);
                }
            });
        },
        "save"_a.none() = true,
        "Stops the plug-ins (windows close, the input recording is written) and the machine; with `save` true, "
        "by its truth, the cartridge writes its battery RAM and clock files beside the ROM. Errors are reported "
        "through the unraisable hook, not raised.");
    // As a finaliser it cannot raise: a kept interrupt rises in the script's next bytecode.
    cls.def("__del__", [](Zemno &z) {
        zb::WholeOperation operation;
        // A virtual call, unlike the entries around it, so a subclass's own stop() runs. With
        // `false`, dropping a front without stopping it does not write the battery RAM.
        z.stop(false);
    });
    // The events are converted into a local list, so what the engine's body adds or removes does
    // not show in the script's list. None stands for an empty queue.
    cls.def("_handle_events", [](Zemno &z, nb::handle events) {
        EventList list;
        if (!events.is_none()) zb::events_from_list(events, list);
        z.Zemno::_handle_events(list);
    }, "events"_a.none());
    // The qualified name skips virtual dispatch. With a plain `z._post_tick()`, a subclass calling
    // super()._post_tick() would land in its own override again and recurse without end.
    cls.def("_post_tick", [](Zemno &z) { zb::run_whole([&] { z.Zemno::_post_tick(); }); });
    cls.def("_update_window_title",
            [](Zemno &z) { zb::run_whole([&] { z.Zemno::_update_window_title(); }); });
    cls.def("_pause", [](Zemno &z) { z.Zemno::_pause(); });
    cls.def("_unpause", [](Zemno &z) { z.Zemno::_unpause(); });
    cls.def(
        "set_emulation_speed",
        [](Zemno &z, nb::handle target_speed) { z.Zemno::set_emulation_speed(zb::to_int<int32_t>(target_speed)); },
        "target_speed"_a.none(),
        "Sets the target speed as a multiple of real time (a 32-bit integer); 0 or less runs unpaced. Above 5 a "
        "warning says pacing may be inexact. Pausing sets the speed to 1 and unpausing restores the one saved at "
        "the pause, so a speed set while paused lasts until then.");

    // ---- memory -----------------------------------------------------------------
    cls.def("get_memory_value",
            [](Zemno &z, nb::handle addr) { return z.checked_vostra().getitem(zb::to_u16(addr)); },
            nb::sig("def get_memory_value(self, addr: int, /) -> int"),
            "The byte (0 to 255) the CPU would read at `addr` (0 to 0xFFFF) now, through the banks selected.");
    cls.def(
        "set_memory_value",
        [](Zemno &z, nb::handle addr, nb::handle value) {
            // Both arguments are converted before the machine is touched, so a bad value writes
            // nothing, and when both are bad the address is the one reported.
            uint16_t a = zb::to_u16(addr);
            uint8_t v = zb::to_u8(value);
            z.checked_vostra().setitem(a, v);
        },
        "addr"_a.none(), "value"_a.none(),
        "Writes the byte `value` (0 to 255) at `addr` (0 to 0xFFFF) as a CPU write does: below 0x8000 that is a "
        "command to the cartridge's bank controller and changes no ROM byte.");
    cls.def(
        "override_memory_value",
        [](Zemno &z, nb::handle rom_bank, nb::handle addr, nb::handle value) {
            // `addr` counts from the start of the bank, not in CPU addresses: byte 0x0100 of bank
            // 2 lies at 2 * 0x4000 + 0x0100 = 0x8100 in the ROM. The conversion admits offsets up
            // to 0xFFFF and leaves the bank limit to overrideitem.
            int32_t bank = zb::to_int<int32_t>(rom_bank);
            uint16_t a = zb::to_u16(addr);
            uint8_t v = zb::to_u8(value);
            z.checked_vostra().cartridge->overrideitem(bank, a, v);
        },
        "rom_bank"_a.none(), "addr"_a.none(), "value"_a.none(),
        "Patches byte `addr` (0 to 0x3FFF) of ROM bank `rom_bank` in this front's copy of the ROM to `value`; a "
        "larger offset logs an error and changes nothing. Save states neither keep nor undo a patch.");

    // ---- state streams --------------------------------------------------------------
    cls.def(
        "save_state",
        [](Zemno &z, nb::handle file_like_object) {
            // Checked before the wrapper is made, so a path passed by mistake gets this message
            // and not an obscure error about a missing method.
            if (PyUnicode_Check(file_like_object.ptr())) zb::raise(PyExc_Exception, MSG_STRING_NOT_ALLOWED);
            // The wrapper lasts for this call only; opening and closing the file object stays with
            // the script.
            zb::IntIOWrapper stream(nb::borrow(file_like_object));
            z.checked_vostra().save_state(stream);
        },
        nb::sig("def save_state(self, file_like_object: object, /) -> None"),
        "Writes the machine's state at the current position of `file_like_object`, a binary file-like object (a "
        "path string raises Exception). A failed write is reported through the unraisable hook, not raised.");
    cls.def(
        "load_state",
        [](Zemno &z, nb::handle file_like_object) {
            if (PyUnicode_Check(file_like_object.ptr())) zb::raise(PyExc_Exception, MSG_STRING_NOT_ALLOWED);
            zb::IntIOWrapper stream(nb::borrow(file_like_object));
            z.checked_vostra().load_state(stream);
        },
        nb::sig("def load_state(self, file_like_object: object, /) -> None"),
        "Reads a machine state from the current position of `file_like_object` (seek an in-memory stream back "
        "first; a path string raises Exception). A state the machine refuses is reported through the unraisable "
        "hook, not raised.");

    // ---- input ------------------------------------------------------------------------
    cls.def(
        "send_input",
        [](Zemno &z, nb::handle event) { z.events.push_back(zemno::utils::WindowEvent(zb::to_int<int32_t>(event))); },
        nb::sig("def send_input(self, event: int, /) -> None"),
        "Queues the event code `event` (a WindowEvent code) for the next tick(), which hands it to the plug-ins, "
        "the front and the joypad. A press and its release queued before the same tick never reach the game.");
    cls.def(
        "get_input",
        [](Zemno &z, nb::handle ignore) {
            // Membership uses `==`, and events equal their bare codes, so `ignore` may mix ints
            // and events. An empty tuple returns every event, the internal ones included.
            nb::list out;
            for (const auto &e : z.old_events) {
                nb::object obj = zb::event_object(e);
                int contained = PySequence_Contains(ignore.ptr(), obj.ptr());
                // A negative answer means the test itself raised, for example because `ignore` is
                // None or another object that is no container.
                if (contained < 0) throw nb::python_error();
                if (!contained) out.append(obj);
            }
            return out;
        },
        "ignore"_a.none() = nb::borrow(default_ignore),
        "A new list of the previous frame's input events, leaving out each that is `in ignore` (by default PASS "
        "and the internal events).");

    // ---- doors ------------------------------------------------------------------------
    cls.def("cartridge_title", [](Zemno &z) { return z.checked_vostra().cartridge->gamename; },
            "The title in the ROM header (bytes 0x134 to 0x141), trailing NUL characters removed.");
    cls.def("botsupport_manager", [](nb::handle self) {
        // Each call builds a new object, so a script that compares or keeps the manager should
        // hold on to the first one.
        return module.attr("botsupport").attr("BotSupportManager")(self, zb::py(front(self).vostra_object));
    }, "A new BotSupportManager: the door to the screen, sprite, tile and tile-map views.");
    cls.def("game_wrapper", [](Zemno &z) -> nb::object {
        if (!z.plugin_manager) return nb::none();
        // gamewrapper() answers with an index into the manager's plug-ins, and a negative one
        // means that none is enabled.
        int s = z.plugin_manager->gamewrapper();
        return s < 0 ? nb::none() : zb::py_object(z.plugin_manager->object(s));
    }, "The enabled game wrapper, or None: without the option game_wrapper, or for a cartridge without one.");
    cls.def(
        "palestro",
        [](nb::handle self, nb::handle observation_type, nb::handle action_type, nb::handle simultaneous_actions,
           nb::kwargs kwargs) -> nb::object {
            // Without a gym package the method logs and returns None where others would raise, so
            // callers have to test the result before using it.
            if (zb::to_bool(module.attr("gym_enabled")))
                return module.attr("ZemnoGymEnv")(self, observation_type, action_type, simultaneous_actions,
                                                  **kwargs);
            module.attr("logger").attr("error")(MSG_MISSING_GYM);
            return nb::none();
        },
        "observation_type"_a.none() = "tiles", "action_type"_a.none() = "press",
        "simultaneous_actions"_a.none() = false, "kwargs"_a,
        "A zemno.palestro.ZemnoGymEnv over this front and its game wrapper, which hands the further keywords to "
        "the wrapper's start_game; None, with an error line, when neither Gymnasium nor gym is installed.");
    // Goes through the script object, so a replacement machine's own getserial() answers.
    cls.def("_serial", [](nb::handle self) { return zb::py(front(self).vostra_object).attr("getserial")(); });
    cls.def("_cpu_hitrate", [](Zemno &z) {
        nb::list out;
        for (int32_t count : z.checked_vostra().cpu.hitrate) out.append(count);
        return out;
    });
    // The flag is stored inverted: `_rendering(True)` sets disable_renderer to false.
    cls.def(
        "_rendering", [](Zemno &z, nb::handle value) { z.checked_vostra().disable_renderer = !zb::to_bool(value); });

    // ---- properties -------------------------------------------------------------------
    nb::object property = nb::module_::import_("builtins").attr("property");
    // Built with Python's own property to have a deleter as well: `del front.plugin_manager` acts
    // like assigning None. The setter needs `.none()`, as nanobind otherwise refuses None before
    // the body runs.
    cls.attr("plugin_manager") = property(
        nb::cpp_function([](Zemno &z) { return zb::py_object(z.plugin_manager_object); }, nb::is_method()),
        nb::cpp_function([](Zemno &z, nb::handle v) { set_plugin_manager(z, v); }, nb::is_method(), "value"_a.none()),
        nb::cpp_function([](Zemno &z) { set_plugin_manager(z, nb::none()); }, nb::is_method()),
        "The front's PluginManager; takes a PluginManager or None.");
    zb::def_uint_member(cls, "frame_count", &Zemno::frame_count,
                        "Frames ticked since construction, paused ones included; writable.");
    // The ROM path keeps the file name's bytes; the title is text.
    for (auto field : {&Zemno::gamerom_file, &Zemno::window_title}) {
        // One loop binds two optional strings, and this flag picks the conversion. It is captured
        // by value, since the accessors outlive the loop.
        const bool path = field == &Zemno::gamerom_file;
        cls.attr(path ? "gamerom_file" : "window_title") = property(
            nb::cpp_function(
                [field, path](Zemno &z) -> nb::object {
                    const auto &v = z.*field;
                    if (!v) return nb::none();
                    return path ? zb::fs_str(*v) : nb::str(v->data(), v->size());
                },
                nb::is_method()),
            nb::cpp_function(
                [field, path](Zemno &z, nb::handle v) {
                    std::string s;
                    // A false answer stands for None and clears the field. The text is first put
                    // in `s`, so a conversion that throws leaves the old value in place.
                    if (path ? zb::to_path_or_none(v, s) : zb::to_str_or_none(v, s))
                        z.*field = std::move(s);
                    else
                        z.*field = std::nullopt;
                },
                nb::is_method(), "value"_a.none()),
            nb::cpp_function([field](Zemno &z) { z.*field = std::nullopt; }, nb::is_method()),
            path ? "The ROM path, a str or None; the side files (.state, .replay) are named after it when they "
                   "are needed."
                 : "The title the windows show, a str or None. The front rebuilds it every 60th frame and at pause "
                   "and unpause; a title written here shows from the end of the next frame until then.");
    }
    // Read-only because pausing also changes the speed: setting the flag alone would leave the two
    // out of step.
    cls.def_prop_ro("paused", [](Zemno &z) { return z.paused; },
                    "True while emulation is paused: ticks go on, the machine's frames do not.");

    // Only a script's subclass is finalised: a Zemno itself ends without a stop.
    reinterpret_cast<PyTypeObject *>(cls.ptr())->tp_finalize = nullptr;
}

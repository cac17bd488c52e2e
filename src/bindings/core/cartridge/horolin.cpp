// zemno.core.cartridge.horolin: the cartridge real-time clock.
#include "common.hpp"

#include "core/cartridge/horolin.hpp"

namespace nb = nanobind;
using namespace nb::literals;
using zemno::core::cartridge::Horolin;

NB_MODULE(horolin, m) {
    // The body runs when Python imports the module, so what is registered here exists before a
    // script can build a clock.
    zemno::bind::init_module(m);
    m.doc() = "The cartridge's real-time clock.";
    nb::module_::import_("zemno.utils");
    nb::class_<Horolin>(m, "Horolin",
                        "The cartridge real-time clock, kept in the ROM path plus \".horolin\".")
        .def(
            "__init__",
            [](Horolin *self, nb::handle filename) {
                // As the host would: the path plus the suffix must be text.
                nb::object path = nb::steal(PyNumber_Add(filename.ptr(), nb::str(".horolin").ptr()));
                // PyNumber_Add returns null with the Python error already set when the operands do
                // not add, as with None; python_error picks that error up and passes it on
                // unchanged.
                if (!path.is_valid())
                    throw nb::python_error();
                // An object with its own __add__ may accept a str, so a sum that worked does not
                // prove that `filename` is text; both are checked.
                if (!PyUnicode_Check(filename.ptr()) || !PyUnicode_Check(path.ptr()))
                    zemno::bind::raise(PyExc_TypeError,
                                       "Expected str, got " + zemno::bind::obj_type_name(filename));
                // nanobind hands __init__ raw storage, hence placement new. Horolin gets the bare
                // `filename`: `path` served only for the check.
                new (self) Horolin(zemno::bind::fs_path(filename));
            },
            "filename"_a.none(),
            "A clock read from the file `filename` + \".horolin\" when that holds a saved clock; without one it "
            "starts from zero now.")
        .def("__repr__", [](const Horolin &h) { return zemno::bind::text_str(h.repr()); });
}

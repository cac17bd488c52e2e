// zemno.core.cartridge.cartridge: the cartridge loader.
#include "common.hpp"

#include <nanobind/stl/unique_ptr.h>

#include "core/cartridge/cartridge.hpp"

namespace nb = nanobind;
using namespace nb::literals;
using namespace zemno::core::cartridge;

NB_MODULE(cartridge, m) {
    zemno::bind::init_module(m);
    nb::module_::import_("zemno.utils");
    for (const char *sibling : {"stavrin", "horolin", "tessel1", "tessel2", "tessel3", "tessel5"})
        nb::module_::import_((std::string("zemno.core.cartridge.") + sibling).c_str());
    m.def(
        "load_cartridge",
        [](nb::handle filename) -> std::unique_ptr<BaseMBC> {
            // None passes the type test and then fails where the file is opened, as the host's open() does.
            if (filename.is_none())
                zemno::bind::raise(PyExc_TypeError,
                                   "expected str, bytes or os.PathLike object, not NoneType");
            if (!PyUnicode_CheckExact(filename.ptr()))
                zemno::bind::raise(PyExc_TypeError,
                                   "Argument 'filename' has incorrect type (expected str, got " +
                                       zemno::bind::obj_type_name(filename) + ")");
            return load_cartridge(nb::cast<std::string>(filename));
        },
        "filename"_a.none(), "Reads a ROM file and returns its bank controller.");
}

// zemno.core.primeva: the boot image.
#include "common.hpp"

#include <nanobind/stl/optional.h>

#include "core/primeva.hpp"

namespace nb = nanobind;
using namespace nb::literals;
using zemno::core::Primeva;

namespace zemno::bind {

// None, a str, or anything os.fspath() accepts.
std::optional<std::string> primeva_file_arg(nb::handle value) {
    if (value.is_none()) return std::nullopt;
    if (nb::isinstance<nb::str>(value)) return nb::cast<std::string>(value);
    nb::object path = nb::module_::import_("os").attr("fspath")(value);
    if (nb::isinstance<nb::bytes>(path)) return std::string(nb::cast<nb::bytes>(path).c_str());
    return nb::cast<std::string>(path);
}

} // namespace zemno::bind

NB_MODULE(primeva, m) {
    zemno::bind::init_module(m);
    nb::class_<Primeva>(m, "Primeva", "The 256-byte boot image.")
        .def(
            "__init__",
            [](Primeva *self, nb::handle primeva_file) {
                new (self) Primeva(zemno::bind::primeva_file_arg(primeva_file));
            },
            "primeva_file"_a.none());
}

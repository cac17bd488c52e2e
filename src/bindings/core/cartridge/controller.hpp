#pragma once
// Shared by the controller modules: every controller class is built from the
// seven BaseMBC arguments, converted once by stavrin's _ControllerArguments.
#include <string>

#include "common.hpp"
#include "core/cartridge/stavrin.hpp"

namespace zemno::bind {

inline constexpr size_t CONTROLLER_ARGUMENTS = 7;

inline constexpr const char *CONTROLLER_INIT_DOC =
    "A cartridge over `rombanks`, a C-contiguous uint8 array of shape (banks, 16384), with `external_ram_count` "
    "RAM banks of 8 KiB (1 to 16). `carttype` is the header's cartridge-type byte; `sram` says whether the "
    "cartridge has RAM, `battery` whether that RAM is kept in the file `filename` + \".ram\" (read here when it "
    "exists, written by stop()), and `horolin_enabled` whether it has a real-time clock kept in `filename` + "
    "\".horolin\".";

// Binds class T with the constructor
// T(filename, rombanks, external_ram_count, carttype, sram, battery, horolin_enabled).
template <class T, class... Base>
nb::class_<T, Base...> bind_controller(nb::module_ &m, const char *name, const char *doc) {
    using core::cartridge::ControllerArguments;
    nb::class_<T, Base...> cls(m, name, doc);
    cls.def("__init__", [name](T *self, nb::args args, nb::kwargs kwargs) {
        // Counted first, so the message names this class rather than the converter.
        const size_t given = args.size() + kwargs.size();
        if (given != CONTROLLER_ARGUMENTS)
            raise(PyExc_TypeError, std::string(name) + "() takes exactly 7 arguments (" +
                                       std::to_string(given) + " given)");
        nb::object converted = nb::type<ControllerArguments>()(*args, **kwargs);
        new (self) T(nb::cast<const ControllerArguments &>(converted));
    }, nb::sig("def __init__(self, filename: str, rombanks: object, external_ram_count: int, carttype: int, "
               "sram: bool, battery: bool, horolin_enabled: bool) -> None"),
            CONTROLLER_INIT_DOC);
    return cls;
}

} // namespace zemno::bind

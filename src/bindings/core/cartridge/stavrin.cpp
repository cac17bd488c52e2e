// zemno.core.cartridge.stavrin: the bank-controller base BaseMBC and ROMOnly.
#include "common.hpp"
#include "controller.hpp"

#include <nanobind/ndarray.h>

#include "core/cartridge/stavrin.hpp"

namespace nb = nanobind;
using namespace nb::literals;
using namespace zemno::core::cartridge;
namespace zb = zemno::bind;

namespace {

using RomArray = nb::ndarray<uint8_t, nb::ndim<2>, nb::c_contig, nb::device::cpu>;

// A view over the caller's array (no copy), which it keeps alive.
RomBanks rombanks_from(const RomArray &array) {
    // RomArray already fixes two dimensions of contiguous bytes, so only the sizes are left to
    // check: (2, 16384) passes, while (0, 16384) and (2, 8192) raise ValueError.
    if (array.shape(0) < 1 || array.shape(1) != stavrin::ROM_BANK_SIZE)
        zb::raise(PyExc_ValueError, "rombanks must have shape (banks, 16384), got (" +
                                        std::to_string(array.shape(0)) + ", " +
                                        std::to_string(array.shape(1)) + ")");
    // Copies the ndarray handle, not the bank data. The heap copy holds a reference on the array's
    // storage, so the data pointer stays valid as long as this handle exists.
    auto *held = new RomArray(array);
    // The last owner may go away on a thread that does not hold the GIL, and deleting the handle
    // can drop a Python reference, so the deleter takes the GIL first.
    std::shared_ptr<void> owner(held, [](void *p) {
        nb::gil_scoped_acquire gil;
        delete static_cast<RomArray *>(p);
    });
    // `held` may still be read here, because the shared_ptr that owns it moves into the result.
    // The raw pointer is valid only while some copy of that owner lives, so the two must travel
    // together.
    return RomBanks{held->data(), array.shape(0), std::move(owner)};
}

} // namespace

NB_MODULE(stavrin, m) {
    zb::init_module(m);
    m.doc() = "The bank-controller base BaseMBC, which every cartridge class derives from, and ROMOnly, the "
              "cartridge without a bank controller.";
    nb::module_::import_("zemno.utils");
    nb::module_::import_("zemno.core.cartridge.horolin");

    // Converts the seven constructor arguments once for every controller class.
    nb::class_<ControllerArguments>(m, "_ControllerArguments")
        .def(
            "__init__",
            [](ControllerArguments *self, nb::handle filename, const RomArray &rombanks,
               nb::handle external_ram_count, nb::handle carttype, nb::handle sram, nb::handle battery,
               nb::handle horolin_enabled) {
                // As the host would: the path plus the suffix must be text.
                nb::object path =
                    nb::steal(PyNumber_Add(filename.ptr(), nb::str(stavrin::BATTERY_SUFFIX).ptr()));
                // A failed addition, such as None plus a str, leaves a null result and a pending
                // Python error, which is rethrown as it is.
                if (!path.is_valid())
                    throw nb::python_error();
                // `path` is used for this check alone; the arguments below keep the filename
                // without the suffix.
                if (!PyUnicode_Check(filename.ptr()) || !PyUnicode_Check(path.ptr()))
                    zb::raise(PyExc_TypeError, "Expected str, got " + zb::obj_type_name(filename));
                // Braced initialisers are evaluated from left to right, so the first bad argument
                // in parameter order is the one reported: a wrong `rombanks` shape raises before a
                // bad `carttype` is looked at. If a later conversion throws, the members already
                // built are destroyed, which also releases the array's owner.
                new (self) ControllerArguments{zb::fs_path(filename),
                                               rombanks_from(rombanks),
                                               zb::to_int<int32_t>(external_ram_count),
                                               zb::to_u8(carttype),
                                               zb::to_bool(sram),
                                               zb::to_bool(battery),
                                               zb::to_bool(horolin_enabled)};
            },
            "filename"_a.none(), "rombanks"_a.noconvert(), "external_ram_count"_a.none(), "carttype"_a.none(),
            "sram"_a.none(), "battery"_a.none(), "horolin_enabled"_a.none());

    // BaseMBC has to be registered before ROMOnly below, which names it as its base; nanobind
    // looks a base type up when the derived class is created.
    zb::bind_controller<BaseMBC>(m, "BaseMBC",
                                 "The cartridge: ROM and RAM banks, bank registers, battery file and clock.")
        .def("stop", &BaseMBC::stop, "Writes the battery file and the clock file.")
        .def("__repr__", [](const BaseMBC &c) { return zb::text_str(c.repr()); });
    zb::bind_controller<ROMOnly, BaseMBC>(m, "ROMOnly", "Cartridge without a bank controller.");
}

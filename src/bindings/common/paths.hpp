#pragma once
// Path arguments shared by the loader, the Primeva and the Motherboard constructors.
#include "common.hpp"

#include "core/primeva.hpp"

#include <optional>
#include <string>

namespace zemno::bind {

inline constexpr const char *MSG_PATH_NONE = "expected str, bytes or os.PathLike object, not NoneType";
inline constexpr const char *MSG_ROM_PATH_TYPE = "Argument 'filename' has incorrect type (expected str, got ";

// The cartridge loader's argument: exactly a str (no subclass, bytes or path
// object). None passes the type test and then fails where the file is
// opened, as the host's open() does.
inline std::string rom_path_arg(nb::handle filename) {
    if (filename.is_none())
        raise(PyExc_TypeError, MSG_PATH_NONE);
    if (!PyUnicode_CheckExact(filename.ptr()))
        raise(PyExc_TypeError, MSG_ROM_PATH_TYPE + obj_type_name(filename) + ")");
    return fs_path(filename);
}

// A str, or anything os.fspath() accepts, as the file name's bytes.
inline std::string path_arg(nb::handle value) {
    if (nb::isinstance<nb::str>(value))
        return fs_path(value);
    return fs_path(nb::module_::import_("os").attr("fspath")(value));
}

// Replaces the file `path` (as path_arg takes it) with the bytes of `data`, a
// bytes-like object, through the engine's one safe writer.
void replace_file(nb::handle path, nb::handle data);

// None, or a path as above. Only the str "zemno_fast" selects the built-in stub:
// a path object or bytes of that name open the file of that name.
inline std::optional<std::string> primeva_file_arg(nb::handle value) {
    if (value.is_none())
        return std::nullopt;
    std::string path = path_arg(value);
    if (!nb::isinstance<nb::str>(value) && path == zemno::core::primeva::FAST)
        path = "./" + path;
    return path;
}

} // namespace zemno::bind

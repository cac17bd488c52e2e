#pragma once
// Path arguments shared by the Primeva and Motherboard constructors.
#include "common.hpp"

#include "core/primeva.hpp"

#include <optional>
#include <string>

namespace zemno::bind {

// A str, or anything os.fspath() accepts.
inline std::string path_arg(nb::handle value) {
    if (nb::isinstance<nb::str>(value))
        return nb::cast<std::string>(value);
    nb::object path = nb::module_::import_("os").attr("fspath")(value);
    if (nb::isinstance<nb::bytes>(path))
        return std::string(nb::cast<nb::bytes>(path).c_str());
    return nb::cast<std::string>(path);
}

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

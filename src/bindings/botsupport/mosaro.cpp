// zemno.botsupport.mosaro: Mosaro, the view of one tile map, with its
// indexing, search and text form. Lookups run in C++ unless a script subclass
// replaces one of the operations they go through.
#include "botsupport.hpp"

#include <nanobind/ndarray.h>

#include <optional>
#include <vector>

#include "botsupport/mosaro.hpp"

namespace nb = nanobind;
using namespace nb::literals;
namespace zb = zemno::bind;
namespace mo = zemno::botsupport::mosaro;
namespace c = zemno::botsupport::constants;
using zemno::botsupport::Mosaro;
using zemno::botsupport::Positions;
using zemno::botsupport::Tile;

namespace {

// Gives Python the indexing, search and text form of one 32x32 tile map. An index passes from
// getitem through index_key, which unpacks and normalises it, to identifiers_at when identifiers
// can be read in C++, or else to read_key, which asks a lookup for each position. Lookup and
// own_lookups choose the path by checking whether a subclass replaced an operation, so a new
// shortcut must check too. Search and text form read the whole map by the same choice.
// module_handle must be set at initialisation, before any lookup reads names through it.
nb::handle module_handle; // this module, for its `np` and `Tile` at call time

constexpr const char *MODULE_DOC = "The Game Boy has two tile maps, called background and window.";

constexpr const char *MOSARO_DOC =
    "The Game Boy has two tile maps, called background and window. Views come from the bot-support "
    "manager's mosaro_background() and mosaro_window().\n\n"
    "Square brackets give the tile identifier at a coordinate, column first: m[10, 10]; slices give rows, "
    "columns and rectangles: m[0:10, 10]; and a full slice in both places gives the whole map: m[:, :].";

// Unpacking a key into (x, y).
constexpr const char *MSG_TOO_FEW_VALUES = "need more than %zd value%.1s to unpack";
constexpr const char *MSG_TOO_MANY_VALUES = "too many values to unpack (expected 2)";

// ---- positions ---------------------------------------------------------------

// An integer position as int64 (beyond that range it is out of the map either
// way); nothing for other values, which go through the host's number rules.
std::optional<int64_t> int_position(nb::handle v) {
    // A bool passes this check as a subclass of int, so True counts as position 1. A numpy integer
    // does not pass and takes the slower host arithmetic.
    if (!PyLong_Check(v.ptr())) return std::nullopt;
    int overflow = 0;
    const long long x = PyLong_AsLongLongAndOverflow(v.ptr(), &overflow);
    // An overflow raises no Python error here; the value is clamped instead, so 2**70 becomes
    // INT64_MAX and is still outside the map.
    if (overflow) return overflow > 0 ? INT64_MAX : INT64_MIN;
    return x;
}

// 0 <= v < 32 as the host compares, else IndexError `message`.
void check_position(nb::handle v, std::string_view message) {
    if (!zb::in_range(v, 0, mo::SIZE)) zb::raise(PyExc_IndexError, std::string(message));
}

// The positions slice `s` selects from 0, 1, ..., s.stop - 1.
Positions slice_positions(nb::handle s) {
    // The stop must be an integer: None has no __index__, so a half-open slice such as 3: raises
    // TypeError. Only the full slice is replaced beforehand, in index_key.
    nb::object stop = nb::steal(PyNumber_Index(nb::getattr(s, "stop").ptr()));
    if (!stop.is_valid()) throw nb::python_error();
    // With a null exception argument a huge stop is clipped rather than refused. A negative stop
    // gives length 0 and therefore no positions, instead of counting from the end.
    const Py_ssize_t length = std::max<Py_ssize_t>(PyNumber_AsSsize_t(stop.ptr(), nullptr), 0);
    Py_ssize_t start, end, step;
    if (PySlice_Unpack(s.ptr(), &start, &end, &step) < 0) throw nb::python_error();
    // For 2:10:3 the length is 10 and the count 3, giving positions 2, 5 and 8. The length is the
    // slice's own stop and not the map size, so 30:34 selects 30 to 33 and the bounds are left to
    // the lookup.
    const Py_ssize_t count = PySlice_AdjustIndices(length, &start, &end, step);
    return {start, step, count};
}

bool is_full_slice(nb::handle v) {
    if (!PySlice_Check(v.ptr())) return false;
    auto *s = reinterpret_cast<PySliceObject *>(v.ptr());
    // All three fields must be None itself; ::1 covers the same range but is not treated as full.
    return s->start == Py_None && s->stop == Py_None && s->step == Py_None;
}

// ---- lookups ------------------------------------------------------------------

// The operations of one view as its object answers them: a script's version
// where its subclass replaces one, else the view's own in C++.
struct Lookup {
    zb::Self<Mosaro> self;
    // The result is an invalid object when the class's own version stands, so callers test it
    // before calling it.
    nb::object script(const char *name) const { return zb::script_override(self.h, nb::type<Mosaro>(), name); }
    bool overrides(const char *name) const { return script(name).is_valid(); }
    const Mosaro &view() const { return *self.p; }
};

nb::object tile_address(const Lookup &l, nb::handle column, nb::handle row) {
    const auto c = int_position(column), r = int_position(row);
    // Two plain integers go to the C++ view. Other number types are checked and added below by the
    // host's own rules.
    if (c && r) return nb::int_(l.view()._tile_address(*c, *r));
    // The column is checked first, so its message is the one raised when both positions are out of
    // bounds.
    check_position(column, mo::MSG_COLUMN_OUT_OF_BOUNDS);
    check_position(row, mo::MSG_ROW_OUT_OF_BOUNDS);
    // With a map offset of 0x9800, column 10 and row 10 give 0x9800 + 32 * 10 + 10 = 0x994A.
    return nb::int_(l.view().map_offset) + nb::int_(mo::SIZE) * nb::borrow(row) + nb::borrow(column);
}

int32_t tile_identifier(const Lookup &l, nb::handle column, nb::handle row) {
    // A script's _tile_address comes before the integer shortcut, which would otherwise bypass it.
    // It receives column and row as the caller gave them, without a check here.
    if (nb::object address = l.script("_tile_address"))
        return l.view().identifier_at(zb::to_int_trunc<uint16_t>(address(column, row)));
    const auto c = int_position(column), r = int_position(row);
    if (c && r) return l.view().tile_identifier(*c, *r);
    return l.view().identifier_at(zb::to_int_trunc<uint16_t>(tile_address(l, column, row)));
}

nb::object tile(const Lookup &l, nb::handle column, nb::handle row) {
    // A replaced tile_identifier decides which tile is built; without one, the function above
    // still honours a replaced _tile_address.
    nb::object script_identifier = l.script("tile_identifier");
    nb::object identifier = script_identifier ? script_identifier(column, row) : nb::int_(tile_identifier(l, column, row));
    // Tile is read from the module at each call, so a class that a script puts there under that
    // name is used.
    return module_handle.attr("Tile")(zb::py(l.view().vostra_object), identifier);
}

// A lookup of (column, row), positional or by keyword, answering `result` (its annotation).
template <class F>
void def_lookup(nb::class_<Mosaro> &cls, const char *name, F *lookup, const char *result, const char *doc) {
    const std::string signature = std::string("def ") + name + "(self, column: int, row: int) -> " + result;
    // The lambda keeps name as a bare pointer, so it has to outlive the binding; the calls below
    // pass string literals. Column and row reach the lookup unconverted, leaving the choice of
    // arithmetic to it.
    cls.def(
        name,
        [name, lookup](zb::Self<Mosaro> self, nb::args args, nb::kwargs kwargs) {
            const auto [column, row] = zb::parse_args<2>(name, args, kwargs, {"column", "row"});
            return lookup(Lookup{self}, column, row);
        },
        nb::sig(signature.c_str()), doc);
}

// ---- the index operation ----------------------------------------------------------

void unpack_key(nb::handle key, nb::object &x, nb::object &y) {
    std::vector<nb::object> values;
    if (PyTuple_Check(key.ptr()) || PyList_Check(key.ptr())) {
        const Py_ssize_t n = PySequence_Fast_GET_SIZE(key.ptr());
        for (Py_ssize_t i = 0; i < n && i < 3; ++i)
            values.push_back(nb::borrow(PySequence_Fast_GET_ITEM(key.ptr(), i)));
    } else {
        nb::object it = nb::steal(PyObject_GetIter(key.ptr()));
        if (!it.is_valid()) throw nb::python_error();
        // Three values are enough to tell that there are too many, so even an endless iterator
        // stops here.
        while (values.size() < 3) {
            PyObject *next = PyIter_Next(it.ptr());
            if (!next) break;
            values.push_back(nb::steal(next));
        }
        // PyIter_Next returns null both at the end and on an error; only this check tells them
        // apart.
        if (PyErr_Occurred()) throw nb::python_error();
    }
    if (values.size() < 2) {
        // The last argument fills %.1s: one value gives "need more than 1 value to unpack", none
        // gives "need more than 0 values to unpack".
        PyErr_Format(PyExc_ValueError, MSG_TOO_FEW_VALUES, Py_ssize_t(values.size()), values.size() == 1 ? "" : "s");
        throw nb::python_error();
    }
    if (values.size() > 2) zb::raise(PyExc_ValueError, MSG_TOO_MANY_VALUES);
    x = values[0];
    y = values[1];
}

// Reads the element at each position in order; the first failing one ends the read.
template <class Element> nb::object read_key(nb::handle x, nb::handle y, Element &&element) {
    const bool x_slice = PySlice_Check(x.ptr()), y_slice = PySlice_Check(y.ptr());
    if (!x_slice && !y_slice) return element(x, y);
    nb::list out;
    if (x_slice && y_slice) {
        const Positions rows = slice_positions(y);
        // With no rows the column slice is never examined, so an invalid one raises nothing.
        // identifiers_at keeps the same order, so both paths answer alike.
        if (rows.count == 0) return out;
        const Positions columns = slice_positions(x);
        // Rows form the outer list although the key names the column first: m[0:3, 0:2] gives two
        // lists of three elements.
        for (int64_t r = 0; r < rows.count; ++r) {
            nb::list line;
            nb::int_ row(rows[r]);
            for (int64_t i = 0; i < columns.count; ++i) line.append(element(nb::int_(columns[i]), row));
            out.append(line);
        }
    } else if (x_slice) {
        const Positions columns = slice_positions(x);
        for (int64_t i = 0; i < columns.count; ++i) out.append(element(nb::int_(columns[i]), y));
    } else {
        const Positions rows = slice_positions(y);
        for (int64_t i = 0; i < rows.count; ++i) out.append(element(x, nb::int_(rows[i])));
    }
    return out;
}

bool is_int_or_slice(nb::handle v) { return PyLong_Check(v.ptr()) || PySlice_Check(v.ptr()); }

// The key (x, y) with full slices replaced and checked, as the index operation takes it.
std::pair<nb::object, nb::object> index_key(nb::handle key) {
    nb::object x, y;
    unpack_key(key, x, y);
    // release() gives up ownership, so this slice is made once and never freed. Its integer stop
    // is what slice_positions needs, which the None of a bare colon could not supply.
    static nb::handle everything = nb::slice(0, mo::SIZE, 1).release();
    if (is_full_slice(x)) x = nb::borrow(everything);
    if (is_full_slice(y)) y = nb::borrow(everything);
    // With assertions off, keys of other types pass through, and getitem has to sort them out
    // itself.
    if (zb::assertions_enabled() && (!is_int_or_slice(x) || !is_int_or_slice(y))) zb::assertion_error();
    return {x, y};
}

// True when the lookups behind the index operation are this class's own.
bool own_lookups(const Lookup &l) {
    if (l.overrides("_tile_address") || l.overrides("tile_identifier")) return false;
    // A replaced tile matters only while brackets give Tile views; in identifier mode it is never
    // called.
    return !l.view().use_tile_objects() || !l.overrides("tile");
}

// A new list of the integers p[0..n).
nb::object int_list(const int32_t *p, int64_t n) {
    nb::object list = nb::steal(PyList_New(Py_ssize_t(n)));
    if (!list.is_valid()) throw nb::python_error();
    for (int64_t i = 0; i < n; ++i) {
        PyObject *value = PyLong_FromLong(p[i]);
        if (!value) throw nb::python_error();
        // PyList_SET_ITEM takes over the reference to value, so it must not be released here as
        // well.
        PyList_SET_ITEM(list.ptr(), Py_ssize_t(i), value);
    }
    return list;
}

// The index operation in identifier mode, read in C++ (x and y are integers or slices).
nb::object identifiers_at(const Mosaro &m, nb::handle x, nb::handle y) {
    // Positions as int64: anything beyond is outside the map anyway.
    auto single = [](nb::handle v) { return Positions{*int_position(v), 1, 1}; };
    const bool x_slice = PySlice_Check(x.ptr()), y_slice = PySlice_Check(y.ptr());
    // getitem has already checked that x and y are integers or slices, so whatever is not a slice
    // has a value in the optional.
    if (!x_slice && !y_slice) return nb::int_(m.tile_identifier(*int_position(x), *int_position(y)));
    std::vector<int32_t> cells;
    if (x_slice && y_slice) {
        const Positions rows = slice_positions(y);
        if (rows.count == 0) return nb::list();
        const Positions columns = slice_positions(x);
        // The cells come back flat, one row after another: with 3 columns, row 2 starts at cell 6.
        m.tile_identifiers(columns, rows, cells);
        nb::object out = nb::steal(PyList_New(Py_ssize_t(rows.count)));
        if (!out.is_valid()) throw nb::python_error();
        for (int64_t r = 0; r < rows.count; ++r)
            PyList_SET_ITEM(out.ptr(), Py_ssize_t(r), int_list(cells.data() + r * columns.count, columns.count).release().ptr());
        return out;
    }
    // The fixed coordinate becomes a range of one position, so a single line of the map uses the
    // same bulk read as a rectangle.
    if (x_slice)
        m.tile_identifiers(slice_positions(x), single(y), cells);
    else
        m.tile_identifiers(single(x), slice_positions(y), cells);
    return int_list(cells.data(), int64_t(cells.size()));
}

nb::object getitem(zb::Self<Mosaro> self, nb::handle key) {
    const Lookup l{self};
    auto [x, y] = index_key(key);
    const Mosaro &m = l.view();
    // The type checks are repeated because index_key makes them only while assertions are on, and
    // the C++ path dereferences int_position without testing it.
    if (own_lookups(l) && is_int_or_slice(x) && is_int_or_slice(y)) {
        if (!m.use_tile_objects()) return identifiers_at(m, x, y);
        return read_key(x, y, [&](nb::handle c, nb::handle r) {
            return nb::cast(m.tile(*int_position(c), *int_position(r)));
        });
    }
    if (m.use_tile_objects()) {
        // Going through the object's attribute reaches a subclass's version, or the bound one if
        // there is none.
        nb::object element = self.h.attr("tile");
        return read_key(x, y, [&](nb::handle c, nb::handle r) { return element(c, r); });
    }
    return read_key(x, y, [&](nb::handle c, nb::handle r) { return self.h.attr("tile_identifier")(c, r); });
}

// ---- search and text form -----------------------------------------------------

nb::object whole_map_key() {
    // This is the key of m[:, :], so a script's __getitem__ sees the form a user would write.
    nb::slice full{nb::none(), nb::none(), nb::none()};
    return nb::make_tuple(full, full);
}

// The map as a (32, 32) uint32 array, row first.
nb::object map_array(const Mosaro::Map &map) {
    nb::object np = module_handle.attr("np");
    nb::object array = np.attr("zeros")(nb::make_tuple(mo::SIZE, mo::SIZE), "dtype"_a = np.attr("uint32"));
    // The cast demands contiguous uint32 cells in row order, which makes r * 32 + col the right
    // index: row 2, column 4 is cell 68.
    auto *cells = nb::cast<nb::ndarray<uint32_t, nb::shape<mo::SIZE, mo::SIZE>, nb::c_contig>>(array).data();
    for (int r = 0; r < mo::SIZE; ++r)
        for (int col = 0; col < mo::SIZE; ++col) cells[r * mo::SIZE + col] = uint32_t(map[r][col]);
    return array;
}

nb::object places_in(const nb::object &array, nb::handle identifier) {
    nb::object np = module_handle.attr("np");
    // numpy compares element by element, so the result is an array of truth values whose true
    // places argwhere lists as [row, column].
    nb::object equal = nb::steal(PyObject_RichCompare(array.ptr(), identifier.ptr(), Py_EQ));
    if (!equal.is_valid()) throw nb::python_error();
    return np.attr("argwhere")(equal).attr("tolist")();
}

nb::object search_for_identifiers(zb::Self<Mosaro> self, nb::handle identifiers) {
    const Lookup l{self};
    nb::list found;
    // A replaced __getitem__ is checked here and not in own_lookups, because getitem itself uses
    // that function and runs only when it was not bypassed.
    if (!own_lookups(l) || l.view().use_tile_objects() || l.overrides("__getitem__")) {
        nb::object np = module_handle.attr("np");
        // The map is read once through the index operation, and every identifier is then compared
        // with that one array.
        nb::object rows = self.h[whole_map_key()];
        nb::object array = np.attr("asarray")(rows, "dtype"_a = np.attr("uint32"));
        for (nb::handle i : identifiers) found.append(places_in(array, i));
        return found;
    }
    // One copy serves the whole search, so script code run while iterating over the identifiers
    // cannot change what later ones are compared with.
    const Mosaro::Map map = l.view().whole_map();
    nb::object array; // made only for an identifier that is not an integer
    for (nb::handle i : identifiers) {
        const auto wanted = int_position(i);
        if (!wanted) {
            // A value such as 43.0 is left to numpy's comparison; the array is built for the first
            // one and reused for the rest.
            if (!array.is_valid()) array = map_array(map);
            found.append(places_in(array, i));
            continue;
        }
        // The walk goes row by row, the same order in which argwhere lists its matches.
        nb::list places;
        for (int r = 0; r < mo::SIZE; ++r)
            for (int col = 0; col < mo::SIZE; ++col)
                if (map[r][col] == *wanted) places.append(nb::steal(Py_BuildValue("[ii]", r, col)));
        found.append(places);
    }
    return found;
}

std::string text_form(zb::Self<Mosaro> self) {
    const Lookup l{self};
    // The C++ listing is used only if no replaced operation would have been called; a script's
    // use_tile_objects counts too, since the path below switches modes through it.
    if (own_lookups(l) && !l.overrides("use_tile_objects") && !l.overrides("__getitem__"))
        return l.view().listing();
    // Read as identifiers; the setting is put back even when the text cannot be built.
    const bool saved = l.view().use_tile_objects();
    nb::object use_tile_objects = self.h.attr("use_tile_objects");
    use_tile_objects(false);
    std::string text;
    try {
        text = l.view().listing_head();
        nb::object rows = self.h[whole_map_key()];
        int r = 0;
        std::vector<std::string> cells;
        for (nb::handle row : rows) {
            cells.clear();
            for (nb::handle cell : row) cells.push_back(zb::str_text(cell));
            // r supplies the row number of each line and advances once per row the index operation
            // returned.
            text += Mosaro::listing_line(r++, cells);
        }
    } catch (...) {
        // The mode is shared state of the view, so it is restored before the error travels on.
        self.h.attr("use_tile_objects")(saved);
        throw;
    }
    // This stands outside the try block, so a failure to restore is not answered by a second
    // attempt in the handler.
    self.h.attr("use_tile_objects")(saved);
    return text;
}

} // namespace

NB_MODULE(mosaro, m) {
    zb::init_module(m);
    m.doc() = MODULE_DOC;
    nb::module_::import_("zemno.core.vostra");
    module_handle = m;

    zb::import_names(m, "zemno.core.lcd", {"LCDCRegister"});
    zb::import_names(m, "zemno.botsupport.constants",
                     {"HIGH_MOSARO", "LOW_MOSARO", "LCDC_OFFSET", "LOW_TILEDATA_NTILES"});
    zb::import_names(m, "zemno.botsupport.tile", {"Tile"});
    // Search and the tile lookup read np and Tile back from this module while running, so both
    // attributes must stay even though nothing else here names them.
    m.attr("np") = nb::module_::import_("numpy");

    using Refs = zb::HostReferences<Mosaro, &Mosaro::vostra_object, &Mosaro::shape>;
    auto cls = nb::class_<Mosaro>(m, "Mosaro", MOSARO_DOC, nb::type_slots(Refs::slots));
    cls.def("__init__", [](zb::Self<Mosaro> self, nb::args args, nb::kwargs kwargs) {
        const auto [vostra, select] = zb::parse_args<2>("__init__", args, kwargs, {"vostra", "select"});
        zb::MotherboardArg arg = zb::motherboard_arg(vostra);
        std::optional<std::string> selection;
        // None leaves the selection empty instead of turning it into text.
        if (std::string text; zb::to_str_or_none(select, text)) selection = std::move(text);
        // Without an override the ordinary constructor is enough, and no script code has to run on
        // a half-built object.
        if (!zb::script_override(self.h, nb::type<Mosaro>(), "refresh_lcdc")) {
            new (self.p) Mosaro(std::move(arg.object), arg.vostra, std::move(selection));
            return;
        }
        // A script's refresh_lcdc runs on the finished object.
        new (self.p) Mosaro(Mosaro::unrefreshed(std::move(arg.object), arg.vostra, std::move(selection)));
        // Nanobind does not accept an instance as a C++ argument until it is marked ready, which
        // normally happens after __init__; the script's method may use self at once.
        nb::inst_mark_ready(self.h);
        self.h.attr("refresh_lcdc")();
    }, nb::sig("def __init__(self, vostra: object, select: str | None) -> None"),
    "A view of one tile map of the Motherboard `vostra`: `select` \"BACKGROUND\" or \"WINDOW\" (another "
    "value raises KeyError). The map and tile data are those the LCDC register selects now; see refresh_lcdc().");
    cls.def("refresh_lcdc", &Mosaro::refresh_lcdc,
            "Reads the LCDC register again. Which tile data and map the background and window show can change "
            "while the game runs; call this when you believe it has changed.");
    def_lookup(cls, "_tile_address", &tile_address, "int",
               "The bus address of the map entry at (column, row): a global identifier of a place in a tile "
               "map, not a tile's data address. The tile number stored there, and the tile data behind it, can "
               "change from one frame to the next, and the number may be signed, which changes where the tile "
               "data lies.");
    def_lookup(cls, "tile_identifier", &tile_identifier, "int",
               "The tile identifier at (column, row). It unifies the Game Boy's two ways of numbering tiles into "
               "the single range 0..383, both ends included, and serves to recognise quickly what is on the "
               "screen.");
    def_lookup(cls, "tile", &tile, "object",
               "A new Tile view of the tile at (column, row); positions that show the same tile give equal "
               "tiles.");
    cls.def(
        "use_tile_objects", [](Mosaro &view, nb::handle on) { view.use_tile_objects(zb::to_bool(on)); },
        "switch"_a.none(), "Whether square brackets give Tile views (true) or tile identifiers (false).");
    // Lookups use the fixed map size and never read this member, so storing another tuple does not
    // change what an index returns.
    zb::def_object_member(
        cls, "shape", &Mosaro::shape, &PyTuple_Type, "tuple",
        [](const Mosaro &) { return nb::make_tuple(mo::SIZE, mo::SIZE); },
        "The map's size in tiles, (32, 32): informative only. Takes a tuple or None; deleting it stores None.");
    cls.def("__getitem__", &getitem);
    cls.def("search_for_identifiers", &search_for_identifiers, "identifiers"_a.none(),
            "Finds the places of the map that hold each of the given tile identifiers. Every identifier yields "
            "the list of [row, column] places where it was found, and an empty list when it was found nowhere:\n\n"
            "    >>> background.search_for_identifiers([43, 123])\n"
            "    [[[0, 0], [2, 4], [2, 6]], []]");
    cls.def("__repr__", &text_form);
}

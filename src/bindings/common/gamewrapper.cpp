#include "gamewrapper.hpp"

#include <nanobind/ndarray.h>

#include <cstdio>

namespace zemno::bind {

using namespace nb::literals;
namespace gw = gamewrapper;
namespace ostrade = plugins::ostrade;

namespace {

using Area = nb::ndarray<uint32_t, nb::ndim<2>, nb::c_contig, nb::device::cpu>;

nb::module_ ostrade_module() { return nb::module_::import_("zemno.plugins.ostrade"); }
nb::module_ numpy() { return nb::module_::import_("numpy"); }

// A game area to write into: 2-D uint32 and at least the section's size.
Area writable_area(nb::handle tiles, const GameWrapper &w) {
    Area area;
    bool ok = nb::try_cast(tiles, area, false) && area.shape(0) >= size_t(w.section_height) &&
              area.shape(1) >= size_t(w.section_width);
    if (!ok) {
        char message[200];
        std::snprintf(message, sizeof message, gw::MSG_SMALL_AREA, w.section_height, w.section_width);
        raise(PyExc_TypeError, message);
    }
    return area;
}

// Floor division by 8, as the host's // does.
constexpr int64_t floor8(int64_t v) { return v >= 0 ? v / 8 : -((-v + 7) / 8); }

} // namespace

bool GameWrapper::enabled() {
    try {
        nb::object option = py(zemno_argv).attr("get")("game_wrapper");
        if (!to_bool(option)) return false;
        nb::object title = front().attr("cartridge_title")();
        nb::object own = self().attr("cartridge_title");
        nb::object equal = nb::steal(PyObject_RichCompare(title.ptr(), own.ptr(), Py_EQ));
        if (!equal) throw nb::python_error();
        return to_bool(equal);
    } catch (...) {
        host::report_current_exception(gw::CONTEXT_ENABLED);
        return false;
    }
}

void GameWrapper::wrapper_post_tick() {
    try {
        raise(PyExc_NotImplementedError, gw::MSG_POST_TICK);
    } catch (...) {
        host::report_current_exception(gw::CONTEXT_POST_TICK);
    }
}

nb::object GameWrapper::_game_area_tiles() {
    if (!_tile_cache_invalid) return py_object(_cached_game_area_tiles);
    const int32_t x = section_x, y = section_y, width = section_width, height = section_height;
    nb::handle view = py(mosaro_background);
    nb::object area;
    if (!game_area_wrap_around) {
        nb::object columns = nb::slice(nb::int_(x), nb::int_(x + width), nb::none());
        nb::object rows = nb::slice(nb::int_(y), nb::int_(y + height), nb::none());
        area = numpy().attr("asarray")(view[nb::make_tuple(columns, rows)], "dtype"_a = numpy().attr("uint32"));
    } else {
        nb::object lines = front().attr("botsupport_manager")().attr("screen")().attr("mosaro_position_list")();
        area = numpy().attr("ndarray")(nb::make_tuple(height, width), "dtype"_a = numpy().attr("uint32"));
        Area cells = nb::cast<Area>(area);
        nb::object tile_identifier = view.attr("tile_identifier");
        for (int32_t r = 0; r < height; ++r) {
            nb::object line = lines[nb::int_((y + r) * 8)];
            const int64_t sx = floor8(nb::cast<int64_t>(line[nb::int_(0)]));
            const int64_t sy = floor8(nb::cast<int64_t>(line[nb::int_(1)]));
            for (int32_t c = 0; c < width; ++c) {
                const int64_t column = ((x + c + sx) % 32 + 32) % 32;
                const int64_t row = ((y + r + sy) % 32 + 32) % 32;
                cells(r, c) = nb::cast<uint32_t>(tile_identifier(column, row));
            }
        }
    }
    _cached_game_area_tiles = ref(area);
    _tile_cache_invalid = false;
    return area;
}

nb::object GameWrapper::game_area() {
    nb::object tiles = _game_area_tiles();
    nb::object sprites = _sprites_on_screen();
    Area area = writable_area(tiles, *this);
    if (!sprites.is_none()) {
        for (nb::handle sprite : sprites) {
            const int64_t column = floor8(nb::cast<int64_t>(sprite.attr("x"))) - section_x;
            const int64_t row = floor8(nb::cast<int64_t>(sprite.attr("y"))) - section_y;
            if (row >= 0 && row < section_height && column >= 0 && column < section_width)
                area(row, column) = nb::cast<uint32_t>(sprite.attr("tile_identifier"));
        }
    }
    return tiles;
}

nb::object GameWrapper::_sprites_on_screen() {
    if (!_sprite_cache_invalid) return py_object(_cached_sprites_on_screen);
    nb::list sprites;
    _cached_sprites_on_screen = ref(sprites);
    nb::object sprite_class = ostrade_module().attr("Sprite");
    nb::handle machine = py(vostra_object);
    for (int i = 0; i < 40; ++i) {
        nb::object sprite = sprite_class(machine, i);
        if (to_bool(sprite.attr("on_screen"))) sprites.append(sprite);
    }
    _sprite_cache_invalid = false;
    return sprites;
}

void GameWrapper::_set_timer_div(nb::handle timer_div) {
    nb::object value = timer_div.is_none() ? ostrade_module().attr("random").attr("getrandbits")(8)
                                           : nb::borrow(timer_div) & nb::int_(0xFF);
    const uint64_t div = to_u64(value);
    if (!vostra) raise(PyExc_TypeError, "The game wrapper has no Motherboard");
    vostra->timer.DIV = div;
}

void GameWrapper::start_game(nb::handle timer_div) {
    try {
        if (!front().attr("frame_count").equal(nb::int_(0))) ostrade::logger.warning("%s", gw::LOG_RUNNING);
        self().attr("_set_timer_div")(timer_div);
    } catch (...) {
        host::report_current_exception(gw::CONTEXT_START_GAME);
    }
}

void GameWrapper::reset_game(nb::handle timer_div) {
    try {
        if (game_has_started) {
            nb::handle state = py(saved_state);
            state.attr("seek")(0);
            front().attr("load_state")(state);
            wrapper_post_tick();
        } else {
            ostrade::logger.error("%s", gw::LOG_NOT_STARTED);
        }
        self().attr("_set_timer_div")(timer_div);
    } catch (...) {
        host::report_current_exception(gw::CONTEXT_RESET_GAME);
    }
}

nb::object GameWrapper::_game_area_np(nb::handle observation_type) {
    nb::object np = numpy();
    auto tiles = [&] { return np.attr("asarray")(game_area(), "dtype"_a = np.attr("uint16")); };
    auto is = [&](const char *text) { return nb::isinstance<nb::str>(observation_type) &&
                                             nb::cast<std::string>(observation_type) == text; };
    for (auto [kind, table] : {std::pair{"compressed", "tiles_compressed"}, {"minimal", "tiles_minimal"}}) {
        if (!is(kind)) continue;
        try {
            nb::object lookup = self().attr(table);
            return lookup[tiles()];
        } catch (nb::python_error &e) {
            if (!e.matches(PyExc_AttributeError)) throw;
            char message[120];
            std::snprintf(message, sizeof message, gw::MSG_MISSING_TABLE, table);
            raise(PyExc_AttributeError, message + nb::cast<std::string>(nb::str(observation_type)));
        }
    }
    if (is("tiles")) return tiles();
    raise(PyExc_ValueError, gw::MSG_INVALID_OBSERVATION + nb::cast<std::string>(nb::str(observation_type)));
}

nb::object GameWrapper::_sum_number_on_screen(nb::handle x, nb::handle y, nb::handle length,
                                              nb::handle blank_tile_identifier, nb::handle tile_identifier_offset) {
    const int64_t n = nb::cast<int64_t>(length);
    nb::object columns = nb::slice(nb::borrow(x), nb::borrow(x) + nb::borrow(length), nb::none());
    nb::object tiles = py(mosaro_background)[nb::make_tuple(columns, y)];
    nb::object number = nb::int_(0);
    int64_t i = 0;
    for (nb::handle tile : tiles) {
        if (!tile.equal(blank_tile_identifier)) {
            nb::object power = nb::steal(PyNumber_Power(nb::int_(10).ptr(), nb::int_(n - 1 - i).ptr(), Py_None));
            if (!power) throw nb::python_error();
            number = number + (nb::borrow(tile) + nb::borrow(tile_identifier_offset)) * power;
        }
        ++i;
    }
    return number;
}

// ---- construction -----------------------------------------------------------------

void game_wrapper_init(nb::handle self, nb::handle zemno, nb::handle vostra, nb::handle zemno_argv,
                       nb::handle section, bool wrap_around) {
    plugin_init_function()(self, zemno, vostra, zemno_argv);
    game_wrapper_setup(self, section, wrap_around);
}

void game_wrapper_setup(nb::handle self, nb::handle section, bool wrap_around) {
    auto &w = static_cast<GameWrapper &>(plugin_of(self));
    nb::object view = py(w.zemno).attr("botsupport_manager")().attr("mosaro_background")();
    nb::object mosaro_type = nb::module_::import_("zemno.botsupport.mosaro").attr("Mosaro");
    if (!view.is_none() && !nb::isinstance(view, mosaro_type))
        raise(PyExc_TypeError, "Cannot convert " + obj_type_name(view) + " to " +
                                   nb::cast<std::string>(mosaro_type.attr("__module__")) + "." +
                                   nb::cast<std::string>(mosaro_type.attr("__qualname__")));
    w.mosaro_background = ref(view);
    w.game_has_started = false;
    w._tile_cache_invalid = true;
    w._sprite_cache_invalid = true;
    if (!section.is_none() && !PyTuple_CheckExact(section.ptr()))
        raise(PyExc_TypeError, "Expected tuple, got " + obj_type_name(section));
    if (section.is_none()) raise(PyExc_TypeError, gamewrapper::MSG_NONE_SECTION);
    // Four integers with a positive width and height: anything else gives no usable area.
    int64_t v[4];
    bool ok = PyTuple_GET_SIZE(section.ptr()) == 4;
    for (int i = 0; ok && i < 4; ++i) {
        nb::handle item = PyTuple_GET_ITEM(section.ptr(), i);
        ok = PyLong_Check(item.ptr()) && nb::try_cast(item, v[i]) && v[i] > INT32_MIN / 2 && v[i] < INT32_MAX / 2;
    }
    if (!ok) raise(PyExc_TypeError, gamewrapper::MSG_BAD_SECTION);
    if (v[2] <= 0 || v[3] <= 0) raise(PyExc_ValueError, gamewrapper::MSG_BAD_SECTION);
    w.game_area_section = ref(section);
    w.section_x = int32_t(v[0]);
    w.section_y = int32_t(v[1]);
    w.section_width = int32_t(v[2]);
    w.section_height = int32_t(v[3]);
    w.game_area_wrap_around = wrap_around;
    nb::object np = numpy();
    w._cached_game_area_tiles =
        ref(np.attr("full")(nb::make_tuple(v[3], v[2]), 0xFFFFFFFFu, "dtype"_a = np.attr("uint32")));
    w.saved_state = ref(ostrade_module().attr("io").attr("BytesIO")());
}

void game_wrapper_init(nb::handle self, nb::args args, nb::kwargs kwargs) {
    nb::object section = nb::make_tuple(0, 0, 32, 32);
    bool wrap_around = false;
    if (kwargs.contains("game_area_section")) {
        section = kwargs["game_area_section"];
        nb::del(kwargs["game_area_section"]);
    }
    if (kwargs.contains("game_area_wrap_around")) {
        wrap_around = to_bool(kwargs["game_area_wrap_around"]);
        nb::del(kwargs["game_area_wrap_around"]);
    }
    // The plug-in base checks the remaining arguments: exactly the three.
    plugin_init_function()(self, *args, **kwargs);
    game_wrapper_setup(self, section, wrap_around);
}

} // namespace zemno::bind

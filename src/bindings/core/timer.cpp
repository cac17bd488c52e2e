// zemno.core.timer: the Timer device (fields are reached from C++ only).
#include "common.hpp"

#include "core/timer.hpp"

namespace nb = nanobind;

NB_MODULE(timer, m) {
    zemno::bind::init_module(m);
    m.doc() = "The timer: the divider register DIV and the programmable counter TIMA.";
    nb::module_::import_("zemno.utils");
    nb::class_<zemno::core::Timer>(m, "Timer", "DIV and the programmable timer.")
        .def(nb::init<>(), "A timer with every register zero and the counter stopped.");
}

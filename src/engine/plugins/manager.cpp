#include "plugins/manager.hpp"

#include <utility>

namespace zemno::plugins {

using namespace manager;

utils::EventList &PluginManager::handle_events(utils::EventList &events) {
    utils::EventList *current = &events;
    for (int s = 0; s < SLOTS; ++s)
        if (ZemnoPlugin *p = live(s)) current = &p->handle_events(*current);
    return *current;
}

void PluginManager::post_tick() noexcept {
    // The plug-ins report their own errors; what still escapes (a failing log
    // call, the title's type) is reported here and the frame goes on.
    try {
        for (int s : SLOTS_OF<Role::TOOL>)
            if (ZemnoPlugin *p = live(s)) p->post_tick();
        for (int s : SLOTS_OF<Role::GAME_WRAPPER>)
            if (ZemnoPlugin *p = live(s)) static_cast<ZemnoGameWrapper *>(p)->wrapper_post_tick();
        _post_tick_windows();
        read_title(title_buffer_);
        if (title_buffer_ != handed_title_) {
            // Recorded here, as a script's _set_title in place of the manager's may not read it.
            std::swap(title_buffer_, handed_title_);
            _set_title();
        }
    } catch (...) {
        host::report_current_exception(manager::CONTEXT_POST_TICK);
    }
}

void PluginManager::_post_tick_windows() {
    for (int s : SLOTS_OF<Role::WINDOW>)
        if (ZemnoPlugin *p = live(s)) p->post_tick();
}

void PluginManager::frame_limiter(int32_t speed) {
    if (speed < 1) return;
    // The first window that paces the frame ends the walk.
    for (int s : SLOTS_OF<Role::WINDOW>)
        if (ZemnoWindowPlugin *w = window(s))
            if (w->frame_limiter(speed)) return;
}

std::string PluginManager::window_title() {
    std::string title;
    for (int s = 0; s < SLOTS; ++s)
        if (PLACES[s].role != Role::EVENT_TOOL)
            if (ZemnoPlugin *p = live(s)) title += p->window_title();
    return title;
}

void PluginManager::stop() {
    for (int s = 0; s < SLOTS; ++s)
        if (ZemnoPlugin *p = live(s)) p->stop();
}

void PluginManager::_set_title() {
    for (int s : SLOTS_OF<Role::WINDOW>)
        if (ZemnoWindowPlugin *w = window(s)) {
            read_title(handed_title_);
            w->set_title(handed_title_);
        }
}

void PluginManager::read_title(Title &title) {
    if (!title) title.emplace();
    title->clear();
    if (!(title_source && title_source(*this, *title))) title.reset();
}

int PluginManager::gamewrapper() const noexcept {
    for (int s : SLOTS_OF<Role::GAME_WRAPPER>)
        if (live(s)) return s;
    return -1;
}

int PluginManager::visit_refs(host::RefVisitor visit, void *context) {
    if (int rc = visit(zemno, context)) return rc;
    for (auto &o : objects_)
        if (int rc = visit(o, context)) return rc;
    return 0;
}

void PluginManager::clear_refs() noexcept {
    zemno.reset();
    for (int s = 0; s < SLOTS; ++s) place(s, nullptr, host::Ref());
}

} // namespace zemno::plugins

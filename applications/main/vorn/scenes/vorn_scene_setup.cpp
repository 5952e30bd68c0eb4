#include "../vorn_app_i.h"

namespace {

void on_enter(void* context) {
    (void)context;
}

bool on_event(const SceneManagerEvent* event, void* context) {
    (void)event;
    (void)context;
    return false;
}

void on_exit(void* context) {
    (void)context;
}

} // namespace

extern "C" {

const Scene vorn_scene_setup = {on_enter, on_exit, on_event, 0};

} // extern "C"

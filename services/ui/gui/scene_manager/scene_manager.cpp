#include "scene_manager.h"

#include <core/check.h>

#include <stdlib.h>

#include <vector>

struct SceneManager {
    const SceneArray* scenes;
    SceneData** scene_data;
    uint32_t scene_count;
    std::vector<uint32_t> scene_id_stack;
    void* context;
};

namespace {

const Scene* scene_of(const SceneManager* manager, uint32_t scene_id) {
    return manager->scenes[scene_id];
}

void check_id(const SceneManager* manager, uint32_t scene_id) {
    teko_check(scene_id < manager->scene_count, "scene id out of range");
}

void exit_current(SceneManager* manager) {
    if(manager->scene_id_stack.empty()) return;
    const Scene* scene = scene_of(manager, manager->scene_id_stack.back());
    if(scene->exit_callback) scene->exit_callback(manager->context);
}

void enter_current(SceneManager* manager) {
    if(manager->scene_id_stack.empty()) return;
    const Scene* scene = scene_of(manager, manager->scene_id_stack.back());
    if(scene->enter_callback) scene->enter_callback(manager->context);
}

bool send(SceneManager* manager, SceneManagerEventType type, uint32_t value) {
    if(manager->scene_id_stack.empty()) return false;
    const Scene* scene = scene_of(manager, manager->scene_id_stack.back());
    if(!scene->event_callback) return false;
    const SceneManagerEvent event = {uint8_t(type), value};
    return scene->event_callback(&event, manager->context);
}

} // namespace

extern "C" {

SceneManager* scene_manager_alloc(const SceneArray* scenes, uint32_t scene_count, void* context) {
    teko_check(scenes);
    teko_check(scene_count > 0);
    SceneManager* manager = new SceneManager{scenes, nullptr, scene_count, {}, context};
    manager->scene_data = static_cast<SceneData**>(calloc(scene_count, sizeof(SceneData*)));
    for(uint32_t i = 0; i < scene_count; i++) {
        teko_check(scenes[i], "scene table with a hole");
        if(scenes[i]->data_size) manager->scene_data[i] = static_cast<SceneData*>(calloc(1, scenes[i]->data_size));
    }
    return manager;
}

void scene_manager_free(SceneManager* manager) {
    teko_check(manager);
    exit_current(manager);
    manager->scene_id_stack.clear();
    for(uint32_t i = 0; i < manager->scene_count; i++) free(manager->scene_data[i]);
    free(manager->scene_data);
    delete manager;
}

uint32_t scene_manager_get_current_scene_id(const SceneManager* manager) {
    teko_check(manager);
    return manager->scene_id_stack.empty() ? SCENE_MANAGER_NO_SCENE : manager->scene_id_stack.back();
}

const Scene* scene_manager_get_current_scene(const SceneManager* manager) {
    teko_check(manager);
    return manager->scene_id_stack.empty() ? nullptr : scene_of(manager, manager->scene_id_stack.back());
}

SceneData* scene_manager_get_scene_data(const SceneManager* manager, uint32_t scene_id) {
    teko_check(manager);
    teko_check(!manager->scene_id_stack.empty() && manager->scene_id_stack.back() == scene_id,
               "data of a scene that is not current");
    return manager->scene_data[scene_id];
}

void scene_manager_next_scene(SceneManager* manager, uint32_t scene_id) {
    scene_manager_next_scenes(manager, &scene_id, 1);
}

void scene_manager_next_scenes(SceneManager* manager, const uint32_t* scene_ids, size_t count) {
    teko_check(manager);
    teko_check(scene_ids);
    teko_check(count > 0);
    exit_current(manager);
    for(size_t i = 0; i < count; i++) {
        check_id(manager, scene_ids[i]);
        manager->scene_id_stack.push_back(scene_ids[i]);
    }
    enter_current(manager);
}

bool scene_manager_previous_scene(SceneManager* manager) {
    teko_check(manager);
    if(manager->scene_id_stack.empty()) return false;
    exit_current(manager);
    manager->scene_id_stack.pop_back();
    if(manager->scene_id_stack.empty()) return false;
    enter_current(manager);
    return true;
}

bool scene_manager_handle_back_event(SceneManager* manager) {
    teko_check(manager);
    if(send(manager, SceneManagerEventTypeBack, 0)) return true;
    return scene_manager_previous_scene(manager);
}

bool scene_manager_handle_custom_event(SceneManager* manager, uint32_t custom_event) {
    teko_check(manager);
    return send(manager, SceneManagerEventTypeCustom, custom_event);
}

bool scene_manager_has_previous_scene(const SceneManager* manager, uint32_t scene_id) {
    teko_check(manager);
    check_id(manager, scene_id);
    const std::vector<uint32_t>& stack = manager->scene_id_stack;
    if(stack.empty()) return false;
    for(size_t i = 0; i + 1 < stack.size(); i++) {
        if(stack[i] == scene_id) return true;
    }
    return false;
}

bool scene_manager_search_and_switch_to_previous_scene(SceneManager* manager, uint32_t scene_id) {
    teko_check(manager);
    check_id(manager, scene_id);
    std::vector<uint32_t>& stack = manager->scene_id_stack;
    if(stack.size() < 2) return false;
    size_t found = stack.size() - 1;
    while(found > 0 && stack[found - 1] != scene_id) found--;
    if(found == 0) return false;
    exit_current(manager);
    // The occurrence stays as the new top; what lay above it goes without an exit.
    manager->scene_id_stack.resize(found);
    enter_current(manager);
    return true;
}

bool scene_manager_replace_current_scene(SceneManager* manager, uint32_t scene_id) {
    teko_check(manager);
    check_id(manager, scene_id);
    if(manager->scene_id_stack.empty()) return false;
    exit_current(manager);
    manager->scene_id_stack.back() = scene_id;
    enter_current(manager);
    return true;
}

} // extern "C"

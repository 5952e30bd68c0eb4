#pragma once

// An app's screens as scenes: a stack of scene ids over a constant table, each scene entered when it comes on
// top and exited when it leaves it; events go to the scene on top. No thread or lock of its own: the app's thread
// makes every call, and scenes may call the manager from their own callbacks.

#include <stdbool.h>
#include <stddef.h>
#include <stdint.h>

#ifdef __cplusplus
extern "C" {
#endif

/** The current scene id of an empty stack. */
#define SCENE_MANAGER_NO_SCENE 0xFFFFFFFFu

typedef enum {
    SceneManagerEventTypeCustom = 0,
    SceneManagerEventTypeBack = 1,
    /** For the apps' own use; the manager never sends it. */
    SceneManagerEventTypeTick = 2,
} SceneManagerEventType;

typedef struct {
    uint8_t type; /**< SceneManagerEventType */
    uint32_t event; /**< the custom event, 0 for Back */
} SceneManagerEvent;

typedef void (*SceneEnterCallback)(void* context);
typedef void (*SceneExitCallback)(void* context);
/** True when the scene consumed the event. */
typedef bool (*SceneEventCallback)(const SceneManagerEvent* event, void* context);

typedef struct {
    SceneEnterCallback enter_callback;
    SceneExitCallback exit_callback;
    SceneEventCallback event_callback;
    size_t data_size; /**< bytes of the scene's own zero-filled data block, 0 for none */
} Scene;

/** Indexed by scene id. */
typedef const Scene* SceneArray;

typedef struct SceneData SceneData;
typedef struct SceneManager SceneManager;

/** `scenes` is kept, not copied: it must outlive the manager. The stack starts empty. */
SceneManager* scene_manager_alloc(const SceneArray* scenes, uint32_t scene_count, void* context);
/** Exits the current scene, if any, and frees every data block. */
void scene_manager_free(SceneManager* manager);

/** SCENE_MANAGER_NO_SCENE when the stack is empty. */
uint32_t scene_manager_get_current_scene_id(const SceneManager* manager);
/** Null when the stack is empty. */
const Scene* scene_manager_get_current_scene(const SceneManager* manager);
/** The data of the current scene (fatal for any other id); null for a scene without data. */
SceneData* scene_manager_get_scene_data(const SceneManager* manager, uint32_t scene_id);

void scene_manager_next_scene(SceneManager* manager, uint32_t scene_id);
/** Pushes the ids in order and enters only the last; the others wait below it. */
void scene_manager_next_scenes(SceneManager* manager, const uint32_t* scene_ids, size_t count);
/** False when the stack is (or becomes) empty. */
bool scene_manager_previous_scene(SceneManager* manager);
/** Back to the current scene; when it does not consume it, back to the previous scene. */
bool scene_manager_handle_back_event(SceneManager* manager);
bool scene_manager_handle_custom_event(SceneManager* manager, uint32_t custom_event);
/** Whether `scene_id` lies anywhere below the current scene. */
bool scene_manager_has_previous_scene(const SceneManager* manager, uint32_t scene_id);
/** Back to the nearest `scene_id` below the current scene, dropping what lies above it unexited; false (and no
 * change) when there is none. */
bool scene_manager_search_and_switch_to_previous_scene(SceneManager* manager, uint32_t scene_id);
bool scene_manager_replace_current_scene(SceneManager* manager, uint32_t scene_id);

#ifdef __cplusplus
}
#endif

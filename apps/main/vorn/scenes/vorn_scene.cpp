/*
 * Collects the scenes into one table whose order must follow VornAppSceneId; entry 4, for example,
 * has to be the progress scene.
 */
#include "vorn_scene.h"

extern "C" {

const SceneArray vorn_scenes[VornAppSceneIdMax] = {
    &vorn_scene_start,
    &vorn_scene_overview,
    &vorn_scene_timer,
    &vorn_scene_next,
    &vorn_scene_progress,
    &vorn_scene_ending,
    &vorn_scene_finish,
    &vorn_scene_setup,
    &vorn_scene_setup_timer,
    &vorn_scene_setup_theme,
    &vorn_scene_setup_smart_home,
    &vorn_scene_show_timer,
};

} // extern "C"

#pragma once

// The timer app's scenes. Each scene file defines its Scene (handlers and the size of its data block); the table
// vorn_scenes puts them in id order for the app's scene manager. Handlers get the VornApp as context.

#include <scene_manager.h>

#ifdef __cplusplus
extern "C" {
#endif

typedef enum : uint32_t {
    VornAppSceneIdStart = 0,
    VornAppSceneIdOverview = 1,
    VornAppSceneIdTimer = 2,
    VornAppSceneIdNext = 3,
    VornAppSceneIdProgress = 4,
    VornAppSceneIdEnding = 5,
    VornAppSceneIdFinish = 6,
    VornAppSceneIdSetup = 7,
    VornAppSceneIdSetupTimer = 8,
    VornAppSceneIdSetupTheme = 9,
    VornAppSceneIdSetupSmartHome = 10,
    VornAppSceneIdShowTimer = 11,
    VornAppSceneIdMax = 12,
} VornAppSceneId;

extern const Scene vorn_scene_start;
extern const Scene vorn_scene_overview;
extern const Scene vorn_scene_timer;
extern const Scene vorn_scene_next;
extern const Scene vorn_scene_progress;
extern const Scene vorn_scene_ending;
extern const Scene vorn_scene_finish;
extern const Scene vorn_scene_setup;
extern const Scene vorn_scene_setup_timer;
extern const Scene vorn_scene_setup_theme;
extern const Scene vorn_scene_setup_smart_home;
extern const Scene vorn_scene_show_timer;

/** Indexed by VornAppSceneId. */
extern const SceneArray vorn_scenes[VornAppSceneIdMax];

#ifdef __cplusplus
}
#endif

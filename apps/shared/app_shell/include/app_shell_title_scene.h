#pragma once

// The menus' Start scene: an animated title card on the front (its icon plays "enter" the first time, "steady"
// after; the wave runs 1 s after it shows and every 5 s), a still title card on the back, the bar hidden. A
// Short Ok or Start sends the scene's open event; Back is taken and ignored (a menu is left by the switch);
// the coming exit plays the icon's "exit". The scene's data block holds an AppShellTitleScene.

#include "app_shell.h"

#include <anim_title_card.h>
#include <title_card.h>

#include <core/event_loop_timer.h>

#ifdef __cplusplus
extern "C" {
#endif

typedef struct {
    const char* title;
    const char* front_icon_animation;
    const char* back_icon;
    uint32_t open_event;
    uint32_t about_to_exit_event;
} AppShellTitleSceneParams;

typedef struct {
    AnimTitleCard* front_card;
    TitleCard* back_card;
    TekoEventLoopTimer* timer;
    bool is_not_first_enter;
    bool is_timer_initial_run;
    AppShell* shell;
    const AppShellTitleSceneParams* params;
} AppShellTitleScene;

/** `params` is kept: it must outlive the scene. */
void app_shell_title_scene_enter(AppShellTitleScene* scene, AppShell* shell, const AppShellTitleSceneParams* params);
/** True for Back and for the coming exit; the open event and every other are the app's. */
bool app_shell_title_scene_event(AppShellTitleScene* scene, const SceneManagerEvent* event);
void app_shell_title_scene_exit(AppShellTitleScene* scene);

#ifdef __cplusplus
}
#endif

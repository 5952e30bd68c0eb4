#pragma once

// Pieces the run scenes share: the Start key as an event, the way out of a run screen, and the run read back
// from the timer service.

#include "../vorn_app_i.h"

/** Main-layer callback: a Short Start becomes StartShortPressed (consumed); other keys pass. */
bool vorn_scene_run_start_key_callback(const InputEvent* event, void* context);
void vorn_scene_run_add_input_callback(VornApp* app, GuiInputCallback callback);
void vorn_scene_run_remove_input_callback(VornApp* app, GuiInputCallback callback);

/** Back to the Start scene under the Default transition, or the app ends when no Start scene is below. */
void vorn_scene_run_leave(VornApp* app);

/** The run as the timer service has it, true while it is still the Interval series these screens follow (an idle
 * one only with `idle_ok`). Otherwise the run changed from outside since the screen was chosen, and the screen
 * gives way at once: a run that is over leaves as vorn_scene_run_leave does, another run goes back to the Timer
 * scene below without starting it again; the caller then builds nothing. */
bool vorn_scene_run_read_interval(VornApp* app, VornTimerRunInfo* info, bool idle_ok);

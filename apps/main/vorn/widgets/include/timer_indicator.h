#pragma once

// TimerIndicator: the timer screen's picture left of the time, in up to four layers (a background animation, a
// progress animation that slides as the interval passes, a mask over it and a foreground picture). Calls need
// the GUI lock.

#include <widget.h>

#include <stdbool.h>
#include <stdint.h>

#ifdef __cplusplus
extern "C" {
#endif

typedef struct TimerIndicator TimerIndicator;

typedef enum {
    TimerIndicatorProgressDirectionHorizontal = 0,
    TimerIndicatorProgressDirectionVertical = 1,
} TimerIndicatorProgressDirection;

/** Every path may be null: that layer is left out. The indicator keeps its own copies of the paths. */
typedef struct {
    struct {
        const char* anim_path;
    } background_config;
    struct {
        const char* anim_path;
        const char* mask_path;
        TimerIndicatorProgressDirection direction;
        int8_t start_offset_px;
        int8_t end_offset_px;
    } progress_config;
    struct {
        const char* image_path;
    } foreground_config;
} TimerIndicatorPreset;

/** Played once before a preset takes over. */
typedef struct {
    const char* anim_path;
    uint32_t duration_ms;
} TimerIndicatorTransition;

TimerIndicator* timer_indicator_alloc(Widget* parent);
void timer_indicator_free(TimerIndicator* indicator);
Widget* timer_indicator_get_base(TimerIndicator* indicator);
/** A null preset is fatal; a null transition applies the preset at once, otherwise when the transition ends. */
void timer_indicator_set_preset(TimerIndicator* indicator, const TimerIndicatorPreset* preset,
                                const TimerIndicatorTransition* transition);
/** 0 to 1 of the interval passed. */
void timer_indicator_set_progress(TimerIndicator* indicator, float fraction);
void timer_indicator_enable_animations(TimerIndicator* indicator, bool enable);

#ifdef __cplusplus
}
#endif

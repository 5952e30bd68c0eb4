#include "anim_title_card.h"

#include <anim_player.h>
#include <widget_class.h>

#include <core/check.h>
#include <core/log.h>

#include <cstdint>

#define ANIM_TITLE_CARD_WAVE_PATH "/ext/apps_assets/shared/animations/wave_invitation_72x16.anim"

extern "C" const lv_obj_class_t anim_title_card_lvgl_class;

struct AnimTitleCard {
    Widget widget;
    AnimPlayer* background_anim;
    AnimPlayer* icon_anim;
    lv_obj_t* title_label;
};

namespace {

constexpr const char* kTag = "AnimTitleCard";

// How far the title and icon sit below their place at each frame of the wave.
constexpr int8_t card_offset_animation[30] = {0, 0, 1, 1, 1, 1, 2, 2, 1, 1, 1, 1, 0, 0, 0,
                                              0, 0, 0, 0, 0, 0, 0, 0, 0, 1, 1, 1, 1, 1, 1};

lv_obj_t* obj_of(AnimPlayer* player) {
    return &anim_player_get_base(player)->obj;
}

void anim_title_card_frame(AnimPlayer* player, const AnimFileFrameInfo* info, void* context) {
    auto* card = static_cast<AnimTitleCard*>(context);
    const bool finished = info->flags & AnimFileFrameFlagFinished;
    if(!(info->flags & AnimFileFrameFlagError)) {
        // The last frame of a shorter wave may carry an offset: the end puts the card back at rest.
        const int32_t offset =
            !finished && info->index < sizeof(card_offset_animation) ? card_offset_animation[info->index] : 0;
        lv_obj_set_style_translate_y(card->title_label, offset, LV_PART_MAIN);
        lv_obj_set_style_translate_y(obj_of(card->icon_anim), offset, LV_PART_MAIN);
    }
    if(finished) {
        lv_obj_add_flag(obj_of(player), LV_OBJ_FLAG_HIDDEN);
        anim_player_pause(player);
    }
}

void anim_title_card_constructor(const lv_obj_class_t*, lv_obj_t* obj) {
    auto* card = reinterpret_cast<AnimTitleCard*>(obj);
    lv_obj_remove_flag(obj, LV_OBJ_FLAG_SCROLLABLE);
    lv_obj_set_flex_flow(obj, LV_FLEX_FLOW_ROW);
    lv_obj_set_flex_align(obj, LV_FLEX_ALIGN_CENTER, LV_FLEX_ALIGN_CENTER, LV_FLEX_ALIGN_CENTER);
    card->icon_anim = anim_player_alloc(&card->widget);
    card->title_label = lv_label_create(obj);
    lv_label_set_text(card->title_label, "");
    lv_obj_set_style_text_color(card->title_label, lv_color_white(), LV_PART_MAIN);
    card->background_anim = anim_player_alloc(&card->widget);
    lv_obj_t* wave = obj_of(card->background_anim);
    lv_obj_add_flag(wave, LV_OBJ_FLAG_IGNORE_LAYOUT);
    lv_obj_add_flag(wave, LV_OBJ_FLAG_HIDDEN);
    lv_obj_align(wave, LV_ALIGN_CENTER, 0, 0);
    lv_obj_set_style_blend_mode(wave, LV_BLEND_MODE_ADDITIVE, LV_PART_MAIN);
    anim_player_set_frame_callback(card->background_anim, anim_title_card_frame, card);
    anim_player_set_source(card->background_anim, ANIM_TITLE_CARD_WAVE_PATH);
    anim_player_pause(card->background_anim);
}

} // namespace

extern "C" {

const lv_obj_class_t anim_title_card_lvgl_class = {
    .base_class = &widget_lvgl_class,
    .constructor_cb = anim_title_card_constructor,
    .destructor_cb = nullptr,
    .event_cb = nullptr,
    .user_data = nullptr,
    .name = "widget-anim-title-card",
    .width_def = LV_PCT(100),
    .height_def = LV_PCT(100),
    .editable = LV_OBJ_CLASS_EDITABLE_INHERIT,
    .group_def = LV_OBJ_CLASS_GROUP_DEF_INHERIT,
    .instance_size = sizeof(AnimTitleCard),
    .theme_inheritable = LV_OBJ_CLASS_THEME_INHERITABLE_TRUE,
};

AnimTitleCard* anim_title_card_alloc(Widget* parent) {
    teko_check(parent);
    lv_obj_t* obj = lv_obj_class_create_obj(&anim_title_card_lvgl_class, &parent->obj);
    lv_obj_class_init_obj(obj);
    return reinterpret_cast<AnimTitleCard*>(obj);
}

void anim_title_card_free(AnimTitleCard* card) {
    teko_check(card);
    lv_obj_delete(&card->widget.obj);
}

void anim_title_card_set_icon(AnimTitleCard* card, const char* file_path) {
    teko_check(card);
    teko_check(file_path);
    anim_player_set_source(card->icon_anim, file_path);
    anim_player_pause(card->icon_anim);
}

void anim_title_card_set_title(AnimTitleCard* card, const char* title) {
    teko_check(card);
    teko_check(title);
    lv_label_set_text(card->title_label, title);
}

void anim_title_card_run_background_anim(AnimTitleCard* card) {
    teko_check(card);
    lv_obj_remove_flag(obj_of(card->background_anim), LV_OBJ_FLAG_HIDDEN);
    if(!anim_player_set_section(card->background_anim, AnimFilePlayFlagNone, "default")) {
        TEKO_LOG_W(kTag, "failed to reset icon animation");
    }
    anim_player_start(card->background_anim);
}

void anim_title_card_run_icon_anim(AnimTitleCard* card, const char* section) {
    teko_check(card);
    teko_check(section);
    if(!anim_player_set_section(card->icon_anim, AnimFilePlayFlagNone, section)) {
        TEKO_LOG_W(kTag, "icon doesn't have \"%s\" section", section);
    }
    anim_player_start(card->icon_anim);
}

} // extern "C"

// Labels. The text is measured again whenever it, the styles or the size change; a scrolling text runs one
// animation on the label's offset, rebuilt on each of those changes (from where it was, for a new text).

#include "lv_private.h"

#include <cstdarg>
#include <cstdio>
#include <cstring>

static void label_constructor(const lv_obj_class_t* class_p, lv_obj_t* obj);
static void label_destructor(const lv_obj_class_t* class_p, lv_obj_t* obj);
static void label_event(const lv_obj_class_t* class_p, lv_event_t* e);

const lv_obj_class_t lv_label_class = {
    &lv_obj_class,
    label_constructor,
    label_destructor,
    label_event,
    nullptr,
    "label",
    LV_SIZE_CONTENT,
    LV_SIZE_CONTENT,
    LV_OBJ_CLASS_EDITABLE_FALSE,
    LV_OBJ_CLASS_GROUP_DEF_FALSE,
    sizeof(lv_label_t),
    LV_OBJ_CLASS_THEME_INHERITABLE_TRUE,
};

static lv_label_t* as_label(const lv_obj_t* obj) {
    LV_ASSERT_NULL(obj);
    LV_ASSERT(lv_obj_has_class(obj, &lv_label_class));
    return reinterpret_cast<lv_label_t*>(const_cast<lv_obj_t*>(obj));
}

static void label_refresh(lv_obj_t* obj, bool new_text = false);

static void label_constructor(const lv_obj_class_t*, lv_obj_t* obj) {
    lv_label_t* label = as_label(obj);
    lv_obj_remove_flag(obj, LV_OBJ_FLAG_CLICKABLE);
    lv_obj_remove_flag(obj, LV_OBJ_FLAG_SCROLLABLE);
    label->long_mode = LV_LABEL_LONG_WRAP;
    label->text = static_cast<char*>(lv_malloc(sizeof("Text")));
    LV_ASSERT_MALLOC(label->text);
    std::memcpy(label->text, "Text", sizeof("Text"));
}

static void free_texts(lv_label_t* label) {
    if(!label->static_txt) lv_free(label->text);
    label->text = nullptr;
    lv_free(label->dot_text);
    label->dot_text = nullptr;
}

static void offset_exec(void* var, int32_t v) {
    lv_label_t* label = static_cast<lv_label_t*>(var);
    if(label->offset.x == v) return;
    label->offset.x = v;
    lv_obj_invalidate(&label->obj);
}

static void offset_y_exec(void* var, int32_t v) {
    lv_label_t* label = static_cast<lv_label_t*>(var);
    if(label->offset.y == v) return;
    label->offset.y = v;
    lv_obj_invalidate(&label->obj);
}

static void label_destructor(const lv_obj_class_t*, lv_obj_t* obj) {
    lv_label_t* label = as_label(obj);
    lv_anim_delete(obj, nullptr);
    free_texts(label);
}

namespace {

struct TextStyle {
    const lv_font_t* font;
    int32_t letter_space;
    int32_t line_space;
    lv_text_flag_t flag;
};

/** A clipped text that sizes the label keeps its lines whole: the maximum width cuts them, it does not break
 * them. */
bool keeps_lines_whole(const lv_label_t* label) {
    const lv_obj_t* obj = &label->obj;
    return label->long_mode == LV_LABEL_LONG_CLIP && lv_obj_get_style_width(obj, LV_PART_MAIN) == LV_SIZE_CONTENT &&
           !obj->w_layout;
}

TextStyle text_style(const lv_label_t* label) {
    const lv_obj_t* obj = &label->obj;
    TextStyle s;
    s.font = lv_obj_get_style_text_font(obj, LV_PART_MAIN);
    s.letter_space = lv_obj_get_style_text_letter_space(obj, LV_PART_MAIN);
    s.line_space = lv_obj_get_style_text_line_space(obj, LV_PART_MAIN);
    s.flag = label->recolor ? LV_TEXT_FLAG_RECOLOR : LV_TEXT_FLAG_NONE;
    if(label->long_mode == LV_LABEL_LONG_SCROLL || label->long_mode == LV_LABEL_LONG_SCROLL_CIRCULAR ||
       keeps_lines_whole(label)) {
        s.flag |= LV_TEXT_FLAG_EXPAND;
    }
    return s;
}

int32_t space_sum(const lv_obj_t* obj, bool hor) {
    const int32_t border = 2 * lv_obj_get_style_border_width(obj, LV_PART_MAIN);
    return border +
           (hor ? lv_obj_get_style_pad_left(obj, LV_PART_MAIN) + lv_obj_get_style_pad_right(obj, LV_PART_MAIN)
                : lv_obj_get_style_pad_top(obj, LV_PART_MAIN) + lv_obj_get_style_pad_bottom(obj, LV_PART_MAIN));
}

/** The width lines are broken at: the object's content width, or, while the width follows the text, its
 * maximum width (a pixel value) or none. */
int32_t layout_width(const lv_label_t* label) {
    const lv_obj_t* obj = &label->obj;
    if(lv_obj_get_style_width(obj, LV_PART_MAIN) != LV_SIZE_CONTENT || obj->w_layout) {
        return lv_obj_get_content_width(obj);
    }
    const int32_t max_w = lv_obj_get_style_max_width(obj, LV_PART_MAIN);
    if(LV_COORD_IS_SPEC(max_w) || max_w >= LV_COORD_MAX) return LV_COORD_MAX;
    return lv_max(0, max_w - space_sum(obj, true));
}

void measure(lv_label_t* label, lv_point_t* size) {
    const TextStyle s = text_style(label);
    if(!s.font) {
        *size = {0, 0};
        return;
    }
    lv_text_get_size(size, label->text, s.font, s.letter_space, s.line_space, layout_width(label), s.flag);
}

int32_t gap_width(const lv_font_t* font) {
    return LV_LABEL_WAIT_CHAR_COUNT * int32_t(lv_font_get_glyph_width(font, ' ', ' '));
}

/** How long the text takes to travel `distance` pixels. The animation-duration style, when set, is the time
 * of a travel over the object's width and the circular gap, so a speed given per minute holds for any text. */
uint32_t travel_time(const lv_label_t* label, int32_t distance, int32_t width, const lv_font_t* font) {
    const uint32_t d = lv_obj_get_style_anim_duration(&label->obj, LV_PART_MAIN);
    const uint64_t dist = uint64_t(distance < 0 ? -distance : distance);
    if(d == 0) return uint32_t(dist * 1000 / LV_LABEL_DEF_SCROLL_SPEED);
    const uint64_t unit = uint64_t(lv_max(1, gap_width(font) + width));
    return uint32_t(dist * d / unit);
}

/** `keep`: a sideways scroll under way goes on from where it is (a new text), so a text set again each second
 * still travels; a new style or size starts it over. */
void refresh_anim(lv_label_t* label, bool keep = false) {
    lv_obj_t* obj = &label->obj;
    const lv_anim_t* running = keep ? lv_anim_get(obj, offset_exec) : nullptr;
    const bool was_running = running != nullptr;
    const int32_t was_time = running ? running->act_time : 0;
    const bool was_back = running && running->playback_now;
    const int32_t was_offset = label->offset.x;
    lv_anim_delete(obj, offset_exec);
    lv_anim_delete(obj, offset_y_exec);
    label->offset = {0, 0};
    const bool circular = label->long_mode == LV_LABEL_LONG_SCROLL_CIRCULAR;
    if(label->long_mode != LV_LABEL_LONG_SCROLL && !circular) return;
    const TextStyle s = text_style(label);
    const int32_t w = lv_obj_get_content_width(obj);
    // A text as narrow as the label but taller than its fixed height scrolls up and down instead.
    const int32_t h = lv_obj_get_content_height(obj);
    const bool vertical = !circular && label->text_size.x <= w && label->text_size.y > h &&
                          lv_obj_get_style_height(obj, LV_PART_MAIN) != LV_SIZE_CONTENT;
    if(!s.font || (label->text_size.x <= w && !vertical)) return;
    const lv_anim_t* tmpl = static_cast<const lv_anim_t*>(lv_obj_get_style_anim(obj, LV_PART_MAIN));
    lv_anim_t a;
    lv_anim_init(&a);
    lv_anim_set_var(&a, label);
    lv_anim_set_exec_cb(&a, vertical ? offset_y_exec : offset_exec);
    lv_anim_set_repeat_count(&a, LV_ANIM_REPEAT_INFINITE);
    lv_anim_set_path_cb(&a, lv_anim_path_linear);
    const uint32_t delay = tmpl ? lv_anim_get_delay(tmpl) : 0;
    const uint32_t repeat_delay = tmpl ? tmpl->repeat_delay : 0;
    lv_anim_set_delay(&a, delay);
    lv_anim_set_repeat_delay(&a, repeat_delay);
    const int32_t end = vertical   ? h - label->text_size.y
                        : circular ? -(label->text_size.x + gap_width(s.font))
                                   : w - label->text_size.x;
    lv_anim_set_values(&a, 0, end);
    const uint32_t time = lv_max(1, int32_t(travel_time(label, end, w, s.font)));
    lv_anim_set_duration(&a, time);
    if(!circular) {
        lv_anim_set_playback_duration(&a, time);
        lv_anim_set_playback_delay(&a, repeat_delay);
    }
    // One still at its start takes the new delays; one on its way back keeps even its pause at the far end.
    const bool resume = was_running && !vertical && was_time < int32_t(time) && (was_time > 0 || was_back);
    if(resume) {
        a.act_time = was_time;
        a.early_apply = false;
        label->offset.x = was_offset;
    }
    lv_anim_t* started = lv_anim_start(&a);
    if(resume && started && was_back) {
        // On its way back: the phase the animation itself would have turned to (both travels take as long).
        started->playback_now = true;
        started->start_value = end;
        started->end_value = 0;
    }
}

/** In dot mode, the text cut after the last line that fits, ending in "...". */
void refresh_dots(lv_label_t* label) {
    lv_free(label->dot_text);
    label->dot_text = nullptr;
    if(label->long_mode != LV_LABEL_LONG_DOT) return;
    lv_obj_t* obj = &label->obj;
    const TextStyle s = text_style(label);
    if(!s.font) return;
    // A content height capped by a maximum height cuts the text as a fixed one does.
    const int32_t h = lv_obj_get_content_height(obj);
    if(label->text_size.y <= h) return;
    const int32_t width = layout_width(label);
    const int32_t step = s.font->line_height + s.line_space;
    const int32_t lines = lv_max(1, (h + s.line_space) / lv_max(1, step));
    const char* text = label->text;
    uint32_t start = 0;
    for(int32_t l = 0; l < lines - 1 && text[start]; l++) {
        start += lv_text_get_next_line(text + start, s.font, s.letter_space, width, nullptr, s.flag);
    }
    // The last line keeps as many letters as leave room for the dots.
    const int32_t dots_w = lv_text_get_width("...", 3, s.font, s.letter_space, LV_TEXT_FLAG_NONE) + s.letter_space;
    uint32_t keep = start;
    uint32_t i = start;
    while(text[i] && text[i] != '\n' && text[i] != '\r') {
        uint32_t next = i;
        lv_text_encoded_next(text, &next);
        if(lv_text_get_width(text + start, next - start, s.font, s.letter_space, s.flag) + dots_w > width) break;
        keep = next;
        i = next;
    }
    while(keep > start && text[keep - 1] == ' ') keep--;
    label->dot_text = static_cast<char*>(lv_malloc(keep + 4));
    LV_ASSERT_MALLOC(label->dot_text);
    std::memcpy(label->dot_text, text, keep);
    std::memcpy(label->dot_text + keep, "...", 4);
}

void draw_text(lv_label_t* label, lv_layer_t* layer) {
    lv_obj_t* obj = &label->obj;
    const TextStyle s = text_style(label);
    if(!s.font || !label->text) return;
    lv_area_t area;
    lv_obj_get_content_coords(obj, &area);
    lv_draw_label_dsc_t dsc;
    lv_draw_label_dsc_init(&dsc);
    dsc.text = label->dot_text ? label->dot_text : label->text;
    dsc.font = s.font;
    dsc.color = lv_obj_get_style_text_color(obj, LV_PART_MAIN);
    dsc.opa = lv_opa_mix(lv_obj_get_style_text_opa(obj, LV_PART_MAIN), lv_draw_obj_opa);
    dsc.letter_space = s.letter_space;
    dsc.line_space = s.line_space;
    dsc.flag = s.flag;
    dsc.align = lv_obj_get_style_text_align(obj, LV_PART_MAIN);
    const bool scrolling =
        label->text_size.x > lv_area_get_width(&area) &&
        (label->long_mode == LV_LABEL_LONG_SCROLL || label->long_mode == LV_LABEL_LONG_SCROLL_CIRCULAR);
    if(scrolling) dsc.align = LV_TEXT_ALIGN_LEFT;
    dsc.ofs_x = label->offset.x;
    dsc.ofs_y = label->offset.y;
    lv_draw_label(layer, &dsc, &area);
    if(scrolling && label->long_mode == LV_LABEL_LONG_SCROLL_CIRCULAR) {
        dsc.ofs_x += label->text_size.x + gap_width(s.font);
        lv_draw_label(layer, &dsc, &area);
    }
}

} // namespace

static void label_refresh(lv_obj_t* obj, bool new_text) {
    lv_label_t* label = as_label(obj);
    measure(label, &label->text_size);
    lv_obj_refresh_self_size(obj);
    refresh_dots(label);
    refresh_anim(label, new_text);
    lv_obj_invalidate(obj);
}

static void label_event(const lv_obj_class_t* class_p, lv_event_t* e) {
    if(lv_obj_event_base(&lv_label_class, e) != LV_RESULT_OK) return;
    (void)class_p;
    lv_obj_t* obj = lv_event_get_current_target_obj(e);
    lv_label_t* label = as_label(obj);
    switch(lv_event_get_code(e)) {
    case LV_EVENT_GET_SELF_SIZE: {
        lv_point_t* p = static_cast<lv_point_t*>(lv_event_get_param(e));
        lv_point_t size;
        measure(label, &size);
        p->x = lv_max(p->x, size.x);
        p->y = lv_max(p->y, size.y);
        break;
    }
    case LV_EVENT_SIZE_CHANGED: {
        const lv_area_t* old = static_cast<const lv_area_t*>(lv_event_get_param(e));
        // A new width moves the line breaks, so a content height is measured again.
        if(lv_area_get_width(old) != lv_obj_get_width(obj)) lv_obj_mark_layout_as_dirty(obj);
        measure(label, &label->text_size);
        refresh_dots(label);
        refresh_anim(label);
        break;
    }
    case LV_EVENT_STYLE_CHANGED:
        label_refresh(obj);
        break;
    case LV_EVENT_DRAW_MAIN:
        draw_text(label, lv_event_get_layer(e));
        break;
    default:
        break;
    }
}

lv_obj_t* lv_label_create(lv_obj_t* parent) {
    lv_obj_t* obj = lv_obj_class_create_obj(&lv_label_class, parent);
    lv_obj_class_init_obj(obj);
    return obj;
}

void lv_label_set_text(lv_obj_t* obj, const char* text) {
    lv_label_t* label = as_label(obj);
    if(text && text != label->text) {
        const size_t len = std::strlen(text) + 1;
        char* copy = static_cast<char*>(lv_malloc(len));
        LV_ASSERT_MALLOC(copy);
        std::memcpy(copy, text, len);
        if(!label->static_txt) lv_free(label->text);
        label->text = copy;
        label->static_txt = false;
    }
    label_refresh(obj, true);
}

void lv_label_set_text_fmt(lv_obj_t* obj, const char* fmt, ...) {
    lv_label_t* label = as_label(obj);
    va_list args;
    va_start(args, fmt);
    va_list copy_args;
    va_copy(copy_args, args);
    const int len = std::vsnprintf(nullptr, 0, fmt, copy_args);
    va_end(copy_args);
    char* text = static_cast<char*>(lv_malloc(size_t(lv_max(len, 0)) + 1));
    LV_ASSERT_MALLOC(text);
    std::vsnprintf(text, size_t(lv_max(len, 0)) + 1, fmt, args);
    va_end(args);
    if(!label->static_txt) lv_free(label->text);
    label->text = text;
    label->static_txt = false;
    label_refresh(obj, true);
}

void lv_label_set_text_static(lv_obj_t* obj, const char* text) {
    lv_label_t* label = as_label(obj);
    if(!label->static_txt) lv_free(label->text);
    label->text = const_cast<char*>(text ? text : "");
    label->static_txt = true;
    label_refresh(obj, true);
}

const char* lv_label_get_text(const lv_obj_t* obj) {
    return as_label(obj)->text;
}

const char* lv_label_get_shown_text(const lv_obj_t* obj) {
    const lv_label_t* label = as_label(obj);
    return label->dot_text ? label->dot_text : label->text;
}

void lv_label_set_long_mode(lv_obj_t* obj, lv_label_long_mode_t long_mode) {
    lv_label_t* label = as_label(obj);
    LV_ASSERT(long_mode <= LV_LABEL_LONG_CLIP);
    label->long_mode = long_mode;
    label_refresh(obj);
}

lv_label_long_mode_t lv_label_get_long_mode(const lv_obj_t* obj) {
    return as_label(obj)->long_mode;
}

void lv_label_set_recolor(lv_obj_t* obj, bool en) {
    lv_label_t* label = as_label(obj);
    if(label->recolor == en) return;
    label->recolor = en;
    label_refresh(obj);
}

bool lv_label_get_recolor(const lv_obj_t* obj) {
    return as_label(obj)->recolor;
}

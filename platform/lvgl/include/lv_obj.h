#pragma once

// Objects: a tree per display of instances of class descriptors, with flags, states, styles by part and
// state, events, layout, scrolling and focus groups.

#include "lv_style.h"
#include "lv_types.h"

#ifdef __cplusplus
extern "C" {
#endif

typedef enum {
    LV_OBJ_FLAG_HIDDEN = 1u << 0,
    LV_OBJ_FLAG_CLICKABLE = 1u << 1,
    LV_OBJ_FLAG_CLICK_FOCUSABLE = 1u << 2,
    LV_OBJ_FLAG_CHECKABLE = 1u << 3,
    LV_OBJ_FLAG_SCROLLABLE = 1u << 4,
    LV_OBJ_FLAG_SCROLL_ELASTIC = 1u << 5,
    LV_OBJ_FLAG_SCROLL_MOMENTUM = 1u << 6,
    LV_OBJ_FLAG_SCROLL_ONE = 1u << 7,
    LV_OBJ_FLAG_SCROLL_CHAIN_HOR = 1u << 8,
    LV_OBJ_FLAG_SCROLL_CHAIN_VER = 1u << 9,
    LV_OBJ_FLAG_SCROLL_ON_FOCUS = 1u << 10,
    LV_OBJ_FLAG_SCROLL_WITH_ARROW = 1u << 11,
    LV_OBJ_FLAG_SNAPPABLE = 1u << 12,
    LV_OBJ_FLAG_PRESS_LOCK = 1u << 13,
    LV_OBJ_FLAG_EVENT_BUBBLE = 1u << 14,
    LV_OBJ_FLAG_GESTURE_BUBBLE = 1u << 15,
    LV_OBJ_FLAG_ADV_HITTEST = 1u << 16,
    LV_OBJ_FLAG_IGNORE_LAYOUT = 1u << 17,
    LV_OBJ_FLAG_FLOATING = 1u << 18,
    LV_OBJ_FLAG_SEND_DRAW_TASK_EVENTS = 1u << 19,
    LV_OBJ_FLAG_OVERFLOW_VISIBLE = 1u << 20,
    LV_OBJ_FLAG_FLEX_IN_NEW_TRACK = 1u << 21,
    LV_OBJ_FLAG_LAYOUT_1 = 1u << 23,
    LV_OBJ_FLAG_LAYOUT_2 = 1u << 24,
    LV_OBJ_FLAG_WIDGET_1 = 1u << 25, /**< free for the class's own use */
    LV_OBJ_FLAG_WIDGET_2 = 1u << 26,
    LV_OBJ_FLAG_USER_1 = 1u << 27,
    LV_OBJ_FLAG_USER_2 = 1u << 28,
    LV_OBJ_FLAG_USER_3 = 1u << 29,
    LV_OBJ_FLAG_USER_4 = 1u << 30,
} lv_obj_flag_enum_t;
typedef uint32_t lv_obj_flag_t;

typedef enum {
    LV_SCROLLBAR_MODE_OFF,
    LV_SCROLLBAR_MODE_ON,
    LV_SCROLLBAR_MODE_ACTIVE,
    LV_SCROLLBAR_MODE_AUTO,
} lv_scrollbar_mode_t;

typedef enum {
    LV_SCROLL_SNAP_NONE,
    LV_SCROLL_SNAP_START,
    LV_SCROLL_SNAP_END,
    LV_SCROLL_SNAP_CENTER,
} lv_scroll_snap_t;

typedef enum {
    LV_EVENT_ALL = 0,
    LV_EVENT_PRESSED,
    LV_EVENT_CLICKED,
    LV_EVENT_RELEASED,
    LV_EVENT_KEY,
    LV_EVENT_FOCUSED,
    LV_EVENT_DEFOCUSED,
    LV_EVENT_SCROLL_BEGIN, /**< param: the scroll's animation (changeable) or null when not animated */
    LV_EVENT_SCROLL_END,
    LV_EVENT_SCROLL,
    LV_EVENT_DRAW_MAIN_BEGIN,
    LV_EVENT_DRAW_MAIN,
    LV_EVENT_DRAW_MAIN_END,
    LV_EVENT_DRAW_POST_BEGIN,
    LV_EVENT_DRAW_POST,
    LV_EVENT_DRAW_POST_END,
    LV_EVENT_VALUE_CHANGED,
    LV_EVENT_CREATE,
    LV_EVENT_DELETE,
    LV_EVENT_CHILD_CHANGED, /**< param: the child */
    LV_EVENT_CHILD_CREATED, /**< param: the child */
    LV_EVENT_CHILD_DELETED, /**< param: the child */
    LV_EVENT_SIZE_CHANGED, /**< param: the old coordinates */
    LV_EVENT_POSITION_CHANGED,
    LV_EVENT_STYLE_CHANGED,
    LV_EVENT_LAYOUT_CHANGED,
    LV_EVENT_GET_SELF_SIZE, /**< param: lv_point_t to fill with the content's own size */
    // Display events
    LV_EVENT_INVALIDATE_AREA,
    LV_EVENT_REFR_START,
    LV_EVENT_REFR_READY,
    LV_EVENT_RENDER_START,
    LV_EVENT_RENDER_READY,
    LV_EVENT_FLUSH_START,
    LV_EVENT_FLUSH_FINISH,
    LV_EVENT_LAST,
} lv_event_code_t;

typedef void (*lv_event_cb_t)(lv_event_t* e);

typedef struct {
    lv_event_cb_t cb;
    void* user_data;
    lv_event_code_t filter;
    bool removed;
} lv_event_dsc_t;

/** The objects and displays that own callbacks keep them in this list. */
typedef struct {
    lv_event_dsc_t** dsc;
    uint32_t count;
    uint32_t capacity;
} lv_event_list_t;

struct lv_event_t {
    void* current_target;
    void* original_target;
    lv_event_code_t code;
    void* user_data;
    void* param;
    lv_event_t* prev;
    bool deleted; /**< the current target was deleted while the event ran */
    bool stop_processing;
};

typedef enum {
    LV_OBJ_CLASS_EDITABLE_INHERIT,
    LV_OBJ_CLASS_EDITABLE_TRUE,
    LV_OBJ_CLASS_EDITABLE_FALSE,
} lv_obj_class_editable_t;

typedef enum {
    LV_OBJ_CLASS_GROUP_DEF_INHERIT,
    LV_OBJ_CLASS_GROUP_DEF_TRUE,
    LV_OBJ_CLASS_GROUP_DEF_FALSE,
} lv_obj_class_group_def_t;

typedef enum {
    LV_OBJ_CLASS_THEME_INHERITABLE_FALSE,
    LV_OBJ_CLASS_THEME_INHERITABLE_TRUE,
} lv_obj_class_theme_inheritable_t;

struct lv_obj_class_t {
    const lv_obj_class_t* base_class;
    /** Run base class first on creation. */
    void (*constructor_cb)(const lv_obj_class_t* class_p, lv_obj_t* obj);
    /** Run derived class first on deletion. */
    void (*destructor_cb)(const lv_obj_class_t* class_p, lv_obj_t* obj);
    /** The class's own handler; passes events on with lv_obj_event_base. */
    void (*event_cb)(const lv_obj_class_t* class_p, lv_event_t* e);
    void* user_data;
    const char* name;
    int32_t width_def; /**< 0: the base class's */
    int32_t height_def;
    uint32_t editable : 2;
    uint32_t group_def : 2;
    uint32_t instance_size : 16;
    uint32_t theme_inheritable : 1;
};

typedef struct {
    lv_style_t* style;
    lv_style_selector_t selector;
    bool is_local;
} lv_obj_style_t;

struct lv_obj_t {
    const lv_obj_class_t* class_p;
    lv_obj_t* parent;
    lv_obj_t** children;
    uint32_t child_cnt;
    uint32_t child_capacity;
    lv_display_t* display; /**< set on screens (objects without a parent) */
    lv_group_t* group;
    lv_obj_style_t* styles;
    uint32_t style_cnt;
    lv_event_list_t event_list;
    void* user_data;
    lv_area_t coords;
    lv_point_t scroll; /**< how far the content is scrolled (positive: content moved up or left) */
    lv_obj_flag_t flags;
    lv_state_t state;
    uint8_t scrollbar_mode : 2;
    uint8_t scroll_snap_x : 2;
    uint8_t scroll_snap_y : 2;
    uint8_t scroll_dir : 4;
    bool layout_inv : 1;
    bool readjust_scroll_after_layout : 1;
    bool being_deleted : 1;
    bool w_layout : 1; /**< the parent's layout sets the width (flex grow) */
    bool h_layout : 1;
};

extern const lv_obj_class_t lv_obj_class;

// Creation and the tree
/** A plain object; a null parent makes a screen of the default display. */
lv_obj_t* lv_obj_create(lv_obj_t* parent);
/** Allocates an object of a class under `parent` (zero-filled, instance_size bytes); lv_obj_class_init_obj
 * finishes it: theme, constructors base first, Create event to the object, the parent's Child Changed and
 * Child Created, then the display's Create event with the object as parameter. */
lv_obj_t* lv_obj_class_create_obj(const lv_obj_class_t* class_p, lv_obj_t* parent);
void lv_obj_class_init_obj(lv_obj_t* obj);
/** Deletes the object and its children: Delete goes to the object, then to its children (each before its own
 * children), destructors run derived first, the parent gets Child Changed and Child Deleted. */
void lv_obj_delete(lv_obj_t* obj);
/** Deletes at the next pass of the timers (for deleting an object from code its event is still using). */
void lv_obj_delete_async(lv_obj_t* obj);
void lv_obj_clean(lv_obj_t* obj);
bool lv_obj_is_valid(const lv_obj_t* obj);
lv_obj_t* lv_obj_get_parent(const lv_obj_t* obj);
void lv_obj_set_parent(lv_obj_t* obj, lv_obj_t* parent);
lv_obj_t* lv_obj_get_screen(const lv_obj_t* obj);
lv_display_t* lv_obj_get_display(const lv_obj_t* obj);
/** The child at `idx` (negative counts from the end), or null. */
lv_obj_t* lv_obj_get_child(const lv_obj_t* obj, int32_t idx);
uint32_t lv_obj_get_child_count(const lv_obj_t* obj);
/** The object's position among its parent's children, or -1 without a parent. */
int32_t lv_obj_get_index(const lv_obj_t* obj);
/** Moves to that position among the siblings (negative counts from the end). */
void lv_obj_move_to_index(lv_obj_t* obj, int32_t index);
void lv_obj_move_foreground(lv_obj_t* obj);
void lv_obj_move_background(lv_obj_t* obj);

// Classes
bool lv_obj_check_type(const lv_obj_t* obj, const lv_obj_class_t* class_p);
/** The object's class is `class_p` or derives from it. */
bool lv_obj_has_class(const lv_obj_t* obj, const lv_obj_class_t* class_p);
const lv_obj_class_t* lv_obj_get_class(const lv_obj_t* obj);

// Flags and states
void lv_obj_add_flag(lv_obj_t* obj, lv_obj_flag_t f);
void lv_obj_remove_flag(lv_obj_t* obj, lv_obj_flag_t f);
void lv_obj_update_flag(lv_obj_t* obj, lv_obj_flag_t f, bool v);
bool lv_obj_has_flag(const lv_obj_t* obj, lv_obj_flag_t f);
bool lv_obj_has_flag_any(const lv_obj_t* obj, lv_obj_flag_t f);
void lv_obj_add_state(lv_obj_t* obj, lv_state_t state);
void lv_obj_remove_state(lv_obj_t* obj, lv_state_t state);
void lv_obj_set_state(lv_obj_t* obj, lv_state_t state, bool v);
lv_state_t lv_obj_get_state(const lv_obj_t* obj);
bool lv_obj_has_state(const lv_obj_t* obj, lv_state_t state);
void lv_obj_set_user_data(lv_obj_t* obj, void* user_data);
void* lv_obj_get_user_data(const lv_obj_t* obj);

// Events
lv_event_dsc_t* lv_obj_add_event_cb(lv_obj_t* obj, lv_event_cb_t cb, lv_event_code_t filter, void* user_data);
/** Removes the first callback `cb`; true when one was found. */
bool lv_obj_remove_event_cb(lv_obj_t* obj, lv_event_cb_t cb);
bool lv_obj_remove_event_dsc(lv_obj_t* obj, lv_event_dsc_t* dsc);
uint32_t lv_obj_get_event_count(const lv_obj_t* obj);
/** The class handler, then the callbacks in the order added. LV_RESULT_INVALID when the object was deleted
 * meanwhile. */
lv_result_t lv_obj_send_event(lv_obj_t* obj, lv_event_code_t code, void* param);
/** Passes the event to the handler of the nearest class above `class_p` that has one. */
lv_result_t lv_obj_event_base(const lv_obj_class_t* class_p, lv_event_t* e);
lv_event_code_t lv_event_get_code(const lv_event_t* e);
void* lv_event_get_target(const lv_event_t* e);
void* lv_event_get_current_target(const lv_event_t* e);
lv_obj_t* lv_event_get_target_obj(const lv_event_t* e);
lv_obj_t* lv_event_get_current_target_obj(const lv_event_t* e);
void* lv_event_get_user_data(const lv_event_t* e);
void* lv_event_get_param(const lv_event_t* e);
/** For the draw events: the layer being drawn. */
lv_layer_t* lv_event_get_layer(const lv_event_t* e);
void lv_event_stop_processing(lv_event_t* e);
/** The object a Child Changed, Created or Deleted event is about. */
lv_obj_t* lv_event_get_child(const lv_event_t* e);

// Styles
void lv_obj_add_style(lv_obj_t* obj, lv_style_t* style, lv_style_selector_t selector);
/** Removes the style (any style when null) under the selector; LV_PART_ANY | LV_STATE_ANY matches all. */
void lv_obj_remove_style(lv_obj_t* obj, lv_style_t* style, lv_style_selector_t selector);
void lv_obj_remove_style_all(lv_obj_t* obj);
bool lv_obj_has_style_prop(const lv_obj_t* obj, lv_style_selector_t selector, lv_style_prop_t prop);
void lv_obj_set_local_style_prop(lv_obj_t* obj, lv_style_prop_t prop, lv_style_value_t value,
                                 lv_style_selector_t selector);
bool lv_obj_remove_local_style_prop(lv_obj_t* obj, lv_style_prop_t prop, lv_style_selector_t selector);
/** The property's value for a part in the object's current state: the matching style whose state has the
 * highest value wins; between equal states local styles beat added ones and later added beat earlier. */
lv_style_value_t lv_obj_get_style_prop(const lv_obj_t* obj, lv_part_t part, lv_style_prop_t prop);
/** Tells the object (and its children, for inherited properties) that its styles changed. */
void lv_obj_refresh_style(lv_obj_t* obj, lv_part_t part, lv_style_prop_t prop);
void lv_obj_report_style_change(lv_style_t* style);

#define LV_OBJ_STYLE_DECL_(NAME, name, type, member, inherit)                                                          \
    void lv_obj_set_style_##name(lv_obj_t* obj, type value, lv_style_selector_t selector);                             \
    type lv_obj_get_style_##name(const lv_obj_t* obj, lv_part_t part);
LV_STYLE_PROPS(LV_OBJ_STYLE_DECL_)
#undef LV_OBJ_STYLE_DECL_

void lv_obj_set_style_pad_all(lv_obj_t* obj, int32_t value, lv_style_selector_t selector);
void lv_obj_set_style_pad_hor(lv_obj_t* obj, int32_t value, lv_style_selector_t selector);
void lv_obj_set_style_pad_ver(lv_obj_t* obj, int32_t value, lv_style_selector_t selector);
void lv_obj_set_style_pad_gap(lv_obj_t* obj, int32_t value, lv_style_selector_t selector);
void lv_obj_set_style_margin_all(lv_obj_t* obj, int32_t value, lv_style_selector_t selector);
void lv_obj_set_style_size(lv_obj_t* obj, int32_t width, int32_t height, lv_style_selector_t selector);

// Size and position
void lv_obj_set_pos(lv_obj_t* obj, int32_t x, int32_t y);
void lv_obj_set_x(lv_obj_t* obj, int32_t x);
void lv_obj_set_y(lv_obj_t* obj, int32_t y);
void lv_obj_set_size(lv_obj_t* obj, int32_t w, int32_t h);
void lv_obj_set_width(lv_obj_t* obj, int32_t w);
void lv_obj_set_height(lv_obj_t* obj, int32_t h);
void lv_obj_set_align(lv_obj_t* obj, lv_align_t align);
void lv_obj_align(lv_obj_t* obj, lv_align_t align, int32_t x_ofs, int32_t y_ofs);
/** Places the object once against `base` (null: the parent); the outside points put it next to the base. */
void lv_obj_align_to(lv_obj_t* obj, const lv_obj_t* base, lv_align_t align, int32_t x_ofs, int32_t y_ofs);
void lv_obj_center(lv_obj_t* obj);
void lv_obj_set_layout(lv_obj_t* obj, uint32_t layout);
void lv_obj_set_flex_flow(lv_obj_t* obj, lv_flex_flow_t flow);
void lv_obj_set_flex_align(lv_obj_t* obj, lv_flex_align_t main_place, lv_flex_align_t cross_place,
                           lv_flex_align_t track_cross_place);
void lv_obj_set_flex_grow(lv_obj_t* obj, uint8_t grow);
/** Recomputes sizes and positions of the object's screen where marked dirty. */
void lv_obj_update_layout(const lv_obj_t* obj);
void lv_obj_mark_layout_as_dirty(lv_obj_t* obj);
void lv_obj_get_coords(const lv_obj_t* obj, lv_area_t* coords);
int32_t lv_obj_get_x(const lv_obj_t* obj);
int32_t lv_obj_get_y(const lv_obj_t* obj);
int32_t lv_obj_get_width(const lv_obj_t* obj);
int32_t lv_obj_get_height(const lv_obj_t* obj);
int32_t lv_obj_get_content_width(const lv_obj_t* obj);
int32_t lv_obj_get_content_height(const lv_obj_t* obj);
void lv_obj_get_content_coords(const lv_obj_t* obj, lv_area_t* area);
/** Asks the object to be measured again (after its own content changed). */
bool lv_obj_refresh_self_size(lv_obj_t* obj);
void lv_obj_invalidate(const lv_obj_t* obj);
void lv_obj_invalidate_area(const lv_obj_t* obj, const lv_area_t* area);
/** Hidden itself or under a hidden ancestor. */
bool lv_obj_is_visible(const lv_obj_t* obj);

// Scrolling
void lv_obj_set_scrollbar_mode(lv_obj_t* obj, lv_scrollbar_mode_t mode);
lv_scrollbar_mode_t lv_obj_get_scrollbar_mode(const lv_obj_t* obj);
void lv_obj_set_scroll_dir(lv_obj_t* obj, lv_dir_t dir);
void lv_obj_set_scroll_snap_x(lv_obj_t* obj, lv_scroll_snap_t align);
void lv_obj_set_scroll_snap_y(lv_obj_t* obj, lv_scroll_snap_t align);
lv_scroll_snap_t lv_obj_get_scroll_snap_y(const lv_obj_t* obj);
int32_t lv_obj_get_scroll_x(const lv_obj_t* obj);
int32_t lv_obj_get_scroll_y(const lv_obj_t* obj);
/** How far the content reaches above the visible area (the current scroll position from the top). */
int32_t lv_obj_get_scroll_top(lv_obj_t* obj);
/** How far the content reaches below the visible area. */
int32_t lv_obj_get_scroll_bottom(lv_obj_t* obj);
int32_t lv_obj_get_scroll_left(lv_obj_t* obj);
int32_t lv_obj_get_scroll_right(lv_obj_t* obj);
/** Moves the content by (dx, dy): positive moves it down or right (shows what is above or left). */
void lv_obj_scroll_by(lv_obj_t* obj, int32_t dx, int32_t dy, lv_anim_enable_t anim_en);
/** The same, but never past the content's ends. */
void lv_obj_scroll_by_bounded(lv_obj_t* obj, int32_t dx, int32_t dy, lv_anim_enable_t anim_en);
void lv_obj_scroll_to(lv_obj_t* obj, int32_t x, int32_t y, lv_anim_enable_t anim_en);
void lv_obj_scroll_to_x(lv_obj_t* obj, int32_t x, lv_anim_enable_t anim_en);
void lv_obj_scroll_to_y(lv_obj_t* obj, int32_t y, lv_anim_enable_t anim_en);
/** Scrolls the parent so the object shows, honouring the parent's snapping. */
void lv_obj_scroll_to_view(lv_obj_t* obj, lv_anim_enable_t anim_en);
/** The same through every scrollable ancestor. */
void lv_obj_scroll_to_view_recursive(lv_obj_t* obj, lv_anim_enable_t anim_en);
bool lv_obj_is_scrolling(const lv_obj_t* obj);

// Focus groups
lv_group_t* lv_group_create(void);
void lv_group_delete(lv_group_t* group);
void lv_group_add_obj(lv_group_t* group, lv_obj_t* obj);
void lv_group_remove_obj(lv_obj_t* obj);
void lv_group_remove_all_objs(lv_group_t* group);
void lv_group_focus_obj(lv_obj_t* obj);
void lv_group_focus_next(lv_group_t* group);
void lv_group_focus_prev(lv_group_t* group);
void lv_group_set_wrap(lv_group_t* group, bool en);
bool lv_group_get_wrap(lv_group_t* group);
void lv_group_set_editing(lv_group_t* group, bool edit);
bool lv_group_get_editing(const lv_group_t* group);
lv_obj_t* lv_group_get_focused(const lv_group_t* group);
uint32_t lv_group_get_obj_count(const lv_group_t* group);
lv_obj_t* lv_group_get_obj_by_index(const lv_group_t* group, uint32_t index);
lv_group_t* lv_obj_get_group(const lv_obj_t* obj);
void lv_group_set_default(lv_group_t* group);
lv_group_t* lv_group_get_default(void);

#ifdef __cplusplus
}
#endif

// Objects: creation and deletion, the tree, classes, flags, states and styles.

#include "lv_private.h"

#include <cstring>

// Creates, links, styles and deletes the objects of the widget tree. Creation takes two steps:
// lv_obj_class_create_obj allocates and links the object, then lv_obj_class_init_obj applies the
// theme, runs the constructors and sends the events. Parents own their children, and screens hang
// on a display. State and style changes go through lv_obj_refresh_style, which asks for a repaint,
// marks layouts dirty where needed and sends LV_EVENT_STYLE_CHANGED. Event handlers may delete
// objects, so several functions check the event result or lv_obj_is_valid before they go on.
static void obj_event(const lv_obj_class_t* class_p, lv_event_t* e);

// The root of the class chain: its null base ends the walks that follow base_class. The values are
// positional and must keep the field order of lv_obj_class_t.
const lv_obj_class_t lv_obj_class = {
    nullptr,
    nullptr,
    nullptr,
    obj_event,
    nullptr,
    "obj",
    LV_SIZE_CONTENT,
    LV_SIZE_CONTENT,
    LV_OBJ_CLASS_EDITABLE_FALSE,
    LV_OBJ_CLASS_GROUP_DEF_FALSE,
    sizeof(lv_obj_t),
    LV_OBJ_CLASS_THEME_INHERITABLE_TRUE,
};

static void obj_event(const lv_obj_class_t*, lv_event_t* e) {
    lv_obj_t* obj = lv_event_get_current_target_obj(e);
    switch(e->code) {
    case LV_EVENT_DRAW_MAIN: {
        lv_draw_rect_dsc_t dsc;
        lv_draw_rect_from_obj(obj, LV_PART_MAIN, &dsc);
        lv_draw_rect(lv_event_get_layer(e), &dsc, &obj->coords);
        break;
    }
    case LV_EVENT_DRAW_POST: {
        // The scrollbars, when the part has a look and the content can move.
        if(obj->scrollbar_mode == LV_SCROLLBAR_MODE_OFF) break;
        lv_area_t hor, ver;
        lv_obj_get_scrollbar_area(obj, &hor, &ver);
        // Corners are inclusive, so x1 beyond x2 is an empty area and there is no bar to draw.
        if(ver.x1 > ver.x2) break;
        lv_draw_rect_dsc_t dsc;
        lv_draw_rect_from_obj(obj, LV_PART_SCROLLBAR, &dsc);
        lv_draw_rect(lv_event_get_layer(e), &dsc, &ver);
        break;
    }
    case LV_EVENT_FOCUSED:
        if(lv_obj_has_flag(obj, LV_OBJ_FLAG_SCROLL_ON_FOCUS)) lv_obj_scroll_to_view_recursive(obj, LV_ANIM_ON);
        break;
    default:
        break;
    }
}

// Call this before appending to children. Capacity goes 0, 4, 8, 16, and the array may move when
// it grows, so don't keep a pointer into it across the call.
static void children_reserve(lv_obj_t* parent) {
    if(parent->child_cnt < parent->child_capacity) return;
    const uint32_t capacity = parent->child_capacity ? parent->child_capacity * 2 : 4;
    parent->children = static_cast<lv_obj_t**>(lv_realloc(parent->children, capacity * sizeof(lv_obj_t*)));
    LV_ASSERT_MALLOC(parent->children);
    parent->child_capacity = capacity;
}

static void children_remove(lv_obj_t* parent, lv_obj_t* child) {
    for(uint32_t i = 0; i < parent->child_cnt; i++) {
        if(parent->children[i] != child) continue;
        // Closes the gap so the siblings keep their order: taking B out of A, B, C, D moves two
        // pointers and leaves A, C, D. The capacity stays as it was.
        std::memmove(&parent->children[i], &parent->children[i + 1], (parent->child_cnt - i - 1) * sizeof(lv_obj_t*));
        parent->child_cnt--;
        return;
    }
}

static lv_obj_t* obj_alloc(const lv_obj_class_t* class_p, lv_obj_t* parent, lv_display_t* disp) {
    LV_ASSERT_NULL(class_p);
    uint32_t size = 0;
    // Takes the size from the nearest class that gives one, so a derived class that adds no fields
    // can leave instance_size at 0.
    for(const lv_obj_class_t* c = class_p; c && !size; c = c->base_class) size = c->instance_size;
    LV_ASSERT(size >= sizeof(lv_obj_t));
    // The zeroing matters: counts, arrays, state and being_deleted are not set below and have to
    // start at zero.
    lv_obj_t* obj = static_cast<lv_obj_t*>(lv_malloc_zeroed(size));
    LV_ASSERT_MALLOC(obj);
    obj->class_p = class_p;
    obj->parent = parent;
    obj->flags = LV_OBJ_FLAG_CLICKABLE | LV_OBJ_FLAG_SCROLLABLE | LV_OBJ_FLAG_SCROLL_ELASTIC |
                 LV_OBJ_FLAG_SCROLL_MOMENTUM | LV_OBJ_FLAG_SCROLL_CHAIN_HOR | LV_OBJ_FLAG_SCROLL_CHAIN_VER |
                 LV_OBJ_FLAG_SCROLL_ON_FOCUS | LV_OBJ_FLAG_SNAPPABLE | LV_OBJ_FLAG_PRESS_LOCK |
                 LV_OBJ_FLAG_GESTURE_BUBBLE;
    obj->scrollbar_mode = LV_SCROLLBAR_MODE_AUTO;
    obj->scroll_dir = LV_DIR_ALL;
    obj->layout_inv = true;
    if(parent) {
        children_reserve(parent);
        parent->children[parent->child_cnt++] = obj;
        // The object starts empty at the parent's top left corner: with inclusive corners, x2 = x1
        // - 1 is a width of 0.
        obj->coords.x1 = parent->coords.x1;
        obj->coords.y1 = parent->coords.y1;
        obj->coords.x2 = obj->coords.x1 - 1;
        obj->coords.y2 = obj->coords.y1 - 1;
    } else {
        LV_ASSERT_NULL(disp);
        // Only a screen stores its display. Other objects find it by walking up to their screen,
        // as lv_obj_get_display does.
        obj->display = disp;
        // A display of 320 by 240 gives the corners 0, 0 and 319, 239.
        lv_area_set(&obj->coords, 0, 0, lv_display_get_horizontal_resolution(disp) - 1,
                    lv_display_get_vertical_resolution(disp) - 1);
        disp->screens = static_cast<lv_obj_t**>(lv_realloc(disp->screens, (disp->screen_cnt + 1) * sizeof(lv_obj_t*)));
        LV_ASSERT_MALLOC(disp->screens);
        disp->screens[disp->screen_cnt++] = obj;
    }
    return obj;
}

// Allocates and links only, so the caller must follow with lv_obj_class_init_obj. A null parent
// makes a screen on the default display, which has to exist by then.
lv_obj_t* lv_obj_class_create_obj(const lv_obj_class_t* class_p, lv_obj_t* parent) {
    return obj_alloc(class_p, parent, parent ? nullptr : lv_display_get_default());
}

lv_obj_t* lv_obj_create_screen(lv_display_t* disp) {
    lv_obj_t* obj = obj_alloc(&lv_obj_class, nullptr, disp);
    lv_obj_class_init_obj(obj);
    return obj;
}

// Base constructors run first, so a derived constructor can rely on what its bases have set up.
static void construct(const lv_obj_class_t* class_p, lv_obj_t* obj) {
    if(class_p->base_class) construct(class_p->base_class, obj);
    if(class_p->constructor_cb) class_p->constructor_cb(class_p, obj);
}

// The nearest class that does not say INHERIT decides. A chain where no class decides counts as
// false.
static bool class_group_def(const lv_obj_class_t* c) {
    for(; c; c = c->base_class) {
        if(c->group_def != LV_OBJ_CLASS_GROUP_DEF_INHERIT) return c->group_def == LV_OBJ_CLASS_GROUP_DEF_TRUE;
    }
    return false;
}

// Objects whose theme and constructors are running: their style changes are told once, after construction, so
// no class handler sees an object its constructor has not made yet.
static lv_obj_t* g_constructing[16];
// Works as a stack depth: a constructor that creates a child enters lv_obj_class_init_obj again
// before the outer call has popped its own entry.
static uint32_t g_constructing_cnt;

static bool is_constructing(const lv_obj_t* obj) {
    for(uint32_t i = 0; i < g_constructing_cnt; i++) {
        if(g_constructing[i] == obj) return true;
    }
    return false;
}

void lv_obj_class_init_obj(lv_obj_t* obj) {
    LV_ASSERT_NULL(obj);
    lv_obj_mark_layout_as_dirty(obj);
    LV_ASSERT_MSG(g_constructing_cnt < sizeof(g_constructing) / sizeof(g_constructing[0]), "objects nested too deep");
    g_constructing[g_constructing_cnt++] = obj;
    // Theme and constructors run while obj is on the stack, so lv_obj_refresh_style returns early
    // for it and the styles they add send no event yet.
    lv_theme_apply(obj);
    construct(obj->class_p, obj);
    g_constructing_cnt--;
    // With obj off the stack, this sends the style event that was held back. A handler may delete
    // obj in response, hence the check that follows.
    lv_obj_refresh_style(obj, LV_PART_ANY, LV_STYLE_PROP_INV);
    if(!lv_obj_is_valid(obj)) return;
    lv_obj_invalidate(obj);
    if(class_group_def(obj->class_p) && lv_global.default_group) lv_group_add_obj(lv_global.default_group, obj);
    lv_obj_t* parent = obj->parent;
    if(parent) {
        // The parent's handlers may delete the parent or the new object, so both are checked
        // before each further use.
        if(lv_obj_send_event(parent, LV_EVENT_CHILD_CHANGED, obj) != LV_RESULT_OK) return;
        if(!lv_obj_is_valid(obj)) return;
        if(lv_obj_send_event(parent, LV_EVENT_CHILD_CREATED, obj) != LV_RESULT_OK) return;
        if(!lv_obj_is_valid(obj)) return;
    }
    lv_display_t* disp = lv_obj_get_display(obj);
    if(disp) lv_display_send_event(disp, LV_EVENT_CREATE, obj);
}

lv_obj_t* lv_obj_create(lv_obj_t* parent) {
    lv_obj_t* obj = lv_obj_class_create_obj(&lv_obj_class, parent);
    lv_obj_class_init_obj(obj);
    return obj;
}

static void async_forget(lv_obj_t* obj) {
    for(uint32_t i = 0; i < lv_global.async_delete_cnt; i++) {
        // Blanks the slot instead of closing the gap, because async_delete_run may be walking the
        // list by index at this moment. The loop goes on after a match since the same object can
        // be queued twice.
        if(lv_global.async_delete[i] == obj) lv_global.async_delete[i] = nullptr;
    }
}

static void delete_core(lv_obj_t* obj) {
    if(obj->being_deleted) return;
    // Set before the event, so that a handler which deletes the same object again returns at once.
    // The event goes out while children, styles and class data are still in place.
    obj->being_deleted = true;
    lv_obj_send_event(obj, LV_EVENT_DELETE, nullptr);
    while(obj->child_cnt) delete_core(obj->children[0]);
    lv_group_obj_deleted(obj);
    lv_anim_var_deleted(obj);
    // Destructors run from the derived class down to the root, the reverse of construct, so a
    // derived destructor can still use its base's data.
    for(const lv_obj_class_t* c = obj->class_p; c; c = c->base_class) {
        if(c->destructor_cb) c->destructor_cb(c, obj);
    }
    if(obj->parent) children_remove(obj->parent, obj);
    else lv_display_screen_deleted(obj);
    lv_event_list_free(&obj->event_list);
    for(uint32_t i = 0; i < obj->style_cnt; i++) {
        // Only local styles belong to the object. The others are shared and owned by the caller,
        // so just their array entries go.
        if(obj->styles[i].is_local) {
            lv_style_reset(obj->styles[i].style);
            lv_free(obj->styles[i].style);
        }
    }
    lv_free(obj->styles);
    lv_free(obj->children);
    lv_event_mark_deleted(obj);
    // A pointer left in the async list would be deleted a second time after its memory is
    // released.
    async_forget(obj);
    lv_free(obj);
}

void lv_obj_delete(lv_obj_t* obj) {
    LV_ASSERT_NULL(obj);
    if(obj->being_deleted) return;
    // The repaint needs the area the object still has, and the parent is read now because
    // delete_core frees obj.
    lv_obj_invalidate(obj);
    lv_obj_t* parent = obj->parent;
    delete_core(obj);
    // A parent that is itself being deleted needs no new layout and gets no child events.
    if(parent && !parent->being_deleted) {
        lv_obj_mark_layout_as_dirty(parent);
        if(lv_obj_send_event(parent, LV_EVENT_CHILD_CHANGED, obj) != LV_RESULT_OK) return;
        lv_obj_send_event(parent, LV_EVENT_CHILD_DELETED, obj);
    }
}

static void async_delete_run(lv_timer_t* timer) {
    // The timer is kept and sleeps until lv_obj_delete_async resumes it.
    lv_timer_pause(timer);
    // Deleting may queue more; take the list as it stands.
    for(uint32_t i = 0; i < lv_global.async_delete_cnt; i++) {
        // The array and the count are read from lv_global on each pass: a delete handler may queue
        // more objects, which can move the array, and those entries are handled in this same run.
        lv_obj_t* obj = lv_global.async_delete[i];
        lv_global.async_delete[i] = nullptr;
        if(obj) lv_obj_delete(obj);
    }
    lv_global.async_delete_cnt = 0;
}

// Puts the delete off to a timer run, so a handler can ask for the removal of the object it is
// working on. An object queued twice is deleted once, as the first delete blanks the other slot
// through async_forget.
void lv_obj_delete_async(lv_obj_t* obj) {
    if(lv_global.async_delete_cnt == lv_global.async_delete_capacity) {
        const uint32_t capacity = lv_global.async_delete_capacity ? lv_global.async_delete_capacity * 2 : 4;
        lv_global.async_delete =
            static_cast<lv_obj_t**>(lv_realloc(lv_global.async_delete, capacity * sizeof(lv_obj_t*)));
        lv_global.async_delete_capacity = capacity;
    }
    lv_global.async_delete[lv_global.async_delete_cnt++] = obj;
    // One timer serves all requests. It is created on first use and made ready again for each new
    // entry.
    if(!lv_global.async_timer) lv_global.async_timer = lv_timer_create(async_delete_run, 0, nullptr);
    lv_timer_resume(lv_global.async_timer);
    lv_timer_ready(lv_global.async_timer);
}

// Takes the last child first, so children_remove has no later siblings to shift.
void lv_obj_clean(lv_obj_t* obj) {
    while(obj->child_cnt) lv_obj_delete(obj->children[obj->child_cnt - 1]);
}

static bool valid_in(const lv_obj_t* root, const lv_obj_t* obj) {
    if(root == obj) return true;
    for(uint32_t i = 0; i < root->child_cnt; i++) {
        if(valid_in(root->children[i], obj)) return true;
    }
    return false;
}

// Searches the screens of all displays by address and does not read through obj, so a pointer to
// an already freed object may be passed. It says only that some live object has this address. The
// cost grows with the size of the trees.
bool lv_obj_is_valid(const lv_obj_t* obj) {
    if(!obj) return false;
    for(lv_display_t* d = lv_global.displays; d; d = d->next) {
        for(uint32_t i = 0; i < d->screen_cnt; i++) {
            if(valid_in(d->screens[i], obj)) return true;
        }
    }
    return false;
}

lv_obj_t* lv_obj_get_parent(const lv_obj_t* obj) {
    return obj ? obj->parent : nullptr;
}

// The new parent must not be obj or one of its descendants, or the walks along the parent links
// would not end.
void lv_obj_set_parent(lv_obj_t* obj, lv_obj_t* parent) {
    LV_ASSERT_NULL(obj);
    LV_ASSERT_NULL(parent);
    if(!obj->parent) {
        LV_LOG_WARN("Can't set the parent of a screen");
        return;
    }
    if(obj->parent == parent) return;
    // Asks for a repaint of the old place before the object leaves it.
    lv_obj_invalidate(obj);
    lv_obj_t* old = obj->parent;
    children_remove(old, obj);
    children_reserve(parent);
    // The object becomes the last child, the same place lv_obj_move_foreground gives it.
    parent->children[parent->child_cnt++] = obj;
    obj->parent = parent;
    lv_obj_mark_layout_as_dirty(old);
    lv_obj_mark_layout_as_dirty(obj);
    // Inherited properties now come from other ancestors, so the whole subtree has to hear of a
    // style change.
    lv_obj_style_changed_deep(obj);
    if(lv_obj_send_event(old, LV_EVENT_CHILD_CHANGED, obj) != LV_RESULT_OK) return;
    lv_obj_send_event(parent, LV_EVENT_CHILD_CHANGED, obj);
}

lv_obj_t* lv_obj_get_screen(const lv_obj_t* obj) {
    while(obj && obj->parent) obj = obj->parent;
    return const_cast<lv_obj_t*>(obj);
}

lv_display_t* lv_obj_get_display(const lv_obj_t* obj) {
    const lv_obj_t* scr = lv_obj_get_screen(obj);
    return scr ? scr->display : nullptr;
}

lv_obj_t* lv_obj_get_child(const lv_obj_t* obj, int32_t idx) {
    if(!obj) return nullptr;
    const int32_t count = int32_t(obj->child_cnt);
    // Negative indexes count from the end: with 3 children, -1 becomes 2, while -4 becomes -1 and
    // gives null.
    if(idx < 0) idx += count;
    if(idx < 0 || idx >= count) return nullptr;
    return obj->children[idx];
}

uint32_t lv_obj_get_child_count(const lv_obj_t* obj) {
    return obj ? obj->child_cnt : 0;
}

// Gives -1 for null and for a screen, which has no parent to be counted in.
int32_t lv_obj_get_index(const lv_obj_t* obj) {
    if(!obj || !obj->parent) return -1;
    for(uint32_t i = 0; i < obj->parent->child_cnt; i++) {
        if(obj->parent->children[i] == obj) return int32_t(i);
    }
    return -1;
}

void lv_obj_move_to_index(lv_obj_t* obj, int32_t index) {
    lv_obj_t* parent = obj->parent;
    if(!parent) {
        LV_LOG_WARN("parent is NULL");
        return;
    }
    const int32_t count = int32_t(parent->child_cnt);
    if(index < 0) index += count;
    if(index < 0 || index >= count) return;
    const int32_t old = lv_obj_get_index(obj);
    if(old == index) return;
    // Only the siblings between the two places shift by one. In A, B, C, D, moving A to 2 gives B,
    // C, A, D, and moving D to 1 gives A, D, B, C.
    if(old < index) {
        std::memmove(&parent->children[old], &parent->children[old + 1], size_t(index - old) * sizeof(lv_obj_t*));
    } else {
        std::memmove(&parent->children[index + 1], &parent->children[index], size_t(old - index) * sizeof(lv_obj_t*));
    }
    parent->children[index] = obj;
    lv_obj_mark_layout_as_dirty(parent);
    lv_obj_invalidate(parent);
    lv_obj_send_event(parent, LV_EVENT_CHILD_CHANGED, nullptr);
}

void lv_obj_move_foreground(lv_obj_t* obj) {
    lv_obj_move_to_index(obj, -1);
}

void lv_obj_move_background(lv_obj_t* obj) {
    lv_obj_move_to_index(obj, 0);
}

// Matches the exact class only. lv_obj_has_class also accepts the classes it derives from.
bool lv_obj_check_type(const lv_obj_t* obj, const lv_obj_class_t* class_p) {
    return obj && obj->class_p == class_p;
}

bool lv_obj_has_class(const lv_obj_t* obj, const lv_obj_class_t* class_p) {
    for(const lv_obj_class_t* c = obj ? obj->class_p : nullptr; c; c = c->base_class) {
        if(c == class_p) return true;
    }
    return false;
}

const lv_obj_class_t* lv_obj_get_class(const lv_obj_t* obj) {
    return obj->class_p;
}

void lv_obj_update_flag(lv_obj_t* obj, lv_obj_flag_t f, bool v) {
    if(v) lv_obj_add_flag(obj, f);
    else lv_obj_remove_flag(obj, f);
}

static void flags_changed(lv_obj_t* obj, lv_obj_flag_t changed) {
    // These flags decide whether the parent places the object, so the siblings may move too and
    // the parent's layout is marked as well.
    if(changed & (LV_OBJ_FLAG_HIDDEN | LV_OBJ_FLAG_IGNORE_LAYOUT | LV_OBJ_FLAG_FLOATING)) {
        if(obj->parent) lv_obj_mark_layout_as_dirty(obj->parent);
        lv_obj_mark_layout_as_dirty(obj);
    }
    if(changed & LV_OBJ_FLAG_SCROLLABLE) lv_obj_invalidate(obj);
}

void lv_obj_add_flag(lv_obj_t* obj, lv_obj_flag_t f) {
    LV_ASSERT_NULL(obj);
    // Keeps only the bits that are new: flags 0b0101 with f 0b0110 gives 0b0010. When no bit
    // changes there is no repaint and no layout.
    const lv_obj_flag_t changed = f & ~obj->flags;
    if(!changed) return;
    // The repaint is asked for while the object still counts as visible. lv_obj_remove_flag does
    // it after clearing the bit for the same reason.
    if(changed & LV_OBJ_FLAG_HIDDEN) lv_obj_invalidate(obj);
    obj->flags |= f;
    flags_changed(obj, changed);
}

void lv_obj_remove_flag(lv_obj_t* obj, lv_obj_flag_t f) {
    LV_ASSERT_NULL(obj);
    const lv_obj_flag_t changed = f & obj->flags;
    if(!changed) return;
    obj->flags &= ~f;
    if(changed & LV_OBJ_FLAG_HIDDEN) lv_obj_invalidate(obj);
    flags_changed(obj, changed);
}

bool lv_obj_has_flag(const lv_obj_t* obj, lv_obj_flag_t f) {
    // Needs all the bits of f, where lv_obj_has_flag_any needs one. With f = 0 this is true and
    // the other is false.
    return (obj->flags & f) == f;
}

bool lv_obj_has_flag_any(const lv_obj_t* obj, lv_obj_flag_t f) {
    return (obj->flags & f) != 0;
}

static void state_set(lv_obj_t* obj, lv_state_t state) {
    if(obj->state == state) return;
    // Marks the area under the old state's look. The refresh below does the same for the new one,
    // which may differ in size, and an unchanged state does neither.
    lv_obj_invalidate(obj);
    obj->state = state;
    lv_obj_refresh_style(obj, LV_PART_ANY, LV_STYLE_PROP_INV);
}

void lv_obj_add_state(lv_obj_t* obj, lv_state_t state) {
    state_set(obj, lv_state_t(obj->state | state));
}

void lv_obj_remove_state(lv_obj_t* obj, lv_state_t state) {
    state_set(obj, lv_state_t(obj->state & ~state));
}

void lv_obj_set_state(lv_obj_t* obj, lv_state_t state, bool v) {
    if(v) lv_obj_add_state(obj, state);
    else lv_obj_remove_state(obj, state);
}

lv_state_t lv_obj_get_state(const lv_obj_t* obj) {
    return obj->state;
}

bool lv_obj_has_state(const lv_obj_t* obj, lv_state_t state) {
    // One shared bit is enough, unlike lv_obj_has_flag, and asking for state 0 gives false.
    return (obj->state & state) != 0;
}

void lv_obj_set_user_data(lv_obj_t* obj, void* user_data) {
    obj->user_data = user_data;
}

void* lv_obj_get_user_data(const lv_obj_t* obj) {
    return obj->user_data;
}

// Styles

static void styles_insert(lv_obj_t* obj, uint32_t at, lv_style_t* style, lv_style_selector_t selector, bool is_local) {
    obj->styles = static_cast<lv_obj_style_t*>(lv_realloc(obj->styles, (obj->style_cnt + 1) * sizeof(lv_obj_style_t)));
    LV_ASSERT_MALLOC(obj->styles);
    // Opens a slot at index at, which may run from 0 to style_cnt. The array has to grow first,
    // since the last entry moves one place beyond the old end.
    std::memmove(&obj->styles[at + 1], &obj->styles[at], (obj->style_cnt - at) * sizeof(lv_obj_style_t));
    obj->styles[at].style = style;
    obj->styles[at].selector = selector;
    obj->styles[at].is_local = is_local;
    obj->style_cnt++;
}

void lv_obj_add_style(lv_obj_t* obj, lv_style_t* style, lv_style_selector_t selector) {
    LV_ASSERT_NULL(obj);
    LV_ASSERT_NULL(style);
    // Drops an earlier entry with the same style and selector, so adding it again moves it to the
    // front of the added styles instead of listing it twice. Only the pointer is stored, so the
    // style must outlive its use here.
    lv_obj_remove_style(obj, style, selector);
    // Local styles first, then the styles added later ahead of the earlier ones.
    uint32_t at = 0;
    while(at < obj->style_cnt && obj->styles[at].is_local) at++;
    styles_insert(obj, at, style, selector, false);
    lv_obj_refresh_style(obj, lv_obj_style_get_selector_part(selector), LV_STYLE_PROP_INV);
}

// The wildcards LV_PART_ANY and LV_STATE_ANY count only in want. Part and state must both match.
static bool selector_matches(lv_style_selector_t have, lv_style_selector_t want) {
    const lv_part_t part = lv_obj_style_get_selector_part(want);
    const lv_state_t state = lv_obj_style_get_selector_state(want);
    return (part == LV_PART_ANY || lv_obj_style_get_selector_part(have) == part) &&
           (state == LV_STATE_ANY || lv_obj_style_get_selector_state(have) == state);
}

// A null style matches any style, which is how lv_obj_remove_style_all empties the list. Matching
// local styles are freed, shared ones just unlinked.
void lv_obj_remove_style(lv_obj_t* obj, lv_style_t* style, lv_style_selector_t selector) {
    bool removed = false;
    uint32_t i = 0;
    while(i < obj->style_cnt) {
        lv_obj_style_t* s = &obj->styles[i];
        if((style && s->style != style) || !selector_matches(s->selector, selector)) {
            i++;
            continue;
        }
        if(s->is_local) {
            lv_style_reset(s->style);
            lv_free(s->style);
        }
        // The next entry slides into slot i, so i is not advanced after a removal.
        std::memmove(&obj->styles[i], &obj->styles[i + 1], (obj->style_cnt - i - 1) * sizeof(lv_obj_style_t));
        obj->style_cnt--;
        removed = true;
    }
    if(removed) lv_obj_refresh_style(obj, LV_PART_ANY, LV_STYLE_PROP_INV);
}

void lv_obj_remove_style_all(lv_obj_t* obj) {
    lv_obj_remove_style(obj, nullptr, LV_PART_ANY | LV_STATE_ANY);
}

// Keeps one local style for each selector. With create false, a missing one gives null and the
// list stays unchanged.
static lv_style_t* local_style(lv_obj_t* obj, lv_style_selector_t selector, bool create) {
    for(uint32_t i = 0; i < obj->style_cnt; i++) {
        if(obj->styles[i].is_local && obj->styles[i].selector == selector) return obj->styles[i].style;
    }
    if(!create) return nullptr;
    lv_style_t* style = static_cast<lv_style_t*>(lv_malloc_zeroed(sizeof(lv_style_t)));
    LV_ASSERT_MALLOC(style);
    styles_insert(obj, 0, style, selector, true);
    return style;
}

void lv_obj_set_local_style_prop(lv_obj_t* obj, lv_style_prop_t prop, lv_style_value_t value,
                                 lv_style_selector_t selector) {
    LV_ASSERT_NULL(obj);
    // The first property set for a selector creates its local style, and later ones go into the
    // same style.
    lv_style_set_prop(local_style(obj, selector, true), prop, value);
    lv_obj_refresh_style(obj, lv_obj_style_get_selector_part(selector), prop);
}

bool lv_obj_remove_local_style_prop(lv_obj_t* obj, lv_style_prop_t prop, lv_style_selector_t selector) {
    lv_style_t* style = local_style(obj, selector, false);
    // False means there was nothing to remove, and then no refresh is sent. A local style that
    // becomes empty stays in the list.
    if(!style || !lv_style_remove_prop(style, prop)) return false;
    lv_obj_refresh_style(obj, lv_obj_style_get_selector_part(selector), prop);
    return true;
}

// Looks for this exact selector, whatever state the object is in, and does not ask the ancestors.
bool lv_obj_has_style_prop(const lv_obj_t* obj, lv_style_selector_t selector, lv_style_prop_t prop) {
    lv_style_value_t v;
    for(uint32_t i = 0; i < obj->style_cnt; i++) {
        if(obj->styles[i].selector == selector && lv_style_get_prop(obj->styles[i].style, prop, &v)) return true;
    }
    return false;
}

// Picks the value for the current state from the styles of one part. A higher state value beats a
// lower one, even when the lower one is local. Between equal states the first entry wins, so local
// styles beat added ones and newer ones beat older ones.
static bool get_prop_core(const lv_obj_t* obj, lv_part_t part, lv_style_prop_t prop, lv_style_value_t* out) {
    const lv_state_t state = obj->state;
    const lv_state_t state_inv = lv_state_t(~state);
    int32_t best = -1;
    for(uint32_t i = 0; i < obj->style_cnt; i++) {
        const lv_obj_style_t* s = &obj->styles[i];
        if(lv_obj_style_get_selector_part(s->selector) != part) continue;
        const lv_state_t st = lv_obj_style_get_selector_state(s->selector);
        // Skips a style that needs a state bit the object lacks. With state 0b0011, styles for
        // 0b0001 and 0b0010 qualify and the second wins, while 0b0100 is skipped.
        if(st & state_inv) continue;
        if(int32_t(st) <= best) continue;
        const int found = lv_style_find_prop(s->style, prop);
        // best is raised only when the property is found, so a style without it does not hide a
        // weaker one that has it.
        if(found < 0) continue;
        *out = s->style->values[found];
        // No other usable state can be higher than an exact match, so the search ends here.
        if(st == state) return true;
        best = st;
    }
    return best >= 0;
}

lv_style_value_t lv_obj_get_style_prop(const lv_obj_t* obj, lv_part_t part, lv_style_prop_t prop) {
    const bool inherit = lv_style_prop_is_inherited(prop);
    lv_style_value_t v;
    for(const lv_obj_t* o = obj; o; o = o->parent) {
        if(get_prop_core(o, part, prop, &v)) return v;
        if(!inherit) break;
        // Ancestors are asked for their main part, whichever part the search began with.
        part = LV_PART_MAIN;
    }
    // Size falls back to the nearest class with a nonzero default before the general default.
    // Screens skip this step.
    if((prop == LV_STYLE_WIDTH || prop == LV_STYLE_HEIGHT) && obj->parent) {
        for(const lv_obj_class_t* c = obj->class_p; c; c = c->base_class) {
            const int32_t def = prop == LV_STYLE_WIDTH ? c->width_def : c->height_def;
            if(def) {
                v.num = def;
                return v;
            }
        }
    }
    return lv_style_prop_get_default(prop);
}

// A property that changes size or position has to be listed here, or setting it will repaint
// without a new layout. LV_STYLE_PROP_INV is listed because callers pass it when they can't name a
// single property.
static bool prop_affects_layout(lv_style_prop_t prop) {
    switch(prop) {
    case LV_STYLE_PROP_INV:
    case LV_STYLE_WIDTH:
    case LV_STYLE_MIN_WIDTH:
    case LV_STYLE_MAX_WIDTH:
    case LV_STYLE_HEIGHT:
    case LV_STYLE_MIN_HEIGHT:
    case LV_STYLE_MAX_HEIGHT:
    case LV_STYLE_X:
    case LV_STYLE_Y:
    case LV_STYLE_ALIGN:
    case LV_STYLE_TRANSLATE_X:
    case LV_STYLE_TRANSLATE_Y:
    case LV_STYLE_PAD_TOP:
    case LV_STYLE_PAD_BOTTOM:
    case LV_STYLE_PAD_LEFT:
    case LV_STYLE_PAD_RIGHT:
    case LV_STYLE_PAD_ROW:
    case LV_STYLE_PAD_COLUMN:
    case LV_STYLE_MARGIN_TOP:
    case LV_STYLE_MARGIN_BOTTOM:
    case LV_STYLE_MARGIN_LEFT:
    case LV_STYLE_MARGIN_RIGHT:
    case LV_STYLE_BORDER_WIDTH:
    case LV_STYLE_LAYOUT:
    case LV_STYLE_FLEX_FLOW:
    case LV_STYLE_FLEX_MAIN_PLACE:
    case LV_STYLE_FLEX_CROSS_PLACE:
    case LV_STYLE_FLEX_TRACK_PLACE:
    case LV_STYLE_FLEX_GROW:
    case LV_STYLE_TEXT_FONT:
    case LV_STYLE_TEXT_LETTER_SPACE:
    case LV_STYLE_TEXT_LINE_SPACE:
        return true;
    default:
        return false;
    }
}

static void style_changed_children(lv_obj_t* obj) {
    for(uint32_t i = 0; i < obj->child_cnt; i++) {
        lv_obj_t* child = obj->children[i];
        lv_obj_invalidate(child);
        lv_obj_mark_layout_as_dirty(child);
        // The child may be gone after its handler ran, so its subtree is entered only on an OK
        // result.
        if(lv_obj_send_event(child, LV_EVENT_STYLE_CHANGED, nullptr) != LV_RESULT_OK) continue;
        style_changed_children(child);
    }
}

void lv_obj_style_changed_deep(lv_obj_t* obj) {
    lv_obj_refresh_style(obj, LV_PART_ANY, LV_STYLE_PROP_INV);
}

// Objects being deleted or constructed are left out. part only decides whether the children are
// told, while prop also decides whether layouts are marked.
void lv_obj_refresh_style(lv_obj_t* obj, lv_part_t part, lv_style_prop_t prop) {
    LV_ASSERT_NULL(obj);
    if(obj->being_deleted || is_constructing(obj)) return;
    lv_obj_invalidate(obj);
    if(prop_affects_layout(prop)) {
        lv_obj_mark_layout_as_dirty(obj);
        // A child's size or margin can move its siblings, so the parent's layout is marked too.
        if(obj->parent) lv_obj_mark_layout_as_dirty(obj->parent);
    }
    if(lv_obj_send_event(obj, LV_EVENT_STYLE_CHANGED, nullptr) != LV_RESULT_OK) return;
    // Repeated because the handler may have changed the area the object covers.
    lv_obj_invalidate(obj);
    // Children inherit only from the main part, so a change to another part, or to a property that
    // isn't inherited, stops at this object.
    if((part == LV_PART_ANY || part == LV_PART_MAIN) &&
       (prop == LV_STYLE_PROP_INV || lv_style_prop_is_inherited(prop))) {
        style_changed_children(obj);
    }
}

static void report_in(lv_obj_t* obj, lv_style_t* style) {
    for(uint32_t i = 0; i < obj->style_cnt; i++) {
        if(obj->styles[i].style == style) {
            lv_obj_refresh_style(obj, LV_PART_ANY, LV_STYLE_PROP_INV);
            // One refresh covers the object, even when the style is attached under several
            // selectors.
            break;
        }
    }
    for(uint32_t i = 0; i < obj->child_cnt; i++) report_in(obj->children[i], style);
}

// Visits the screens of all displays, so changing a shared style costs a walk over the full trees.
// Make several edits to a style first and report once.
void lv_obj_report_style_change(lv_style_t* style) {
    for(lv_display_t* d = lv_global.displays; d; d = d->next) {
        for(uint32_t i = 0; i < d->screen_cnt; i++) report_in(d->screens[i], style);
    }
}

// Makes a setter and a getter for each entry of LV_STYLE_PROPS: the entry for pad_left gives
// lv_obj_set_style_pad_left and lv_obj_get_style_pad_left. The value is zeroed first because
// member may fill only part of it. The setter writes a local style, while the getter returns the
// resolved value, with inheritance and defaults.
#define LV_OBJ_STYLE_DEF_(NAME, name, type, member, inherit)                                                           \
    void lv_obj_set_style_##name(lv_obj_t* obj, type value, lv_style_selector_t selector) {                            \
        lv_style_value_t v;                                                                                            \
        std::memset(&v, 0, sizeof(v));                                                                                 \
        v.member = (decltype(v.member))(value);                                                                        \
        lv_obj_set_local_style_prop(obj, LV_STYLE_##NAME, v, selector);                                                \
    }                                                                                                                  \
    type lv_obj_get_style_##name(const lv_obj_t* obj, lv_part_t part) {                                                \
        return (type)(lv_obj_get_style_prop(obj, part, LV_STYLE_##NAME).member);                                       \
    }
LV_STYLE_PROPS(LV_OBJ_STYLE_DEF_)
#undef LV_OBJ_STYLE_DEF_

void lv_obj_set_style_pad_all(lv_obj_t* obj, int32_t value, lv_style_selector_t selector) {
    // Each call refreshes the object on its own, so handlers of LV_EVENT_STYLE_CHANGED run four
    // times and see the sides change one by one.
    lv_obj_set_style_pad_left(obj, value, selector);
    lv_obj_set_style_pad_right(obj, value, selector);
    lv_obj_set_style_pad_top(obj, value, selector);
    lv_obj_set_style_pad_bottom(obj, value, selector);
}

void lv_obj_set_style_pad_hor(lv_obj_t* obj, int32_t value, lv_style_selector_t selector) {
    lv_obj_set_style_pad_left(obj, value, selector);
    lv_obj_set_style_pad_right(obj, value, selector);
}

void lv_obj_set_style_pad_ver(lv_obj_t* obj, int32_t value, lv_style_selector_t selector) {
    lv_obj_set_style_pad_top(obj, value, selector);
    lv_obj_set_style_pad_bottom(obj, value, selector);
}

void lv_obj_set_style_pad_gap(lv_obj_t* obj, int32_t value, lv_style_selector_t selector) {
    // The gaps lie between children, so the outer padding stays as it is.
    lv_obj_set_style_pad_row(obj, value, selector);
    lv_obj_set_style_pad_column(obj, value, selector);
}

void lv_obj_set_style_margin_all(lv_obj_t* obj, int32_t value, lv_style_selector_t selector) {
    lv_obj_set_style_margin_left(obj, value, selector);
    lv_obj_set_style_margin_right(obj, value, selector);
    lv_obj_set_style_margin_top(obj, value, selector);
    lv_obj_set_style_margin_bottom(obj, value, selector);
}

void lv_obj_set_style_size(lv_obj_t* obj, int32_t width, int32_t height, lv_style_selector_t selector) {
    // The width is set and announced first, so a style handler can see the new width with the old
    // height.
    lv_obj_set_style_width(obj, width, selector);
    lv_obj_set_style_height(obj, height, selector);
}

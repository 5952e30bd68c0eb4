// Event lists and dispatch. A callback may delete the object it runs for (or any other): every event under
// way is on a stack, deletion marks the events whose target it frees, and dispatch stops at once for those.

#include "lv_private.h"

#include <cstring>

// Capacity grows 0, 2, 4, 8. Entries are allocated one by one and the array holds pointers to
// them, so growing it does not move an entry and the pointer given through out stays valid until
// that entry is freed.
void lv_event_list_add(lv_event_list_t* list, lv_event_cb_t cb, lv_event_code_t filter, void* user_data,
                       lv_event_dsc_t** out) {
    if(list->count == list->capacity) {
        const uint32_t capacity = list->capacity ? list->capacity * 2 : 2;
        list->dsc = static_cast<lv_event_dsc_t**>(lv_realloc(list->dsc, capacity * sizeof(lv_event_dsc_t*)));
        LV_ASSERT_MALLOC(list->dsc);
        list->capacity = capacity;
    }
    lv_event_dsc_t* dsc = static_cast<lv_event_dsc_t*>(lv_malloc_zeroed(sizeof(lv_event_dsc_t)));
    LV_ASSERT_MALLOC(dsc);
    dsc->cb = cb;
    dsc->filter = filter;
    dsc->user_data = user_data;
    list->dsc[list->count++] = dsc;
    if(out) *out = dsc;
}

// Frees the marked entries and closes the gaps, keeping the order of the rest: A, removed B, C
// becomes A, C. Indexes shift, so it must not run while a loop over this list is under way.
static void list_compact(lv_event_list_t* list) {
    uint32_t w = 0;
    for(uint32_t r = 0; r < list->count; r++) {
        if(list->dsc[r]->removed) {
            lv_free(list->dsc[r]);
        } else {
            list->dsc[w++] = list->dsc[r];
        }
    }
    list->count = w;
}

// Removes at most one entry: the given descriptor if which is set, otherwise the first live one
// with this callback. A callback added twice therefore needs two calls. Entries already marked are
// skipped, so the second call finds the second one even while an event runs.
static bool remove_where(lv_event_list_t* list, lv_event_cb_t cb, lv_event_dsc_t* which) {
    for(uint32_t i = 0; i < list->count; i++) {
        lv_event_dsc_t* dsc = list->dsc[i];
        if(dsc->removed) continue;
        if((which && dsc == which) || (!which && dsc->cb == cb)) {
            dsc->removed = true;
            // While any event runs, a list under iteration must keep its entries in place.
            if(!lv_global.event_stack) list_compact(list);
            return true;
        }
    }
    return false;
}

bool lv_event_list_remove_cb(lv_event_list_t* list, lv_event_cb_t cb) {
    return remove_where(list, cb, nullptr);
}

// Frees the entries without regard to running events, so a dispatch over this list must see its
// event marked deleted and leave the list alone.
void lv_event_list_free(lv_event_list_t* list) {
    for(uint32_t i = 0; i < list->count; i++) lv_free(list->dsc[i]);
    lv_free(list->dsc);
    std::memset(list, 0, sizeof(*list));
}

bool lv_event_list_run(lv_event_list_t* list, lv_event_t* e) {
    // Count and array are read anew on each pass, since a callback may add handlers and move the
    // array. A handler added during the run is reached in the same run if its filter matches.
    for(uint32_t i = 0; i < list->count; i++) {
        lv_event_dsc_t* dsc = list->dsc[i];
        if(dsc->removed || (dsc->filter != LV_EVENT_ALL && dsc->filter != e->code)) continue;
        e->user_data = dsc->user_data;
        dsc->cb(e);
        // The list may have been freed along with the target, so return before touching it or dsc
        // again.
        if(e->deleted) return false;
        if(e->stop_processing) break;
    }
    // An event with no predecessor is the outermost, so no other dispatch can be iterating here.
    // Nested runs leave the marked entries in place.
    if(e->prev == nullptr) list_compact(list);
    return true;
}

// Links the caller's event into the global stack without copying it, so it must stay alive until
// popped, and pops must come in reverse order of pushes.
void lv_event_push(lv_event_t* e) {
    e->prev = lv_global.event_stack;
    lv_global.event_stack = e;
}

void lv_event_pop(lv_event_t* e) {
    lv_global.event_stack = e->prev;
}

void lv_event_mark_deleted(void* target) {
    // The whole stack is walked because a nested event may delete the target of an outer one; each
    // dispatch then stops as control returns to it.
    for(lv_event_t* e = lv_global.event_stack; e; e = e->prev) {
        if(e->current_target == target || e->original_target == target) e->deleted = true;
    }
}

lv_event_dsc_t* lv_obj_add_event_cb(lv_obj_t* obj, lv_event_cb_t cb, lv_event_code_t filter, void* user_data) {
    LV_ASSERT_NULL(obj);
    lv_event_dsc_t* dsc = nullptr;
    lv_event_list_add(&obj->event_list, cb, filter, user_data, &dsc);
    return dsc;
}

bool lv_obj_remove_event_cb(lv_obj_t* obj, lv_event_cb_t cb) {
    return remove_where(&obj->event_list, cb, nullptr);
}

bool lv_obj_remove_event_dsc(lv_obj_t* obj, lv_event_dsc_t* dsc) {
    return remove_where(&obj->event_list, nullptr, dsc);
}

uint32_t lv_obj_get_event_count(const lv_obj_t* obj) {
    uint32_t n = 0;
    // Marked entries can still sit in the list, so the raw count would be too high.
    for(uint32_t i = 0; i < obj->event_list.count; i++) n += obj->event_list.dsc[i]->removed ? 0 : 1;
    return n;
}

static const lv_obj_class_t* class_with_handler(const lv_obj_class_t* c) {
    while(c && !c->event_cb) c = c->base_class;
    return c;
}

// The class handler runs first, then the object's own callbacks unless the handler stopped
// processing. LV_RESULT_INVALID means the object was deleted on the way and the caller must not
// use it again.
lv_result_t lv_obj_send_event(lv_obj_t* obj, lv_event_code_t code, void* param) {
    if(!obj) return LV_RESULT_OK;
    lv_event_t e;
    std::memset(&e, 0, sizeof(e));
    e.current_target = obj;
    e.original_target = obj;
    e.code = code;
    e.param = param;
    lv_event_push(&e);
    const lv_obj_class_t* c = class_with_handler(obj->class_p);
    if(c) c->event_cb(c, &e);
    // Checked before the event list is reached, as the list is a member of the object the class
    // handler may have deleted.
    bool alive = !e.deleted;
    if(alive && !e.stop_processing) alive = lv_event_list_run(&obj->event_list, &e);
    lv_event_pop(&e);
    return alive ? LV_RESULT_OK : LV_RESULT_INVALID;
}

// class_p must be the class whose handler is calling, not the object's class. If a handler of B
// passed a derived class D, the search would start at B again and recurse without end. Classes
// without a handler are skipped.
lv_result_t lv_obj_event_base(const lv_obj_class_t* class_p, lv_event_t* e) {
    const lv_obj_class_t* base = class_p ? class_with_handler(class_p->base_class) : nullptr;
    if(base) base->event_cb(base, e);
    return e->deleted ? LV_RESULT_INVALID : LV_RESULT_OK;
}

lv_event_code_t lv_event_get_code(const lv_event_t* e) {
    return e->code;
}

void* lv_event_get_target(const lv_event_t* e) {
    return e->original_target;
}

void* lv_event_get_current_target(const lv_event_t* e) {
    return e->current_target;
}

lv_obj_t* lv_event_get_target_obj(const lv_event_t* e) {
    // Targets are stored untyped, so this cast holds only for events sent to an object.
    return static_cast<lv_obj_t*>(e->original_target);
}

lv_obj_t* lv_event_get_current_target_obj(const lv_event_t* e) {
    return static_cast<lv_obj_t*>(e->current_target);
}

void* lv_event_get_user_data(const lv_event_t* e) {
    // Set before each callback in the list, so it belongs to the one now running; class handlers
    // called by lv_obj_send_event see null.
    return e->user_data;
}

void* lv_event_get_param(const lv_event_t* e) {
    return e->param;
}

// The parameter is a layer only for these draw codes; for others it is refused rather than cast to
// the wrong type.
lv_layer_t* lv_event_get_layer(const lv_event_t* e) {
    switch(e->code) {
    case LV_EVENT_DRAW_MAIN_BEGIN:
    case LV_EVENT_DRAW_MAIN:
    case LV_EVENT_DRAW_MAIN_END:
    case LV_EVENT_DRAW_POST_BEGIN:
    case LV_EVENT_DRAW_POST:
    case LV_EVENT_DRAW_POST_END:
        return static_cast<lv_layer_t*>(e->param);
    default:
        LV_LOG_WARN("not a draw event");
        return nullptr;
    }
}

void lv_event_stop_processing(lv_event_t* e) {
    e->stop_processing = true;
}

lv_obj_t* lv_event_get_child(const lv_event_t* e) {
    if(e->code == LV_EVENT_CHILD_CHANGED || e->code == LV_EVENT_CHILD_CREATED || e->code == LV_EVENT_CHILD_DELETED) {
        return static_cast<lv_obj_t*>(e->param);
    }
    return nullptr;
}

// Focus groups: an ordered list of objects of which at most one is focused.

#include "lv_private.h"

#include <cstring>

// Members sit in a growable array in the order they were added, and each keeps a back pointer to
// its group, by which membership is tested; array and back pointer must therefore change together.
// Focus moves run through focus(), which swaps the FOCUSED state and sends the defocus and focus
// events. Handlers can call back into the group from those events, so its fields are brought up to
// date before an event goes out. Stepping, adding and removing only choose which member to hand to
// focus().
lv_group_t* lv_group_create(void) {
    lv_group_t* group = static_cast<lv_group_t*>(lv_malloc_zeroed(sizeof(lv_group_t)));
    LV_ASSERT_MALLOC(group);
    group->wrap = true;
    return group;
}

void lv_group_delete(lv_group_t* group) {
    if(!group) return;
    // The states are taken off directly, so the focused object gets no defocus event. The members
    // themselves live on without a group.
    if(group->focused) lv_obj_remove_state(group->focused, LV_STATE_FOCUSED | LV_STATE_EDITED);
    for(uint32_t i = 0; i < group->count; i++) group->objs[i]->group = nullptr;
    if(lv_global.default_group == group) lv_global.default_group = nullptr;
    lv_free(group->objs);
    lv_free(group);
}

void lv_group_set_default(lv_group_t* group) {
    lv_global.default_group = group;
}

lv_group_t* lv_group_get_default(void) {
    return lv_global.default_group;
}

static int32_t index_of(const lv_group_t* group, const lv_obj_t* obj) {
    for(uint32_t i = 0; i < group->count; i++) {
        if(group->objs[i] == obj) return int32_t(i);
    }
    return -1;
}

/** Moves the focus; false when a handler deleted the newly focused object. */
static bool focus(lv_group_t* group, lv_obj_t* obj) {
    if(group->focused == obj) return true;
    lv_obj_t* old = group->focused;
    // Set before the events, so a handler sees the new focus, and a nested focus change shows up
    // afterwards as a different pointer here.
    group->focused = obj;
    if(old) {
        lv_obj_remove_state(old, LV_STATE_FOCUSED | LV_STATE_EDITED);
        lv_obj_send_event(old, LV_EVENT_DEFOCUSED, group);
        // A defocus handler may have moved the focus already.
        if(group->focused != obj) return true;
    }
    if(!obj) return true;
    // Editing belongs to the group: while it is on, EDITED moves along with the focus.
    lv_obj_add_state(obj, LV_STATE_FOCUSED | (group->editing ? LV_STATE_EDITED : 0));
    return lv_obj_send_event(obj, LV_EVENT_FOCUSED, group) == LV_RESULT_OK;
}

void lv_group_add_obj(lv_group_t* group, lv_obj_t* obj) {
    LV_ASSERT_NULL(group);
    LV_ASSERT_NULL(obj);
    if(obj->group == group) return;
    // An object is in one group at a time. Leaving the old one may move the focus there.
    if(obj->group) lv_group_remove_obj(obj);
    if(group->count == group->capacity) {
        // Capacity goes 0, 4, 8, 16, so a run of additions rarely reallocates.
        const uint32_t capacity = group->capacity ? group->capacity * 2 : 4;
        group->objs = static_cast<lv_obj_t**>(lv_realloc(group->objs, capacity * sizeof(lv_obj_t*)));
        LV_ASSERT_MALLOC(group->objs);
        group->capacity = capacity;
    }
    group->objs[group->count++] = obj;
    obj->group = group;
    // The first member takes the focus.
    if(group->count == 1) focus(group, obj);
}

static void remove_at(lv_group_t* group, int32_t i) {
    // Closes the gap and keeps the order: removing index 1 of 4 moves 4 - 1 - 1 = 2 pointers,
    // removing the last moves none.
    std::memmove(&group->objs[i], &group->objs[i + 1], (group->count - uint32_t(i) - 1) * sizeof(lv_obj_t*));
    group->count--;
}

void lv_group_remove_obj(lv_obj_t* obj) {
    lv_group_t* group = obj->group;
    if(!group) return;
    const int32_t i = index_of(group, obj);
    obj->group = nullptr;
    if(i < 0) return;
    remove_at(group, i);
    if(group->focused != obj) return;
    lv_obj_remove_state(obj, LV_STATE_FOCUSED | LV_STATE_EDITED);
    // Cleared first so that focus() sends no defocus event to the removed object. Index i now
    // names its follower: taking 2 out of 3 members leaves no index 2, so member 1 is focused.
    group->focused = nullptr;
    // The focus moves to the next member, or the previous one at the end.
    if(group->count) focus(group, group->objs[uint32_t(i) < group->count ? i : i - 1]);
}

void lv_group_obj_deleted(lv_obj_t* obj) {
    lv_group_t* group = obj->group;
    if(!group) return;
    const int32_t i = index_of(group, obj);
    obj->group = nullptr;
    if(i < 0) return;
    remove_at(group, i);
    if(group->focused != obj) return;
    // Unlike lv_group_remove_obj, the states of the dying object are left alone.
    group->focused = nullptr;
    if(!group->count) return;
    // Siblings being deleted with it must not take the focus and scroll a dying parent.
    lv_obj_t* next = group->objs[uint32_t(i) < group->count ? uint32_t(i) : group->count - 1];
    // The walk starts at the candidate itself and climbs to the root. If it meets a deletion under
    // way, the group is left without a focus.
    for(lv_obj_t* o = next; o; o = o->parent) {
        if(o->being_deleted) return;
    }
    focus(group, next);
}

void lv_group_remove_all_objs(lv_group_t* group) {
    if(group->focused) lv_obj_remove_state(group->focused, LV_STATE_FOCUSED | LV_STATE_EDITED);
    for(uint32_t i = 0; i < group->count; i++) group->objs[i]->group = nullptr;
    // The array and its capacity stay for later additions.
    group->count = 0;
    group->focused = nullptr;
}

void lv_group_focus_obj(lv_obj_t* obj) {
    if(!obj || !obj->group) return;
    focus(obj->group, obj);
}

static void focus_step(lv_group_t* group, int32_t step) {
    if(!group->count) return;
    // With nothing focused this is -1, and a step forward then starts at the first member, a step
    // back at the last.
    int32_t i = group->focused ? index_of(group, group->focused) : -1;
    int32_t next = i + step;
    if(i < 0) next = step > 0 ? 0 : int32_t(group->count) - 1;
    // With 3 members and the focus on index 2, a step of 1 gives 3: it wraps to 0, or the focus
    // stays put when wrap is off.
    if(next < 0 || next >= int32_t(group->count)) {
        if(!group->wrap) return;
        next = next < 0 ? int32_t(group->count) - 1 : 0;
    }
    focus(group, group->objs[next]);
}

void lv_group_focus_next(lv_group_t* group) {
    focus_step(group, 1);
}

void lv_group_focus_prev(lv_group_t* group) {
    focus_step(group, -1);
}

void lv_group_set_wrap(lv_group_t* group, bool en) {
    group->wrap = en;
}

bool lv_group_get_wrap(lv_group_t* group) {
    return group->wrap;
}

void lv_group_set_editing(lv_group_t* group, bool edit) {
    if(group->editing == edit) return;
    group->editing = edit;
    // Only the present focus is updated here; later ones get the state in focus().
    if(group->focused) lv_obj_set_state(group->focused, LV_STATE_EDITED, edit);
}

bool lv_group_get_editing(const lv_group_t* group) {
    return group->editing;
}

lv_obj_t* lv_group_get_focused(const lv_group_t* group) {
    return group ? group->focused : nullptr;
}

uint32_t lv_group_get_obj_count(const lv_group_t* group) {
    return group->count;
}

lv_obj_t* lv_group_get_obj_by_index(const lv_group_t* group, uint32_t index) {
    return index < group->count ? group->objs[index] : nullptr;
}

lv_group_t* lv_obj_get_group(const lv_obj_t* obj) {
    return obj->group;
}

#pragma once

#include <lvgl.h>

#ifdef __cplusplus
extern "C" {
#endif

/** The position (from 0) of `obj` among the group's members into `index`; false when it is not one. A null group
 * or index is fatal. */
bool lv_group_ext_get_index_by_obj(lv_group_t* group, lv_obj_t* obj, uint32_t* index);

#ifdef __cplusplus
}
#endif

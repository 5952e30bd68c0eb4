#include "lv_group_ext.h"

#include <core/check.h>

extern "C" bool lv_group_ext_get_index_by_obj(lv_group_t* group, lv_obj_t* obj, uint32_t* index) {
    teko_check(group);
    teko_check(index);
    const uint32_t count = lv_group_get_obj_count(group);
    for(uint32_t i = 0; i < count; i++) {
        if(lv_group_get_obj_by_index(group, i) == obj) {
            *index = i;
            return true;
        }
    }
    return false;
}

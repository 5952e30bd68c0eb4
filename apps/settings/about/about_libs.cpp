#include "about.h"

#include <core/check.h>

namespace {

// Generated at configuration from what the firmware links (cmake/OpenSource.cmake).
const AboutLibInfo about_libs_info[] = {
#include "about_libs.inc"
};

} // namespace

extern "C" {

size_t about_get_libs_count(void) {
    return sizeof(about_libs_info) / sizeof(about_libs_info[0]);
}

const AboutLibInfo* about_get_lib_info(size_t index) {
    teko_check(index < about_get_libs_count(), "no such library");
    return &about_libs_info[index];
}

} // extern "C"

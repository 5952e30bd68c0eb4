#pragma once

// "About" (application id "about"), a settings app: what the device is (name, serial, hardware, addresses), its
// firmware build and uptime, the regulatory information with its marks, and the open-source libraries in the
// image with their licences and web pages (as QR codes).

#include <stddef.h>
#include <stdint.h>

#ifdef __cplusplus
extern "C" {
#endif

typedef struct {
    const char* name;
    const char* license;
    const char* url;
} AboutLibInfo;

/** The settings app's entry: a settings app descriptor to fill, or null (or a start argument) to run it. */
int32_t about_entry(void* argument);

/** The libraries from outside the project that this build links, in name order. */
size_t about_get_libs_count(void);
/** An index past the list is fatal. */
const AboutLibInfo* about_get_lib_info(size_t index);

#ifdef __cplusplus
}
#endif

#pragma once

// The build record: which sources this firmware was built from and for which hardware target.

#include <stdbool.h>
#include <stdint.h>

#ifdef __cplusplus
extern "C" {
#endif

typedef struct Version Version;

/** The firmware's own record. */
const Version* version_get(void);

/* Each getter reads the given record, or the firmware's own one when given null. */
const char* version_get_githash(const Version* version);
const char* version_get_gitbranch(const Version* version);
/** Always "0": builds carry no branch number. */
const char* version_get_gitbranchnum(const Version* version);
/** "YYYY-MM-DD". */
const char* version_get_builddate(const Version* version);
const char* version_get_version(const Version* version);
uint8_t version_get_target(const Version* version);
bool version_get_dirty_flag(const Version* version);
const char* version_get_firmware_origin(const Version* version);
const char* version_get_git_origin(const Version* version);

#ifdef __cplusplus
}
#endif

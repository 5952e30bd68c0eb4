/*
 * Holds one constant record, filled at build time from the version_info.h macros, and reads it or
 * a record given by the caller. The string getters return the pointers stored in the record
 * without copying the text. For a foreign record the strings must therefore still be readable at
 * their stored addresses.
 */
#include "version/version.h"

#include "version_info.h"

// Field order and sizes are those a reader of another build's record expects (the non-volatile record keeps a
// pointer to it across an update).
struct Version {
    // The first three fields fill 4 bytes, so with 4-byte pointers git_hash starts at offset 4
    // without padding.
    uint16_t magic;
    uint8_t major;
    uint8_t minor;
    const char* git_hash;
    const char* git_branch;
    const char* build_date;
    const char* version;
    // Two single bytes stand before the next pointer; alignment padding follows them and is part
    // of the layout.
    uint8_t target;
    bool build_is_dirty;
    const char* firmware_origin;
    const char* git_origin;
};

namespace {

constexpr Version kVersion = {
    .magic = 0xBE40,
    .major = 1,
    .minor = 1,
    .git_hash = TEKO_VERSION_GIT_HASH,
    .git_branch = TEKO_VERSION_GIT_BRANCH,
    .build_date = TEKO_VERSION_BUILD_DATE,
    .version = TEKO_VERSION_TEXT,
    .target = TEKO_VERSION_TARGET,
    .build_is_dirty = TEKO_VERSION_DIRTY,
    .firmware_origin = "Official",
    .git_origin = TEKO_VERSION_GIT_ORIGIN,
};

// The one place where null is replaced, so getters that read a field go through it.
const Version& pick(const Version* version) {
    return version ? *version : kVersion;
}

} // namespace

extern "C" const Version* version_get(void) {
    // The record has static storage, so this pointer stays valid for the whole run.
    return &kVersion;
}

extern "C" const char* version_get_githash(const Version* version) {
    return pick(version).git_hash;
}

extern "C" const char* version_get_gitbranch(const Version* version) {
    return pick(version).git_branch;
}

// The argument is ignored, even for another build's record.
extern "C" const char* version_get_gitbranchnum(const Version*) {
    return "0";
}

extern "C" const char* version_get_builddate(const Version* version) {
    return pick(version).build_date;
}

extern "C" const char* version_get_version(const Version* version) {
    return pick(version).version;
}

extern "C" uint8_t version_get_target(const Version* version) {
    return pick(version).target;
}

extern "C" bool version_get_dirty_flag(const Version* version) {
    return pick(version).build_is_dirty;
}

extern "C" const char* version_get_firmware_origin(const Version* version) {
    return pick(version).firmware_origin;
}

extern "C" const char* version_get_git_origin(const Version* version) {
    return pick(version).git_origin;
}

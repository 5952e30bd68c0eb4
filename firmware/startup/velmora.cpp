/*
 * Runs the system's start-up sequence on the calling thread: it logs the build and the boot mode,
 * wires the ports, then starts services and hooks. The closing log line means that they were
 * started, not that the hooks have finished, since those run on threads of their own.
 */
#include "velmora.h"

#include <core/log.h>
#include <svc_startup.h>
#include <teko_hal_nvm.h>
#include <version/version.h>

namespace {

constexpr const char* kTag = "Velmora";

} // namespace

extern "C" void velmora_print_version(const char* target, const Version* version) {
    if(!version) {
        TEKO_LOG_I(kTag, "No build info for %s", target);
        return;
    }
    TEKO_LOG_I(kTag,
               "\r\n\t%s version:\t%s\r\n\tBuild date:\t\t%s\r\n\tGit Commit:\t\t%s (%s)%s\r\n\tGit Branch:\t\t%s",
               target, version_get_version(version), version_get_builddate(version), version_get_githash(version),
               version_get_gitbranchnum(version), version_get_dirty_flag(version) ? " (dirty)" : "",
               version_get_gitbranch(version));
}

extern "C" void velmora_init(void) {
    velmora_print_version("Firmware", version_get());
    TEKO_LOG_I(kTag, "Boot mode %d", int(teko_hal_nvm_get_boot_mode()));
    velmora_wire_services();
    velmora_init_services();
    TEKO_LOG_I(kTag, "Startup complete");
}

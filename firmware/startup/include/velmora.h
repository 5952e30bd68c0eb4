#pragma once

// System start-up on the thread "Init": banner, boot mode, every service, every start-up hook.

#ifdef __cplusplus
extern "C" {
#endif

typedef struct Version Version;

/** Logs the banner and the boot mode, starts the services and runs the start-up hooks. */
void velmora_init(void);
/** Hands the services the ports through which they reach the apps above them; before the services start. */
void velmora_wire_services(void);
/** One banner line for `target` from `version`, or "No build info for <target>" without one. */
void velmora_print_version(const char* target, const Version* version);

#ifdef __cplusplus
}
#endif

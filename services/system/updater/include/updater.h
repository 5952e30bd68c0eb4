#pragma once

// The updater's contract as far as its callers use it so far: automatic updates held off while a run is shown,
// the settings, and the security flags the co-processor reports. Until the updater is built, the start-up
// table's stand-in publishes an object that counts the holds and answers the settings' defaults.

#include <stdbool.h>
#include <stdint.h>

#ifdef __cplusplus
extern "C" {
#endif

#define RECORD_UPDATER "updater"

typedef struct Updater Updater;

#define UPDATER_CHECK_URL_SIZE 513u
#define UPDATER_CHECK_CHANNEL_ID_SIZE 33u

typedef struct {
    char check_url[UPDATER_CHECK_URL_SIZE]; /**< "default": the built-in address of the update server */
    char check_channel_id[UPDATER_CHECK_CHANNEL_ID_SIZE];
    int check_startup_interval; /**< ms, 60000 to 1200000 */
    int check_interval; /**< ms, 3600000 to 72000000 */
    bool autoupdate_enabled;
    int autoupdate_interval_start; /**< minutes of the local day, 0 to 1439 */
    int autoupdate_interval_end; /**< minutes of the local day, 0 to 1439 */
    int autoupdate_attempt_delay; /**< ms, 60000 to 3600000 */
} UpdaterSettingsV2;
typedef UpdaterSettingsV2 UpdaterSettings;

/** The settings a new device starts with. */
void updater_settings_get_defaults(UpdaterSettings* settings);

/** Takes one hold without waiting. */
void updater_pause_autoupdates(Updater* updater);
/** Gives one back; one more than were taken changes nothing. */
void updater_resume_autoupdates(Updater* updater);
/** While more pauses than resumes were made. */
bool updater_is_autoupdate_paused(Updater* updater);
/** Copies the settings in force. */
void updater_get_settings(Updater* updater, UpdaterSettings* settings);

/** The device's security flags from the co-processor's facts. */
#define UPDATER_SECURITY_NWP_SIGNATURE 0x1u
#define UPDATER_SECURITY_M4_SIGNATURE 0x2u
#define UPDATER_SECURITY_NWP_ENCRYPT 0x4u
#define UPDATER_SECURITY_M4_ENCRYPT 0x8u

/** Any thread: false, with the bits gathered before it in `flags`, while the facts are not complete (or the facts'
 * record does not exist yet); a fact that is missing sets no bit. */
bool updater_get_active_security_flags(uint32_t* flags);

/** The stand-in's object. */
Updater* updater_stand_in_alloc(void);
void updater_stand_in_free(Updater* updater);

#ifdef __cplusplus
}
#endif

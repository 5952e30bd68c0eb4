#pragma once

// The updater's contract as far as the apps use it: automatic updates held off while a run is shown. Until the
// updater is built, the start-up table's stand-in publishes an object that only counts the holds.

#include <stdbool.h>
#include <stdint.h>

#ifdef __cplusplus
extern "C" {
#endif

#define RECORD_UPDATER "updater"

typedef struct Updater Updater;

/** Takes one hold without waiting. */
void updater_pause_autoupdates(Updater* updater);
/** Gives one back; one more than were taken changes nothing. */
void updater_resume_autoupdates(Updater* updater);
/** While more pauses than resumes were made. */
bool updater_is_autoupdate_paused(Updater* updater);

/** The stand-in's object. */
Updater* updater_stand_in_alloc(void);
void updater_stand_in_free(Updater* updater);

#ifdef __cplusplus
}
#endif

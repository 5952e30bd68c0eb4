/*
 * Counts autoupdate holds in one atomic that pause raises and resume lowers, so callers on several
 * threads need no lock; updates are paused while it is above zero, and a settings read answers the
 * defaults.
 */
#include "updater.h"

#include <core/check.h>

#include <atomic>

struct Updater {
    // Callers on several threads, none of them waiting on another.
    std::atomic<uint32_t> pause_count;
};

extern "C" {

Updater* updater_stand_in_alloc(void) {
    return new Updater{0};
}

void updater_stand_in_free(Updater* updater) {
    teko_check(updater);
    delete updater;
}

void updater_pause_autoupdates(Updater* updater) {
    teko_check(updater);
    const uint32_t before = updater->pause_count.fetch_add(1);
    teko_check(before != UINT32_MAX, "autoupdate pause count overflow");
}

void updater_resume_autoupdates(Updater* updater) {
    teko_check(updater);
    uint32_t count = updater->pause_count.load();
    // A failed exchange reloads `count`, so the next round works on the current value and stops at
    // 0 instead of wrapping.
    while(count && !updater->pause_count.compare_exchange_weak(count, count - 1)) {
    }
}

bool updater_is_autoupdate_paused(Updater* updater) {
    teko_check(updater);
    return updater->pause_count.load() != 0;
}

void updater_get_settings(Updater* updater, UpdaterSettings* settings) {
    teko_check(updater && settings);
    updater_settings_get_defaults(settings);
}

} // extern "C"

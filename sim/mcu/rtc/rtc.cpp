/*
 * Models a calendar that is computed on demand instead of being ticked. The domain stores a
 * reference point (seconds, sub-second counter and the time base reading at that moment), and a
 * read adds the ticks elapsed since then. settle first moves the reference onto the time base of
 * this run, evaluate_at does the arithmetic, and rebase stores a new reference after a change. The
 * stored domain lives in process memory or in a mapped file, while the key, initialisation mode,
 * read latch and counters belong to the process. There is no locking here, so callers have to
 * serialise their calls.
 */
#include "sim_rtc.h"

#include <sim_context.h>
#include <sim_cpu.h>

#include <algorithm>
#include <cerrno>
#include <cstddef>
#include <cstring>
#include <ctime>
#include <fcntl.h>
#include <string>
#include <sys/mman.h>
#include <unistd.h>

namespace {

constexpr uint32_t kMagic = 0x52544331; // "RTC1"
constexpr uint64_t kLseHz = 32768;
// Two RTC clock periods: the shadow registers are copied at that pace.
constexpr uint64_t kSyncNs = 2 * 1000000000ull / kLseHz + 1;

enum BaseKind : uint32_t { BaseVirtual = 0, BaseReal = 1 };

// The backup domain as stored. Plain data: it may live in a shared file mapping.
struct Domain {
    uint32_t magic;
    uint32_t backup[SIM_RTC_BACKUP_REGISTERS];
    uint32_t clock;
    uint32_t clock_locked; // selection written since the last domain reset
    uint32_t enabled;
    uint32_t lse_on;
    uint32_t lse_drive;
    uint32_t open_access;
    uint32_t hour12;
    uint32_t async_prediv;
    uint32_t sync_prediv;
    // Counter: at `ref_ns` on the base `base`, the calendar read `sec0` seconds since 2000 and the sub-second
    // counter `ssr0` (which may exceed the synchronous prescaler after a shift).
    int64_t sec0;
    int64_t ssr0;
    int64_t day_wd0; // day number (since 2000) at which weekday `wd0` was written
    uint32_t wd0;
    uint32_t base;
    int64_t ref_ns;
    // Lets a later process, whose simulated clock starts over, work out how far the calendar had
    // got.
    int64_t last_virtual_ns; // the simulated clock at the last access of a virtual-time run
};

struct Rtc {
    Domain memory{};
    // Points to `memory` until a state file is mapped. Code must go through this pointer, as
    // `memory` is out of use after that.
    Domain* d = &memory;
    bool write_access = false;
    // Kept outside the domain, so a restarted process begins locked even when the calendar
    // survives.
    int key_state = 0; // 0 locked, 1 first key seen, 2 unlocked
    bool init = false;
    bool hold_sync = false;
    uint64_t sync_cleared_ns = 0;
    bool latched = false;
    int64_t latch_sec = 0;
    int64_t latch_ssr = 0;
    uint32_t shifts = 0;
    uint32_t resets = 0;
    bool loaded = false; // the stored virtual value has been rebased onto this process's clock
};

Rtc rtc;

void clear_domain(Domain& d) {
    std::memset(&d, 0, sizeof d);
    d.magic = kMagic;
    d.async_prediv = 127;
    d.sync_prediv = 255;
    d.wd0 = 6; // 2000-01-01 was a Saturday
}

// The static domain starts as zeros, so the first access finds no magic and fills in the reset
// values.
bool ensure_init() {
    if(rtc.d->magic != kMagic) clear_domain(*rtc.d);
    return true;
}

int64_t host_realtime_ns() {
    timespec ts;
    clock_gettime(CLOCK_REALTIME, &ts);
    return int64_t(ts.tv_sec) * 1000000000ll + ts.tv_nsec;
}

BaseKind current_kind() {
    return sim_clock_get_mode() == SimClockModeReal ? BaseReal : BaseVirtual;
}

int64_t base_now(uint32_t kind) {
    return kind == BaseReal ? host_realtime_ns() : int64_t(sim_clock_now_ns());
}

// While this is false the stored pair (sec0, ssr0) is itself the calendar value, which is why the
// time and date writes may change it directly in initialisation mode.
bool counting() {
    const Domain& d = *rtc.d;
    return d.enabled && d.clock == SimRtcClockLse && d.lse_on && !rtc.init;
}

// The counter `ticks` sub-second steps after (sec0, ssr0).
void advance(int64_t sec0, int64_t ssr0, int64_t ticks, int64_t* sec, int64_t* ssr) {
    const int64_t period = int64_t(rtc.d->sync_prediv) + 1;
    // The counter runs down and the second changes on the step after 0. With a prescaler of 255
    // and ssr0 255, 255 ticks give 0 in the same second; tick 256 gives the next second at 255.
    // After a shift ssr0 may be 355, and the first second then takes 356 ticks.
    if(ticks <= ssr0) {
        *sec = sec0;
        *ssr = ssr0 - ticks;
        return;
    }
    const int64_t rest = ticks - ssr0 - 1;
    *sec = sec0 + 1 + rest / period;
    *ssr = int64_t(rtc.d->sync_prediv) - rest % period;
}

void evaluate_at(int64_t now_ns, int64_t* sec, int64_t* ssr) {
    Domain& d = *rtc.d;
    // A base reading at or before the reference yields the reference itself, so the calendar does
    // not run backwards from it.
    if(!counting() || now_ns <= d.ref_ns) {
        *sec = d.sec0;
        *ssr = d.ssr0;
        return;
    }
    // The product with 32768 would overflow 64 signed bits after 2^48 ns, a little over three
    // days, hence the 128-bit type.
    const __int128 elapsed = now_ns - d.ref_ns;
    // With prescalers 127 and 255, one second gives 1000000000 * 32768 / (128 * 1000000000) = 256
    // ticks, one full period of the sub-second counter.
    const int64_t ticks = int64_t(elapsed * kLseHz / ((d.async_prediv + 1) * __int128(1000000000)));
    advance(d.sec0, d.ssr0, ticks, sec, ssr);
}

// Setters that start or stop the counting read the value with now(), change the field and then
// call this. In another order, time already elapsed would be evaluated under the new setting, for
// example counting the whole span in which the RTC was disabled.
void rebase(int64_t sec, int64_t ssr, uint32_t kind) {
    Domain& d = *rtc.d;
    d.sec0 = sec;
    d.ssr0 = ssr;
    d.base = kind;
    d.ref_ns = base_now(kind);
}

// Brings the stored reference onto this run's time base.
void settle() {
    ensure_init();
    Domain& d = *rtc.d;
    // Done once per process or newly opened file. A domain on the real base needs nothing here:
    // the host clock ran on, so the time between runs counts as elapsed.
    if(!rtc.loaded) {
        rtc.loaded = true;
        if(d.base == BaseVirtual) {
            // A new process: its simulated clock restarted, so continue from the value last seen.
            int64_t sec, ssr;
            evaluate_at(d.last_virtual_ns, &sec, &ssr);
            rebase(sec, ssr, BaseVirtual);
        }
    }
    const BaseKind kind = current_kind();
    if(d.base != kind) {
        int64_t sec, ssr;
        // The old base is read one last time to get the current value, and counting goes on from
        // there on the new base.
        evaluate_at(base_now(d.base), &sec, &ssr);
        rebase(sec, ssr, kind);
    } else if(kind == BaseVirtual && int64_t(sim_clock_now_ns()) < d.ref_ns) {
        // The simulated clock was restarted within this process (a fresh test scheduler).
        int64_t sec, ssr;
        evaluate_at(d.last_virtual_ns, &sec, &ssr);
        rebase(sec, ssr, kind);
    }
    // Must come last, because the branches above still need the previous run's reading.
    if(kind == BaseVirtual) d.last_virtual_ns = int64_t(sim_clock_now_ns());
}

void now(int64_t* sec, int64_t* ssr) {
    settle();
    evaluate_at(base_now(rtc.d->base), sec, ssr);
}

void restart_sync() {
    // Uses the simulated clock even when the calendar follows the host's, and
    // sim_rtc_get_sync_flag compares against the same clock.
    rtc.sync_cleared_ns = sim_clock_now_ns();
}

/* ---- calendar arithmetic (days since 2000-01-01, years 2000-2099) ---- */

int64_t days_from_civil(int64_t y, unsigned m, unsigned dd) {
    y -= m <= 2;
    const int64_t era = (y >= 0 ? y : y - 399) / 400;
    const unsigned yoe = unsigned(y - era * 400);
    const unsigned doy = (153 * (m + (m > 2 ? -3 : 9)) + 2) / 5 + dd - 1;
    const unsigned doe = yoe * 365 + yoe / 4 - yoe / 100 + doy;
    return era * 146097 + int64_t(doe) - 719468 - 10957; // 10957: 1970-01-01 to 2000-01-01
}

// Inverse of days_from_civil. `mp` counts months from March, so 10 and 11 are January and
// February, which belong to the next calendar year.
void civil_from_days(int64_t z, int64_t* y, unsigned* m, unsigned* dd) {
    z += 719468 + 10957;
    const int64_t era = (z >= 0 ? z : z - 146096) / 146097;
    const unsigned doe = unsigned(z - era * 146097);
    const unsigned yoe = (doe - doe / 1460 + doe / 36524 - doe / 146096) / 365;
    const unsigned doy = doe - (365 * yoe + yoe / 4 - yoe / 100);
    const unsigned mp = (5 * doy + 2) / 153;
    *dd = doy - (153 * mp + 2) / 5 + 1;
    *m = mp < 10 ? mp + 3 : mp - 9;
    *y = int64_t(yoe) + era * 400 + (*m <= 2);
}

unsigned bcd(uint32_t word, unsigned shift_tens, unsigned tens_mask, unsigned shift_units) {
    return ((word >> shift_tens) & tens_mask) * 10 + ((word >> shift_units) & 0xF);
}

uint32_t to_bcd(unsigned value) {
    return ((value / 10) << 4) | (value % 10);
}

// Rounds towards minus infinity, where plain division rounds towards zero: second -1 falls on day
// -1, at 23:59:59.
int64_t floor_div(int64_t a, int64_t b) {
    return a / b - ((a % b != 0) && ((a < 0) != (b < 0)));
}

uint32_t time_word(int64_t sec) {
    const int64_t s = sec - floor_div(sec, 86400) * 86400;
    const unsigned h = unsigned(s / 3600), mi = unsigned(s / 60 % 60), se = unsigned(s % 60);
    return (to_bcd(h) << 16) | (to_bcd(mi) << 8) | to_bcd(se);
}

uint32_t date_word(int64_t sec) {
    const int64_t day = floor_div(sec, 86400);
    int64_t y;
    unsigned m, dd;
    civil_from_days(day, &y, &m, &dd);
    const Domain& d = *rtc.d;
    // The weekday is counted on from the one last written and is not derived from the date, so
    // firmware reads back what it set. With 6 written at day 0, day 2 gives (5 + 2) % 7 + 1 = 1,
    // Monday. The second modulo keeps days before the anchor in range.
    const int64_t wd = ((int64_t(d.wd0) - 1 + (day - d.day_wd0)) % 7 + 7) % 7 + 1;
    return (to_bcd(unsigned((y - 2000) % 100)) << 16) | (uint32_t(wd) << 13) | (to_bcd(m) << 8) | to_bcd(dd);
}

bool unlocked() {
    return rtc.key_state == 2;
}

} // namespace

extern "C" {

void sim_rtc_domain_set_write_access(bool on) {
    rtc.write_access = on;
}

void sim_rtc_domain_reset(void) {
    if(!rtc.write_access) return;
    clear_domain(*rtc.d);
    rtc.init = false;
    rtc.latched = false;
    rtc.resets++;
    // clear_domain leaves the reference at zero on the virtual base, so it is set again on the
    // current one.
    rebase(0, 255, current_kind());
}

void sim_rtc_power_loss(void) {
    const bool access = rtc.write_access;
    // Access is granted just for the reset, then put back as the firmware had it.
    rtc.write_access = true;
    sim_rtc_domain_reset();
    rtc.write_access = access;
}

uint32_t sim_rtc_domain_reset_count(void) {
    return rtc.resets;
}

void sim_rtc_domain_set_lse(bool on, uint8_t drive) {
    settle();
    if(!rtc.write_access) return;
    int64_t sec, ssr;
    now(&sec, &ssr);
    rtc.d->lse_on = on;
    rtc.d->lse_drive = drive & 3u;
    rebase(sec, ssr, current_kind());
}

bool sim_rtc_domain_lse_ready(void) {
    ensure_init();
    return rtc.d->lse_on != 0;
}

uint8_t sim_rtc_domain_lse_drive(void) {
    ensure_init();
    return uint8_t(rtc.d->lse_drive);
}

void sim_rtc_domain_set_clock(SimRtcClock clock) {
    settle();
    if(!rtc.write_access || rtc.d->clock_locked) return;
    int64_t sec, ssr;
    now(&sec, &ssr);
    rtc.d->clock = clock;
    // Selecting no clock does not use up the single write.
    rtc.d->clock_locked = clock != SimRtcClockNone;
    rebase(sec, ssr, current_kind());
}

SimRtcClock sim_rtc_domain_get_clock(void) {
    ensure_init();
    return SimRtcClock(rtc.d->clock);
}

void sim_rtc_domain_set_enabled(bool on) {
    settle();
    if(!rtc.write_access) return;
    int64_t sec, ssr;
    now(&sec, &ssr);
    rtc.d->enabled = on;
    rebase(sec, ssr, current_kind());
}

bool sim_rtc_domain_get_enabled(void) {
    ensure_init();
    return rtc.d->enabled != 0;
}

void sim_rtc_write_key(uint8_t key) {
    // The first key also drops an existing unlock until the second one follows.
    if(key == 0xCA) {
        rtc.key_state = 1;
    } else if(key == 0x53 && rtc.key_state == 1) {
        rtc.key_state = 2;
    } else {
        rtc.key_state = 0;
    }
}

bool sim_rtc_is_locked(void) {
    return !unlocked();
}

void sim_rtc_set_init(bool on) {
    if(!unlocked()) return;
    settle();
    int64_t sec, ssr;
    now(&sec, &ssr);
    if(on && !rtc.init) {
        // Entering freezes the calendar at its present value, so a write of only the time or only
        // the date keeps the other part.
        rtc.init = true;
        rebase(sec, ssr, current_kind());
    } else if(!on && rtc.init) {
        rtc.init = false;
        // The prescaler counters restart from their reload values.
        rebase(sec, rtc.d->sync_prediv, current_kind());
        restart_sync();
    }
}

bool sim_rtc_in_init(void) {
    return rtc.init;
}

void sim_rtc_set_prescalers(uint32_t async_prediv, uint32_t sync_prediv) {
    if(!rtc.init) return;
    settle();
    rtc.d->async_prediv = async_prediv & 0x7F;
    rtc.d->sync_prediv = sync_prediv & 0x7FFF;
    // Enough without a rebase, since nothing counts in initialisation mode and leaving it sets a
    // new reference.
    rtc.d->ssr0 = rtc.d->sync_prediv; // the prescaler counters restart
}

uint32_t sim_rtc_get_async_prescaler(void) {
    ensure_init();
    return rtc.d->async_prediv;
}

uint32_t sim_rtc_get_sync_prescaler(void) {
    ensure_init();
    return rtc.d->sync_prediv;
}

void sim_rtc_set_hour_format_12(bool on) {
    if(!rtc.init) return;
    rtc.d->hour12 = on;
}

bool sim_rtc_get_hour_format_12(void) {
    ensure_init();
    return rtc.d->hour12 != 0;
}

void sim_rtc_write_time(uint32_t tr) {
    if(!rtc.init) return;
    settle();
    Domain& d = *rtc.d;
    // The day is kept and only the seconds within it are replaced.
    const int64_t day = floor_div(d.sec0, 86400);
    const int64_t s = int64_t(bcd(tr, 20, 0x3, 16)) * 3600 + bcd(tr, 12, 0x7, 8) * 60 + bcd(tr, 4, 0x7, 0);
    d.sec0 = day * 86400 + s;
    d.ssr0 = d.sync_prediv;
}

void sim_rtc_write_date(uint32_t dr) {
    if(!rtc.init) return;
    settle();
    Domain& d = *rtc.d;
    const int64_t s = d.sec0 - floor_div(d.sec0, 86400) * 86400;
    const unsigned year = bcd(dr, 20, 0xF, 16), month = bcd(dr, 12, 0x1, 8), day = bcd(dr, 4, 0x3, 0);
    const int64_t days = days_from_civil(2000 + year, month ? month : 1, day ? day : 1);
    d.sec0 = days * 86400 + s;
    // Written day and weekday together form the anchor that date_word counts from.
    d.day_wd0 = days;
    d.wd0 = (dr >> 13) & 7u;
    if(d.wd0 == 0) d.wd0 = 1; // the chip forbids 0
    d.ssr0 = d.sync_prediv;
}

uint32_t sim_rtc_read_subseconds(void) {
    // Takes a new snapshot even if one is held. Time and date then come from the same instant;
    // read separately around midnight, 23:59:59 could be paired with the next day's date.
    now(&rtc.latch_sec, &rtc.latch_ssr);
    rtc.latched = true;
    return uint32_t(rtc.latch_ssr);
}

uint32_t sim_rtc_read_time(void) {
    // A held snapshot stays until the date is read, so repeated time reads without a date read
    // return the same second.
    if(!rtc.latched) {
        now(&rtc.latch_sec, &rtc.latch_ssr);
        rtc.latched = true;
    }
    return time_word(rtc.latch_sec);
}

uint32_t sim_rtc_read_date(void) {
    if(!rtc.latched) now(&rtc.latch_sec, &rtc.latch_ssr);
    rtc.latched = false;
    return date_word(rtc.latch_sec);
}

bool sim_rtc_get_sync_flag(void) {
    if(rtc.hold_sync || rtc.init) return false;
    return sim_clock_now_ns() >= rtc.sync_cleared_ns + kSyncNs;
}

void sim_rtc_clear_sync_flag(void) {
    restart_sync();
}

void sim_rtc_hold_sync_flag(bool hold) {
    rtc.hold_sync = hold;
}

void sim_rtc_shift(bool add_one_second, uint32_t subfs) {
    if(!unlocked()) return;
    int64_t sec, ssr;
    now(&sec, &ssr);
    sec += add_one_second ? 1 : 0;
    // Raising a down-counter delays the clock. With prescaler 255, subfs 128 alone sets it back
    // half a second; together with the added second it moves half a second forward.
    ssr += subfs & 0x7FFF;
    rebase(sec, ssr, current_kind());
    rtc.shifts++;
    restart_sync();
}

uint32_t sim_rtc_shift_count(void) {
    return rtc.shifts;
}

void sim_rtc_set_open_access(bool open) {
    ensure_init();
    rtc.d->open_access = open;
}

bool sim_rtc_get_open_access(void) {
    ensure_init();
    return rtc.d->open_access != 0;
}

uint32_t sim_rtc_backup_read(uint32_t index) {
    ensure_init();
    // An index past the last register reads as 0, and a write to one is dropped.
    return index < SIM_RTC_BACKUP_REGISTERS ? rtc.d->backup[index] : 0;
}

void sim_rtc_backup_write(uint32_t index, uint32_t value) {
    ensure_init();
    if(index < SIM_RTC_BACKUP_REGISTERS) rtc.d->backup[index] = value;
}

int64_t sim_rtc_peek_seconds(void) {
    int64_t sec, ssr;
    now(&sec, &ssr);
    return sec;
}

bool sim_rtc_state_open(const char* dir) {
    SimContextScope host(SimContextHost);
    const std::string path = std::string(dir) + "/rtc.bin";
    const int fd = open(path.c_str(), O_RDWR | O_CREAT, 0644);
    if(fd < 0) return false;
    if(ftruncate(fd, sizeof(Domain)) != 0) {
        // close may overwrite errno, so the cause of the failure is saved first.
        const int error = errno;
        close(fd);
        errno = error;
        return false;
    }
    void* map = mmap(nullptr, sizeof(Domain), PROT_READ | PROT_WRITE, MAP_SHARED, fd, 0);
    const int error = errno;
    // The mapping stays valid after its descriptor is closed.
    close(fd);
    if(map == MAP_FAILED) {
        errno = error;
        return false;
    }
    // A file of another layout (or a new one, all zeros) is a domain that lost power.
    rtc.d = static_cast<Domain*>(map);
    if(rtc.d->magic != kMagic) clear_domain(*rtc.d);
    // Makes the next settle continue from the value stored in the file.
    rtc.loaded = false;
    return true;
}

void sim_rtc_factory_start(int64_t unix_seconds) {
    constexpr int64_t kUnixAt2000 = 946684800;
    clear_domain(*rtc.d);
    Domain& d = *rtc.d;
    d.lse_on = 1;
    d.clock = SimRtcClockLse;
    d.clock_locked = 1;
    d.enabled = 1;
    // Times before 2000 are clamped to second 0, which also keeps the weekday formula below free
    // of negative days.
    const int64_t sec = std::max<int64_t>(0, unix_seconds - kUnixAt2000);
    d.day_wd0 = sec / 86400;
    d.wd0 = uint32_t((5 + d.day_wd0) % 7 + 1); // 2000-01-01 was a Saturday (6)
    rebase(sec, d.sync_prediv, current_kind());
    // Without this, the next settle would treat the new reference as one left by an earlier
    // process.
    rtc.loaded = true;
    if(current_kind() == BaseVirtual) d.last_virtual_ns = int64_t(sim_clock_now_ns());
}

void sim_rtc_state_sync(void) {
    // settle records the simulated clock in the domain, which is the point a later virtual-time
    // run resumes from.
    settle();
}

} // extern "C"

#pragma once

// Shared between the simulated core and the kernel port: both guard their state with the one CPU lock, so a
// line raised by a device and the scheduler's view of it can never disagree.

#include <cstdint>
#include <mutex>

namespace sim_cpu {

// The CPU lock. In real time the host clock is read once while it is held: a kernel call reads the time at
// several steps within a microsecond, each reading a call into the host, and its steps then agree on one instant.
class CpuMutex {
  public:
    void lock() { host_.lock(); }
    bool try_lock() { return host_.try_lock(); }
    void unlock() {
        clock_read = false;
        host_.unlock();
    }

    bool clock_read = false; // the host clock was read since the lock was taken

  private:
    std::mutex host_;
};

using Lock = std::unique_lock<CpuMutex>;

CpuMutex& cpu_mutex();

/** Current simulated time; the lock is held. */
uint64_t now_locked();
/** Charges one quantum of virtual time (no events fire). */
void charge_locked();
/** Fires the device events that are due, releasing the lock around each callback. */
void fire_due_events(Lock& lock);
/** Cycle counter value; the lock is held. */
uint32_t cycles_locked();
/** True when a pending line would be taken now; the lock is held. */
bool deliverable_locked();
/** Mask changes made by the kernel itself (no preemption hook). */
void set_basepri_raw(uint8_t level);
void set_primask_raw(bool value);
/** sim_cpu_set_wake_deadline with the lock held. */
void set_wake_deadline_locked(uint64_t deadline_ns);
/** Wakes a sleeping CPU so that it looks at its deadline again. */
void wake_cpu();

/** The kernel's promise that, until `time_ns` and while no line is pending and no PendSV is set, the
 * preemption hook would do nothing at a cycle-counter read, so the read may skip it. */
void set_quiet_until_locked(uint64_t time_ns);
/** No line pending, no PendSV and the clock still before the time set above: a check would find nothing new. */
bool quiet_locked();

} // namespace sim_cpu

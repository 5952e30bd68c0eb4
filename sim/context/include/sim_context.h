#pragma once

// Who is running on the calling host thread. A thread-local read: it never allocates and never blocks, so the
// allocator may ask it on every call.

#ifdef __cplusplus
extern "C" {
#endif

typedef enum {
    SimContextHost = 0, /**< test main thread, host library threads, kernel internals */
    SimContextTask = 1, /**< a firmware task running its own code (also firmware main before the scheduler) */
    SimContextInterrupt = 2, /**< an interrupt routine (or fault handler) */
    SimContextDevice = 3, /**< a device-model callback of the simulated board */
} SimContext;

SimContext sim_context_get(void);

/** Sets the calling thread's context and returns the previous one. The simulator's firmware entry marks its main
 * thread SimContextTask before it runs the firmware's main, so that pre-scheduler allocations use the firmware heap. */
SimContext sim_context_set(SimContext context);

#ifdef __cplusplus
}

/** Scoped context switch (kernel internals use SimContextHost so their bookkeeping never reaches the firmware
 * heap). */
class SimContextScope {
  public:
    explicit SimContextScope(SimContext context) : previous_(sim_context_set(context)) {}
    ~SimContextScope() { sim_context_set(previous_); }
    SimContextScope(const SimContextScope&) = delete;
    SimContextScope& operator=(const SimContextScope&) = delete;

  private:
    SimContext previous_;
};
#endif

#pragma once

// Call sites for the wait checker's reports: backtraces cut at the kernel call, and their functions by name.

#include "kernel_internal.hpp"

#include <string>
#include <vector>

namespace kernel {

using Frames = std::vector<void*>;

/** The calling thread's frames from the return address `caller` on (that address alone when it is not found). */
Frames frames_here(void* caller);
/** The frames of a blocked task from its kernel call on, taken on its own thread (lock held, host context). */
Frames frames_of(const Tcb* task);
/** "function+0x12 < caller+0x34 < ...", or the module and offset where the program has no name for a frame. */
std::string describe_frames(const Frames& frames);
/** Runs `job` on the calling thread's alternate signal stack (where it has none, on its own stack); lock held. */
void run_on_signal_stack(void (*job)(void*), void* context);

} // namespace kernel

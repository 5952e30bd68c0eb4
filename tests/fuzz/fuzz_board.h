#pragma once

// For targets whose parser runs on the kernel (the TCP/IP stack, the USB device stack, the storage service):
// one scheduler for the whole process, started on the first input, with a firmware task that runs each
// input's work in turn. Bringing the system up per input would cost more than the input itself; what an input
// touched is reset by the target.

#include <sim_test.h>

#include <functional>

struct Storage;

namespace fuzz {

/** Runs `work` on the board's task and returns when it is done. The first call runs `early` on the host
 * before the scheduler (the chip's power-on), starts the scheduler with `options` and runs `setup` on the
 * task first. The scheduler ends when the process exits. */
void run_on_board(const std::function<void()>& setup, const std::function<void()>& work,
                  const sim_test::Options& options = {}, const std::function<void()>& early = {});

/** Runs `work` on a thread of its own (application "fuzz") with the storage service up on a factory-fresh
 * card in a state folder of the process's own, which is removed at exit. */
void run_with_storage(const std::function<void(::Storage*)>& work);

} // namespace fuzz

#pragma once

// For the channel models of the co-processor: a frame sent from an event of its own a little later (the link takes
// the co-processor's lock, which a model must not hold its own lock around), and the model's lock, taken on the
// host's heap whoever calls.

#include "sim_context.h"

#include <cstdint>
#include <mutex>
#include <vector>

namespace sim_coprocessor_later {

/** Whether a frame prepared in `epoch` is still to go (the model still attached, not reset, not silent); called
 * under no lock of the model's. */
using StillWanted = bool (*)(uint64_t epoch);

/** Sends `frame` on `channel` after `delay_ns`, if `wanted` still says so then. */
void send(uint8_t channel, std::vector<uint8_t> frame, uint64_t delay_ns, uint64_t epoch, StillWanted wanted);

class Lock {
  public:
    explicit Lock(std::recursive_mutex& mutex) : host_(SimContextHost), guard_(mutex) {}

  private:
    SimContextScope host_;
    std::lock_guard<std::recursive_mutex> guard_;
};

} // namespace sim_coprocessor_later

/*
 * Holds a frame until a scheduled event, which asks the callback with the frame's epoch, sends the
 * frame on a yes and frees the request either way.
 */
#include "coprocessor_later.h"

#include "sim_coprocessor.h"
#include "sim_cpu.h"

namespace sim_coprocessor_later {

namespace {

struct Later {
    uint8_t channel;
    uint64_t epoch;
    StillWanted wanted;
    std::vector<uint8_t> frame;
};

void run(void* context) {
    auto* later = static_cast<Later*>(context);
    if(later->wanted(later->epoch)) sim_coprocessor_send(later->channel, later->frame.data(), later->frame.size());
    // The request was allocated under the host context, so it is freed under it too.
    SimContextScope host(SimContextHost);
    delete later;
}

} // namespace

void send(uint8_t channel, std::vector<uint8_t> frame, uint64_t delay_ns, uint64_t epoch, StillWanted wanted) {
    SimContextScope host(SimContextHost);
    sim_event_schedule_in(delay_ns, run, new Later{channel, epoch, wanted, std::move(frame)});
}

} // namespace sim_coprocessor_later

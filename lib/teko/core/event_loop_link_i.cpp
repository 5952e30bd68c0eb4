#include "event_loop_link_i.h"

#include "check.h"

// Nothing subscribes yet: the event loop takes this over when it exists.
extern "C" void teko_event_loop_link_notify(TekoEventLoopLink* link, TekoEventLoopEvent event) {
    teko_assert(link);
    teko_assert(event & TekoEventLoopEventMask);
}

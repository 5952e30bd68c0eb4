#include "core/event_loop_link.h"
#include "event_loop_i.h"

#include "core/check.h"
#include "core/critical.h"

extern "C" void teko_event_loop_link_notify(TekoEventLoopLink* link, TekoEventLoopEvent event) {
    teko_assert(link);
    teko_assert(event & TekoEventLoopEventMask);
    // The slot is read and its item queued in one section, so the owner cannot release the item in between.
    TEKO_CRITICAL_ENTER();
    TekoEventLoopItem* item = (event & TekoEventLoopEventIn) ? link->item_in : link->item_out;
    if(item) teko_event_loop_item_notify(item);
    TEKO_CRITICAL_EXIT();
}

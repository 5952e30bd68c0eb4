#pragma once

#include "event_loop_link_i.h"

#ifdef __cplusplus
extern "C" {
#endif

extern const TekoEventLoopContract teko_event_flag_event_loop_contract;

#ifdef __cplusplus
}
#endif

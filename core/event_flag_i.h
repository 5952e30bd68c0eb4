#pragma once

#include "core/event_loop_link.h"

#ifdef __cplusplus
extern "C" {
#endif

extern const TekoEventLoopContract teko_event_flag_event_loop_contract;

#ifdef __cplusplus
}
#endif

#pragma once

// The JavaScript runner's contract as far as the system's services use it: the hub on which a fatal engine
// error is published. Until the runner is built, the start-up table's stand-in publishes a hub that stays
// silent.

#include <core/pubsub.h>

#include <stdint.h>

#ifdef __cplusplus
extern "C" {
#endif

#define RECORD_JS_RUNNER "js_runner"

/** Published as one byte. */
typedef enum : uint8_t {
    JsRunnerFatalGeneric = 0,
    JsRunnerFatalOutOfMemory = 1,
} JsRunnerFatal;

typedef struct JsRunner JsRunner;

TekoPubSub* js_runner_get_fatal_pubsub(JsRunner* runner);

/** The stand-in's object. */
JsRunner* js_runner_stand_in_alloc(void);

#ifdef __cplusplus
}
#endif

#include "js_runner.h"

#include <core/check.h>

struct JsRunner {
    TekoPubSub* fatal_pubsub;
};

extern "C" {

JsRunner* js_runner_stand_in_alloc(void) {
    return new JsRunner{teko_pubsub_alloc()};
}

TekoPubSub* js_runner_get_fatal_pubsub(JsRunner* runner) {
    teko_check(runner);
    return runner->fatal_pubsub;
}

} // extern "C"

#pragma once

#include <stdbool.h>

#include <core/teko_string.h>

#ifdef __cplusplus
extern "C" {
#endif

typedef void (*PropertyValueCallback)(const char* key, const char* value, bool last, void* context);

typedef struct {
    TekoString* key; /**< scratch */
    TekoString* value; /**< scratch */
    PropertyValueCallback out;
    char sep; /**< joins the key parts */
    bool last; /**< passed through to out */
    void* context;
} PropertyValueContext;

/**
 * The key is the first `nparts` variable arguments (strings) joined by ctx->sep; the value is the remaining
 * arguments formatted with `fmt`, or the next argument as a string when `fmt` is null.
 */
void property_value_out(PropertyValueContext* ctx, const char* fmt, unsigned int nparts, ...);

#ifdef __cplusplus
}
#endif

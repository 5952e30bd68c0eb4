#include <toolbox/property.h>

#include <core/check.h>

#include <stdarg.h>

extern "C" void property_value_out(PropertyValueContext* ctx, const char* fmt, unsigned int nparts, ...) {
    teko_check(ctx);
    teko_check(ctx->key && ctx->value && ctx->out);

    va_list args;
    va_start(args, nparts);
    teko_string_reset(ctx->key);
    for(unsigned int i = 0; i < nparts; i++) {
        const char* part = va_arg(args, const char*);
        teko_check(part);
        if(i > 0) teko_string_push_back(ctx->key, ctx->sep);
        teko_string_cat_str(ctx->key, part);
    }
    if(fmt) {
        teko_string_vprintf(ctx->value, fmt, args);
    } else {
        const char* value = va_arg(args, const char*);
        teko_check(value);
        teko_string_set_str(ctx->value, value);
    }
    va_end(args);

    ctx->out(teko_string_get_cstr(ctx->key), teko_string_get_cstr(ctx->value), ctx->last, ctx->context);
}

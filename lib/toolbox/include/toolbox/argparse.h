#pragma once

#include <stdbool.h>

#include <core/teko_string.h>

#ifdef __cplusplus
extern "C" {
#endif

/** One item of the argument string: `opt` is the option letter, 0 for a positional argument. */
typedef void (*OptionCallback)(char opt, const char* optarg, void* context);

/**
 * Splits `args` in place (terminators are written into it) into "-x" options and positional items, calling
 * `callback` for each in order. `opts` lists the accepted letters; a letter followed by ':' takes a value.
 * Values and positional items may be quoted with ' or ". Returns false on an unknown or missing letter, a
 * missing or empty value, a value beginning with '-' or an unterminated quote; items before the fault have
 * already been reported.
 */
bool parse_args(TekoString* args, const char* opts, OptionCallback callback, void* context);

#ifdef __cplusplus
}
#endif

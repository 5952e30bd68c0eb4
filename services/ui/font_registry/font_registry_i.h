#pragma once

// The registry's table, for the `fontstat` command and the tests.

#include "font_registry.h"

#include <core/mutex.h>
#include <storage.h>

#include <stddef.h>

/** Fonts kept before unused ones are evicted. */
#define FONT_REGISTRY_CACHE_SIZE 8

typedef struct {
    char* key; /**< the path; the table's own copy */
    lv_font_t* loaded_data;
    size_t references;
    size_t last_access; /**< the access counter at the latest load */
    size_t estimated_memory_size; /**< the file's size, 0 when unknown */
} FontRegistryLoadedFont;

struct FontRegistry {
    Storage* storage;
    TekoMutex* mutex;
    /** In insertion order; a removed entry's place takes the last one. */
    FontRegistryLoadedFont* loaded_fonts;
    size_t loaded_count;
    size_t loaded_capacity;
    size_t access_counter;
};

/*
 * Answers a font path from the built-in table first, then from the table of loaded fonts, and only
 * then by reading the file. A load adds one reference to a table entry and an unload takes one
 * back; eviction runs after each new entry and each unload. The mutex guards the table, the counts
 * and the access counter. Entries are found by path when loading and by font pointer when
 * unloading. The start-up hook opens the storage record and publishes a registry over it.
 */
#include "font_registry_i.h"

#include <core/check.h>
#include <core/log.h>
#include <core/record.h>

#include <cstdlib>
#include <cstring>

#define TAG "FontRegistry"

namespace {

struct Baked {
    const char* path;
    const lv_font_t* font;
};

// These fonts never enter the loaded table, so they carry no reference count and are never
// destroyed.
const Baked font_registry_baked[] = {
    {FONT_REGISTRY_PATH_REGULAR_5, &lv_font_vorn_regular_5},
    {FONT_REGISTRY_PATH_REGULAR_9, &lv_font_vorn_regular_9},
};

void lock(FontRegistry* registry) {
    teko_check(teko_mutex_acquire(registry->mutex, TekoWaitForever) == TekoStatusOk);
}

void unlock(FontRegistry* registry) {
    teko_check(teko_mutex_release(registry->mutex) == TekoStatusOk);
}

FontRegistryLoadedFont* find_by_path(FontRegistry* registry, const char* path) {
    for(size_t i = 0; i < registry->loaded_count; i++) {
        if(std::strcmp(registry->loaded_fonts[i].key, path) == 0) return &registry->loaded_fonts[i];
    }
    return nullptr;
}

FontRegistryLoadedFont* find_by_font(FontRegistry* registry, const lv_font_t* font) {
    for(size_t i = 0; i < registry->loaded_count; i++) {
        if(registry->loaded_fonts[i].loaded_data == font) return &registry->loaded_fonts[i];
    }
    return nullptr;
}

// Frees the key only; the font must already be destroyed. The last entry fills the gap: with five
// entries, removing index 1 copies index 4 there and leaves four. Pointers into the table are
// stale afterwards.
void remove_entry(FontRegistry* registry, FontRegistryLoadedFont* entry) {
    const size_t index = size_t(entry - registry->loaded_fonts);
    teko_check(index < registry->loaded_count);
    std::free(entry->key);
    registry->loaded_count--;
    if(index != registry->loaded_count) registry->loaded_fonts[index] = registry->loaded_fonts[registry->loaded_count];
}

/** At most one unused font goes per call, the one loaded least recently. */
void font_registry_cache_evict(FontRegistry* registry) {
    // Eviction starts at eight entries, not above eight. When all of them are in use nothing goes,
    // and the table grows past that number.
    if(registry->loaded_count < FONT_REGISTRY_CACHE_SIZE) return;
    FontRegistryLoadedFont* oldest = nullptr;
    for(size_t i = 0; i < registry->loaded_count; i++) {
        FontRegistryLoadedFont& e = registry->loaded_fonts[i];
        if(e.references == 0 && (!oldest || e.last_access < oldest->last_access)) oldest = &e;
    }
    if(!oldest) return;
    TEKO_LOG_T(TAG, "Font \"%s\": evicting from cache", oldest->key);
    // The font goes before its entry, because remove_entry may overwrite the entry with another
    // font's.
    lv_binfont_destroy(oldest->loaded_data);
    remove_entry(registry, oldest);
}

bool is_baked(const lv_font_t* font) {
    for(const Baked& b : font_registry_baked) {
        if(b.font == font) return true;
    }
    return false;
}

} // namespace

FontRegistry* font_registry_alloc(Storage* storage) {
    FontRegistry* registry = static_cast<FontRegistry*>(std::calloc(1, sizeof(FontRegistry)));
    registry->storage = storage;
    registry->mutex = teko_mutex_alloc(TekoMutexTypeNormal);
    return registry;
}

void font_registry_free(FontRegistry* registry) {
    // Fonts are destroyed whatever their reference counts, so no user may still hold one. The
    // storage handle belongs to the caller and stays open.
    for(size_t i = 0; i < registry->loaded_count; i++) {
        lv_binfont_destroy(registry->loaded_fonts[i].loaded_data);
        std::free(registry->loaded_fonts[i].key);
    }
    std::free(registry->loaded_fonts);
    teko_mutex_free(registry->mutex);
    std::free(registry);
}

extern "C" void font_registry_startup(void) {
    Storage* storage = static_cast<Storage*>(teko_record_open(RECORD_STORAGE));
    teko_record_create(RECORD_FONT_REGISTRY, font_registry_alloc(storage));
}

extern "C" const lv_font_t* font_registry_load_font(FontRegistry* registry, const char* font_path) {
    teko_check(registry);
    teko_check(font_path);
    lock(registry);
    for(const Baked& b : font_registry_baked) {
        if(std::strcmp(b.path, font_path) != 0) continue;
        TEKO_LOG_T(TAG, "Font \"%s\": baked", font_path);
        unlock(registry);
        return b.font;
    }
    if(FontRegistryLoadedFont* entry = find_by_path(registry, font_path)) {
        entry->references++;
        entry->last_access = ++registry->access_counter;
        TEKO_LOG_T(TAG, "Font \"%s\": references=%zu (+1)", font_path, entry->references);
        const lv_font_t* font = entry->loaded_data;
        unlock(registry);
        return font;
    }
    // The file is read with the lock held, so two threads asking for the same path cannot both
    // load it; the second finds the entry of the first.
    lv_font_t* font = lv_binfont_create(font_path);
    if(!font) {
        TEKO_LOG_W(TAG, "Font \"%s\" failed to load, using default", font_path);
        unlock(registry);
        // A failure leaves no entry, so the next call tries the file again. The fallback is a
        // built-in font, which makes the matching unload harmless.
        return &lv_font_vorn_regular_5;
    }
    if(registry->loaded_count == registry->loaded_capacity) {
        // The capacity goes 8, 16, 32 and so on. The table may move here, so entry pointers must
        // not be kept across a load.
        registry->loaded_capacity =
            registry->loaded_capacity ? registry->loaded_capacity * 2 : FONT_REGISTRY_CACHE_SIZE;
        registry->loaded_fonts = static_cast<FontRegistryLoadedFont*>(
            std::realloc(registry->loaded_fonts, registry->loaded_capacity * sizeof(FontRegistryLoadedFont)));
    }
    // The entry starts with one reference, which keeps the eviction just below from choosing the
    // new font.
    registry->loaded_fonts[registry->loaded_count++] = {strdup(font_path), font, 1, ++registry->access_counter, 0};
    TEKO_LOG_T(TAG, "Font \"%s\": references=1 (newly loaded)", font_path);
    font_registry_cache_evict(registry);
    unlock(registry);
    // The card is asked outside the lock; the size is written under it, to the entry as it is found then (the
    // table may have moved or dropped it meanwhile).
    FileInfo info = {};
    const uint64_t size = storage_common_stat(registry->storage, font_path, &info) == FSE_OK ? info.size : 0;
    lock(registry);
    if(FontRegistryLoadedFont* entry = find_by_font(registry, font)) entry->estimated_memory_size = size_t(size);
    unlock(registry);
    return font;
}

extern "C" void font_registry_unload_font(FontRegistry* registry, const lv_font_t* font) {
    teko_check(registry);
    teko_check(font);
    // This also covers the fallback font, which a caller hands back without knowing that its file
    // failed to load.
    if(is_baked(font)) return;
    lock(registry);
    FontRegistryLoadedFont* entry = find_by_font(registry, font);
    if(!entry) teko_crash("Font provided to `unload` is not loaded in this FontRegistry");
    teko_check(entry->references > 0, "Font unloaded more often than loaded");
    entry->references--;
    TEKO_LOG_T(TAG, "Font \"%s\": references=%zu (-1)", entry->key, entry->references);
    // The font just given back can be the one evicted: with eight entries and the other seven in
    // use, its last unload destroys it at once. The caller must not touch the pointer after this
    // call.
    font_registry_cache_evict(registry);
    unlock(registry);
}

extern "C" size_t font_registry_get_references(FontRegistry* registry, const char* font_path) {
    teko_check(registry);
    lock(registry);
    size_t references = 0;
    for(size_t i = 0; i < registry->loaded_count; i++) {
        const FontRegistryLoadedFont& entry = registry->loaded_fonts[i];
        if(!font_path || std::strcmp(entry.key, font_path) == 0) references += entry.references;
    }
    unlock(registry);
    return references;
}

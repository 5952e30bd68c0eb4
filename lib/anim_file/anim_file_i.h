#pragma once

// The reader's state, shared by its components: load (header and sections), start (section switching), seq
// (frame stepping), mask and img (pixel pipeline).

#include "anim_file/anim_file.h"

#include <cstddef>
#include <cstdint>

#define ANIM_FILE_TAG "AnimFile"

#include <storage.h>

struct AnimFileHeader {
    char signature[8];
    uint8_t flags;
    uint8_t width;
    uint8_t height;
    uint8_t color_format;
    uint16_t max_mask_length;
    uint16_t max_pixel_length;
    uint8_t fps;
    uint8_t unused;
    uint32_t sections_chunk_length;
    uint32_t frames_chunk_length;
    uint32_t section_count;
    uint32_t frame_count;
};

struct AnimFileSection {
    uint32_t start;
    uint32_t end;
    uint32_t frame_offs;
    const char* name;
};

/** Where the bytes come from: a storage file or memory (kept apart, so memory users need no storage). */
struct AnimFileSource {
    bool (*read)(AnimFileSource* source, uint64_t offset, void* buffer, size_t size); // within size
    void (*close)(AnimFileSource* source);
    File* file;
    const uint8_t* memory;
    uint64_t size;
    uint64_t position; // the file's, when known
    bool position_known;
    uint8_t* window; // the file's bytes from window_start, read ahead; null when reads go straight through
    uint64_t window_start;
    size_t window_length;
};

enum AnimFileBufferContent {
    AnimFileBufferContentUninitialized = 0,
    AnimFileBufferContentFromFile = 1,
    AnimFileBufferContentDecoded = 2,
    AnimFileBufferContentFullColor = 3,
    AnimFileBufferContentDispersed = 4,
    AnimFileBufferContentCut = 5,
};

struct AnimFileBuffer {
    uint8_t* data;
    size_t max_bytes;
    size_t filled_bytes;
    AnimFileBufferContent content;
};

struct AnimFileRange {
    size_t start;
    size_t end;
    size_t start_offset;
    uint32_t flags;
};

struct AnimFile {
    AnimFileSource source;
    AnimFileOption options;
    struct {
        AnimFileHeader header;
        AnimFileInfo info;
        uint8_t* sections; // the chunk as read, owned
        AnimFileColorFormat color_format;
    } meta;
    struct {
        AnimFileBuffer buffer_a, buffer_b, buffer_persistent, buffer_cutout;
        size_t cutout_w, cutout_h;
        int cutout_x, cutout_y;
        float cutout_kernel[9];
        bool gray4_padding; // the unpacked pixels may end in one padding nibble
    } img;
    struct {
        size_t requested_frame_offset, loaded_frame_offset;
        uint8_t frame_hdr[ANIM_FILE_FRAME_HEADER_SIZE];
        size_t frame_idx, last_frame_idx;
        uint32_t external_flags;
    } seq;
    struct {
        AnimFileRange active, pending;
        bool is_pending;
    } start;
    struct {
        uint8_t* mask_buffer;
        size_t mask_bytes;
    } mask;
};

void anim_file_log_error(void);

bool anim_file_source_read(AnimFile* anim, uint64_t offset, void* buffer, size_t size);
/** Checks the file opened over `anim->source` and selects "default"; frees the reader and gives null on failure. */
AnimFile* anim_file_open(AnimFile* anim);

/** Calls `visit` for each record; false on a record beyond the declared count or when `visit` says so. */
template <typename Visit> bool anim_file_load_iterate_sections(const AnimFile* anim, Visit visit) {
    const uint8_t* chunk = anim->meta.sections;
    const size_t length = anim->meta.header.sections_chunk_length;
    size_t at = 0;
    uint32_t index = 0;
    while(length - at >= ANIM_FILE_SECTION_FIXED_SIZE + 1) {
        if(index >= anim->meta.header.section_count) return false;
        AnimFileSection section;
        const uint8_t* r = chunk + at;
        section.start = uint32_t(r[0]) | uint32_t(r[1]) << 8 | uint32_t(r[2]) << 16 | uint32_t(r[3]) << 24;
        section.end = uint32_t(r[4]) | uint32_t(r[5]) << 8 | uint32_t(r[6]) << 16 | uint32_t(r[7]) << 24;
        section.frame_offs = uint32_t(r[8]) | uint32_t(r[9]) << 8 | uint32_t(r[10]) << 16 | uint32_t(r[11]) << 24;
        section.name = reinterpret_cast<const char*>(r + ANIM_FILE_SECTION_FIXED_SIZE);
        size_t name_length = 0;
        // The chunk ends in 0, so every name ends inside it.
        while(section.name[name_length]) name_length++;
        if(!visit(index, section)) return false;
        at += ANIM_FILE_SECTION_FIXED_SIZE + name_length + 1;
        index++;
    }
    return true;
}

// Section switching
void anim_file_start_make_active(AnimFile* anim, const AnimFileRange& range);

// Masks
bool anim_file_mask_init(AnimFile* anim);
/** Calls `fill(context, y, x_from, x_to)` (x_to exclusive) for each run of marked pixels of the loaded frame
 * within a row, top to bottom; stops early when `fill` returns false (and returns false). */
typedef bool (*AnimFileMaskFill)(void* context, size_t y, size_t x_from, size_t x_to);
bool anim_file_mask_iterate(const AnimFile* anim, AnimFileMaskFill fill, void* context);

// Pixel pipeline: true when the frame reached the caller's buffer.
bool anim_file_img_alloc(AnimFile* anim);
void anim_file_img_free(AnimFile* anim);
bool anim_file_img_full_decode(AnimFile* anim);

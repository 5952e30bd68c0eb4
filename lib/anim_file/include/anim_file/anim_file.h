#pragma once

// Reader of ".anim" files: a header, named sections (ranges of frames to play, loop and chain) and
// delta-coded frames whose changed pixels are chosen by a mask and stored raw, run-length coded or as a
// QOI-style chunk stream. Frames are rendered one by one into the caller's buffer as ARGB8888 (bytes blue,
// green, red, alpha). One thread at a time uses a reader.

#include <stdbool.h>
#include <stddef.h>
#include <stdint.h>

#ifdef __cplusplus
extern "C" {
#endif

typedef struct Storage Storage;
typedef struct AnimFile AnimFile;

typedef enum {
    AnimFileOptionNone = 0,
    /** Composes in a bordered buffer of its own: allows sub-pixel offsets and an output of another size. */
    AnimFileOptionIntermediateInternalBuffer = 1,
    AnimFileOptionMAX = 2,
} AnimFileOption;

typedef enum {
    AnimFileColorFormatBgr888 = 0,
    AnimFileColorFormatGray4 = 1,
    AnimFileColorFormatBgra8888 = 2,
    AnimFileColorFormatMAX = 3,
} AnimFileColorFormat;

typedef enum {
    AnimFileMaskEncodingFullyBlack = 0,
    AnimFileMaskEncodingFullyWhite = 1,
    AnimFileMaskEncodingRleFirstBlack = 2,
    AnimFileMaskEncodingRleFirstWhite = 3,
    AnimFileMaskEncodingBitmap = 4,
    AnimFileMaskEncodingMAX = 5,
} AnimFileMaskEncoding;

typedef enum {
    AnimFilePixelEncodingRaw = 0,
    AnimFilePixelEncodingRle = 1,
    AnimFilePixelEncodingQoiLike = 2,
    AnimFilePixelEncodingMAX = 3,
} AnimFilePixelEncoding;

typedef struct {
    size_t width;
    size_t height;
    size_t fps;
    size_t frames;
} AnimFileInfo;

typedef enum {
    AnimFileFrameFlagNone = 0,
    AnimFileFrameFlagError = 1,
    AnimFileFrameFlagLast = 2, /**< the frame drawn is the last of the active range */
    AnimFileFrameFlagFinished = 4, /**< the range ended and nothing follows */
    AnimFileFrameFlagLooping = 8, /**< the range started again */
    AnimFileFrameFlagSwitchToRequested = 16, /**< a requested section became active */
    AnimFileFrameFlagNoChange = 32, /**< for callers; the reader never sets it */
} AnimFileFrameFlag;

typedef struct {
    uint32_t flags; /**< AnimFileFrameFlag bits */
    size_t index;
} AnimFileFrameInfo;

typedef enum {
    AnimFilePlayFlagNone = 0,
    AnimFilePlayFlagFinishCurrent = 1, /**< switch only once the active range reached its last frame */
    AnimFilePlayFlagLoop = 2,
} AnimFilePlayFlag;

/** Size of the file header. */
#define ANIM_FILE_HEADER_SIZE 34
/** Size of a section record without its name. */
#define ANIM_FILE_SECTION_FIXED_SIZE 12
/** Size of a frame record's header. */
#define ANIM_FILE_FRAME_HEADER_SIZE 5

/**
 * Opens and checks the file, loads its sections and selects "default". Null (logged) on any file error, and
 * when the heap cannot hold the reader's buffers for the file's frame size.
 */
AnimFile* anim_file_alloc(Storage* storage, const char* path, AnimFileOption option);
/** The same over a file image in memory, which must outlive the reader. */
AnimFile* anim_file_alloc_from_memory(const void* data, size_t size, AnimFileOption option);
/** Frees everything but the caller's output buffer and closes the file. */
void anim_file_free(AnimFile* anim);
AnimFileInfo anim_file_info(const AnimFile* anim);
/**
 * The caller's output: width x height ARGB8888 pixels. Without the intermediate option the size must be the
 * file's (fatal otherwise). Needed before the first frame.
 */
void anim_file_set_out_buf(AnimFile* anim, size_t width, size_t height, void* buffer);
/** Requests the section (the last record of that name); false when none has it. */
bool anim_file_set_section(AnimFile* anim, uint32_t play_flags, const char* name);
/** Draws the next frame and says what happened; the index is the frame index before any advance. */
AnimFileFrameInfo anim_file_frame(AnimFile* anim);
/** Moves the picture by (x, y) pixels and redraws the current frame; offsets need the intermediate option. */
void anim_file_set_offset(AnimFile* anim, float x, float y);

#ifdef __cplusplus
}
#endif

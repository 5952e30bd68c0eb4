#pragma once

// Pictures: sources (an image descriptor in memory or a file path), the decoders that read them (binary images
// with their 12-byte header, as ".bin" or ".image" files, and PNG files), a cache of decoded files, and the
// image object that shows one.

#include "lv_draw.h"
#include "lv_obj.h"

#ifdef __cplusplus
extern "C" {
#endif

typedef enum {
    LV_IMAGE_SRC_VARIABLE, /**< an lv_image_dsc_t */
    LV_IMAGE_SRC_FILE, /**< a path, "C:/..." or without a drive */
    LV_IMAGE_SRC_SYMBOL, /**< a font symbol; not drawn by this layer */
    LV_IMAGE_SRC_UNKNOWN,
} lv_image_src_t;

/** Binary image files: the header's bytes and their order on disk. */
#define LV_IMAGE_HEADER_SIZE 12
/** Decoders refuse pictures wider or taller than this. */
#define LV_IMAGE_MAX_SIDE 4096

lv_image_src_t lv_image_src_get_type(const void* src);

/** Reads a binary image header from its 12 bytes (little-endian fields: magic, format, flags, width, height,
 * stride, reserved). */
void lv_image_header_from_bytes(lv_image_header_t* header, const uint8_t bytes[LV_IMAGE_HEADER_SIZE]);
void lv_image_header_to_bytes(const lv_image_header_t* header, uint8_t bytes[LV_IMAGE_HEADER_SIZE]);
/** Bytes of the palette in front of the pixels of an indexed format (4 bytes per entry), 0 for the others. */
uint32_t lv_image_palette_size(lv_color_format_t cf);
/** The smallest stride of a row of `w` pixels. */
uint32_t lv_image_min_stride(lv_color_format_t cf, uint32_t w);

/** The picture's header without decoding its pixels; LV_RESULT_INVALID for what no decoder accepts. */
lv_result_t lv_image_decoder_get_info(const void* src, lv_image_header_t* header);

typedef struct {
    const void* src;
    lv_image_src_t src_type;
    lv_image_header_t header; /**< of the source */
    const lv_image_dsc_t* decoded; /**< pixels in a format the renderer draws (I1 becomes ARGB8888) */
    void* entry; /**< the cache's */
} lv_image_decoder_dsc_t;

/** Decodes (or takes from the cache) the picture; close releases it. */
lv_result_t lv_image_decoder_open(lv_image_decoder_dsc_t* dsc, const void* src, const void* args);
void lv_image_decoder_close(lv_image_decoder_dsc_t* dsc);

/** Forgets the decoded picture of a source (a path or a descriptor; null: every picture), so the next open reads
 * it again; a picture still open goes once it is closed. */
void lv_image_cache_drop(const void* src);
/** Decoded pictures held now, for tests and figures. */
uint32_t lv_image_cache_get_count(void);

/** Decodes a whole binary image file image in memory into a new ARGB8888 (or its own format's) picture;
 * for the decoders and fuzzing. Null when refused. */
lv_image_dsc_t* lv_image_decode_bin(const uint8_t* data, uint32_t size);
/** The same for PNG data. */
lv_image_dsc_t* lv_image_decode_png(const uint8_t* data, uint32_t size);
/** Frees a picture made by the decoders. */
void lv_image_dsc_free(lv_image_dsc_t* dsc);

// The image object: shows a source at its content's top-left corner, sized by the picture.
extern const lv_obj_class_t lv_image_class;
lv_obj_t* lv_image_create(lv_obj_t* parent);
/** Files are remembered by a copy of their path; a source no decoder accepts leaves the image without one. */
void lv_image_set_src(lv_obj_t* obj, const void* src);
const void* lv_image_get_src(lv_obj_t* obj);

#ifdef __cplusplus
}
#endif

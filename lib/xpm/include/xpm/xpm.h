#pragma once

// Decoder of XPM2 text images (a signature line "! XPM2", a header line of four numbers, one line per colour,
// one line per pixel row) into 32-bit colour or 16-bit grey-with-alpha pixels. The text is parsed in place
// and must outlive the decoder. Decoding goes header, colours, pixels, in this order.

#include <stdbool.h>
#include <stddef.h>

#ifdef __cplusplus
extern "C" {
#endif

typedef struct Xpm Xpm;

typedef enum {
    XpmColorTypeColored = 0, /**< "c" */
    XpmColorTypeGrayscale = 1, /**< "g" */
    XpmColorTypeGrayscale4Bit = 2, /**< "g4" */
    XpmColorTypeMonochrome = 3, /**< "m" */
    XpmColorTypesCount = 4,
} XpmColorType;

typedef enum {
    XpmPixelFormatBGRA8888 = 0, /**< blue, green, red, alpha */
    XpmPixelFormatLA88 = 1, /**< grey, alpha */
    XpmPixelFormatsCount = 2,
} XpmPixelFormat;

typedef struct {
    unsigned int width;
    unsigned int height;
    unsigned int colors_count;
    unsigned int chars_per_pixel;
} XpmHeaderData;

/** Limits of the header: pictures up to 1024 x 1024, 256 colours, keys of 1 to 10 characters. */
#define XPM_MAX_SIDE 1024
#define XPM_MAX_COLORS 256
#define XPM_MAX_CHARS_PER_PIXEL 10

Xpm* xpm_alloc(const char* text);
/** Frees the colour table and the decoder, not the text. */
void xpm_free(Xpm* xpm);
/** Parses the signature and header lines; errors are logged under "Xpm". */
bool xpm_decode_header(Xpm* xpm);
/** Only after a successful xpm_decode_header. */
XpmHeaderData xpm_get_header_data(Xpm* xpm);
/** Parses the colour lines; needs the header. */
bool xpm_decode_colors(Xpm* xpm);
/**
 * A new buffer of width x height pixels of the format (the caller frees it) and its byte size in `size` (may be
 * null); null on a format error or when the heap cannot hold the buffer. Needs header and colours; may be
 * called again for another format.
 */
void* xpm_decode_pixels(Xpm* xpm, XpmPixelFormat format, size_t* size);

#ifdef __cplusplus
}
#endif

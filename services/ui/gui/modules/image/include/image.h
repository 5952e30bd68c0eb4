#pragma once

// Image: a picture from a file (".image", ".bin", PNG; through the graphics layer's decoders and cache) or from
// raw pixels that the module copies. A file that cannot be shown gives false and the load-error icon.

#include <widget.h>

#include <stdbool.h>
#include <stddef.h>
#include <stdint.h>

#ifdef __cplusplus
extern "C" {
#endif

typedef struct Image Image;

typedef enum {
    ImageColorFormatL8 = 0,
    ImageColorFormatLA88 = 1,
    ImageColorFormatBGR888 = 2,
    ImageColorFormatBGRA8888 = 3,
    ImageColorFormatsCount = 4,
} ImageColorFormat;

Image* image_alloc(Widget* parent);
Widget* image_get_base(Image* image);
void image_free(Image* image);
/** Clears the current source (and any raw pixels) and shows the file (null: nothing); false, with the load-error
 * icon shown, when no decoder takes it. */
bool image_set_source(Image* image, const char* file_path);
/** The same after dropping the file from the picture cache, so a changed file is read again. */
bool image_set_source_no_cache(Image* image, const char* file_path);
/** Copies width x height pixels of the format; a size that does not match the format is fatal. */
void image_set_source_raw(Image* image, ImageColorFormat format, size_t width, size_t height, const void* data,
                          size_t data_size);
void image_set_opacity(Image* image, uint8_t opacity);

#ifdef __cplusplus
}
#endif

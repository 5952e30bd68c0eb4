/*
 * Shows one picture in an inner LVGL image, a child of the widget. A file path goes straight to
 * that image; raw pixels are first copied and described by a descriptor, both owned by the widget.
 * The inner image holds only a pointer to the descriptor, so a change of source points it
 * elsewhere before the old pair is freed. The class destructor releases the last pair.
 */
#include "image.h"

#include <widget_class.h>

#include <builtin_images.h>
#include <core/check.h>

#include <cstring>

struct Image {
    Widget base;
    lv_obj_t* image;
    // Null unless raw pixels are held. Its data field points into raw_source_buffer, so the two
    // are set and freed together.
    lv_image_dsc_t* raw_source_dsc;
    void* raw_source_buffer;
};

namespace {

struct FormatMap {
    lv_color_format_t cf;
    uint32_t bytes_per_pixel;
};

// Indexed by ImageColorFormat, so the rows must keep the order of that enum.
const FormatMap image_color_format_map[ImageColorFormatsCount] = {
    {LV_COLOR_FORMAT_L8, 1},
    {LV_COLOR_FORMAT_AL88, 2},
    {LV_COLOR_FORMAT_RGB888, 3},
    {LV_COLOR_FORMAT_ARGB8888, 4},
};

// With no raw source both pointers are null and lv_free ignores them; clearing them here lets the
// next source change or the destructor call this again.
void free_raw(Image* image) {
    lv_free(image->raw_source_dsc);
    lv_free(image->raw_source_buffer);
    image->raw_source_dsc = nullptr;
    image->raw_source_buffer = nullptr;
}

void image_constructor(const lv_obj_class_t*, lv_obj_t* obj) {
    Image* image = reinterpret_cast<Image*>(obj);
    image->image = lv_image_create(obj);
}

void image_destructor(const lv_obj_class_t*, lv_obj_t* obj) {
    Image* image = reinterpret_cast<Image*>(obj);
    // The inner image is deleted before this runs.
    free_raw(image);
}

const lv_obj_class_t image_lvgl_class = {
    &widget_lvgl_class,
    image_constructor,
    image_destructor,
    nullptr,
    nullptr,
    "widget-image",
    LV_SIZE_CONTENT,
    LV_SIZE_CONTENT,
    LV_OBJ_CLASS_EDITABLE_FALSE,
    LV_OBJ_CLASS_GROUP_DEF_FALSE,
    sizeof(Image),
    LV_OBJ_CLASS_THEME_INHERITABLE_FALSE,
};

} // namespace

Image* image_alloc(Widget* parent) {
    teko_check(parent);
    lv_obj_t* obj = lv_obj_class_create_obj(&image_lvgl_class, &parent->obj);
    lv_obj_class_init_obj(obj);
    return reinterpret_cast<Image*>(obj);
}

Widget* image_get_base(Image* image) {
    teko_check(image);
    return &image->base;
}

void image_free(Image* image) {
    teko_check(image);
    lv_obj_delete(&image->base.obj);
}

bool image_set_source(Image* image, const char* file_path) {
    teko_check(image);
    // Replaced before the raw copy goes, so the inner image never points at freed pixels.
    lv_image_set_src(image->image, file_path);
    free_raw(image);
    // A null path asks for an empty image and counts as success; for a real path, a null source
    // after the set means that no decoder took it.
    if(!file_path || lv_image_get_src(image->image)) return true;
    lv_image_set_src(image->image, &I_load_error_9x9);
    return false;
}

bool image_set_source_no_cache(Image* image, const char* file_path) {
    teko_check(image && file_path);
    // The drop comes before the set, which could otherwise be answered from the cached picture.
    lv_image_cache_drop(file_path);
    return image_set_source(image, file_path);
}

void image_set_source_raw(Image* image, ImageColorFormat format, size_t width, size_t height, const void* data,
                          size_t data_size) {
    teko_check(image && data);
    teko_check(format < ImageColorFormatsCount);
    const FormatMap& map = image_color_format_map[format];
    // The picture's header holds 16-bit sizes; the decoders take at most LV_IMAGE_MAX_SIDE.
    teko_check(width > 0 && height > 0 && width <= LV_IMAGE_MAX_SIDE && height <= LV_IMAGE_MAX_SIDE);
    // Rows are packed without padding: 10 x 4 pixels of BGR888 need 10 * 4 * 3 = 120 bytes, with a
    // stride of 30.
    teko_check(data_size == width * height * map.bytes_per_pixel);
    // Copied before the old buffer is freed, so data may point into the raw pixels now shown.
    void* copy = lv_malloc(data_size);
    LV_ASSERT_MALLOC(copy);
    std::memcpy(copy, data, data_size);
    auto* dsc = static_cast<lv_image_dsc_t*>(lv_malloc_zeroed(sizeof(lv_image_dsc_t)));
    LV_ASSERT_MALLOC(dsc);
    dsc->header.magic = LV_IMAGE_HEADER_MAGIC;
    dsc->header.cf = map.cf;
    dsc->header.w = uint32_t(width);
    dsc->header.h = uint32_t(height);
    dsc->header.stride = uint32_t(width * map.bytes_per_pixel);
    dsc->data_size = uint32_t(data_size);
    dsc->data = static_cast<const uint8_t*>(copy);
    lv_image_set_src(image->image, nullptr);
    free_raw(image);
    image->raw_source_dsc = dsc;
    image->raw_source_buffer = copy;
    lv_image_set_src(image->image, dsc);
}

void image_set_opacity(Image* image, uint8_t opacity) {
    teko_check(image);
    lv_obj_set_style_image_opa(image->image, opacity, LV_PART_MAIN);
}

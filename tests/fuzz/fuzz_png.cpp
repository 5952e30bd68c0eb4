// A PNG file as the card or an upload holds it, through the layer's decoder (Debian's libpng behind the
// layer's own limits). What it accepts is ARGB8888 of its header's size.

#include <lvgl.h>

#include <cstdlib>
#include <vector>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    std::vector<uint8_t> file(data, data + size);
    lv_image_dsc_t* dsc = lv_image_decode_png(file.data(), uint32_t(file.size()));
    if(!dsc) return 0;
    const lv_image_header_t& h = dsc->header;
    if(h.cf != LV_COLOR_FORMAT_ARGB8888 || h.w == 0 || h.h == 0 || h.w > LV_IMAGE_MAX_SIDE || h.h > LV_IMAGE_MAX_SIDE ||
       uint64_t(h.w) * h.h * 4 != dsc->data_size)
        std::abort();
    lv_image_dsc_free(dsc);
    return 0;
}

#pragma once

// QR codes: the text is encoded (byte mode, error correction level L, the smallest version that holds it) and
// drawn as square modules of whole pixels, centred on the object's side, the rest in the light colour.

#include "lv_obj.h"

#ifdef __cplusplus
extern "C" {
#endif

extern const lv_obj_class_t lv_qrcode_class;

lv_obj_t* lv_qrcode_create(lv_obj_t* parent);
/** Side length in pixels. */
void lv_qrcode_set_size(lv_obj_t* obj, int32_t size);
void lv_qrcode_set_dark_color(lv_obj_t* obj, lv_color_t color);
void lv_qrcode_set_light_color(lv_obj_t* obj, lv_color_t color);
/** LV_RESULT_INVALID (and the code unchanged) when the data does not fit a QR code; no data shows only the
 * light square. */
lv_result_t lv_qrcode_update(lv_obj_t* obj, const void* data, uint32_t data_len);
/** Modules per side of the current code (0 before the first update), and one module (true: dark). */
int32_t lv_qrcode_get_modules(lv_obj_t* obj);
bool lv_qrcode_get_module(lv_obj_t* obj, int32_t x, int32_t y);

#ifdef __cplusplus
}
#endif

// QR codes, encoded by Debian's libqrencode.

#include "lv_private.h"

#include <qrencode.h>

#include <cstring>

namespace {

// Draws a QR code as an object of its own class, using a grid of modules encoded in advance.
// lv_qrcode_update turns bytes into that grid through libqrencode, and the draw event scales the
// grid to the current size. Size and colours can therefore change without encoding again. A module
// count of 0 means there is no code, and then just the light square is painted. Setters that
// change the look invalidate the object to get it redrawn.
struct lv_qrcode_t {
    // Must stay the first member: the code casts between lv_obj_t* and lv_qrcode_t* with
    // reinterpret_cast.
    lv_obj_t obj;
    int32_t size;
    lv_color_t dark, light;
    int32_t modules;
    // Owned by the object: replaced in lv_qrcode_update and freed in the destructor. Rows follow
    // one another, so module (x, y) is at y * modules + x.
    uint8_t* bits; // modules x modules, one byte each, 1 = dark
};

lv_qrcode_t* as_qr(lv_obj_t* obj) {
    LV_ASSERT(lv_obj_has_class(obj, &lv_qrcode_class));
    return reinterpret_cast<lv_qrcode_t*>(obj);
}

void qr_constructor(const lv_obj_class_t*, lv_obj_t* obj) {
    lv_qrcode_t* qr = reinterpret_cast<lv_qrcode_t*>(obj);
    qr->size = 100;
    qr->dark = lv_color_black();
    qr->light = lv_color_white();
    lv_obj_remove_flag(obj, LV_OBJ_FLAG_SCROLLABLE);
}

void qr_destructor(const lv_obj_class_t*, lv_obj_t* obj) {
    lv_free(reinterpret_cast<lv_qrcode_t*>(obj)->bits);
}

// The base class handles the event first, and any result but LV_RESULT_OK ends the work before the
// object is used.
void qr_event(const lv_obj_class_t* class_p, lv_event_t* e) {
    if(lv_obj_event_base(class_p, e) != LV_RESULT_OK) return;
    lv_obj_t* obj = lv_event_get_current_target_obj(e);
    lv_qrcode_t* qr = reinterpret_cast<lv_qrcode_t*>(obj);
    switch(lv_event_get_code(e)) {
    case LV_EVENT_GET_SELF_SIZE: {
        auto* p = static_cast<lv_point_t*>(lv_event_get_param(e));
        // Raises the size already in the parameter but never lowers it, so a larger request from
        // the base class survives.
        p->x = lv_max(p->x, qr->size);
        p->y = lv_max(p->y, qr->size);
        break;
    }
    case LV_EVENT_DRAW_MAIN: {
        lv_area_t box;
        lv_obj_get_content_coords(obj, &box);
        box.x2 = box.x1 + qr->size - 1;
        box.y2 = box.y1 + qr->size - 1;
        lv_draw_rect_dsc_t dsc;
        lv_draw_rect_dsc_init(&dsc);
        dsc.base_opa = lv_draw_obj_opa;
        dsc.bg_color = qr->light;
        lv_layer_t* layer = lv_event_get_layer(e);
        lv_draw_rect(layer, &dsc, &box);
        // Below one pixel per module the scale would be 0, so the light square is left empty.
        if(!qr->modules || qr->size < qr->modules) break;
        // Whole pixels per module keep the modules equal in size, and the remainder becomes a
        // border. Size 100 with 21 modules gives scale 4 and margin (100 - 84) / 2 = 8.
        const int32_t scale = qr->size / qr->modules;
        const int32_t margin = (qr->size - scale * qr->modules) / 2;
        dsc.bg_color = qr->dark;
        for(int32_t y = 0; y < qr->modules; y++) {
            for(int32_t x = 0; x < qr->modules;) {
                if(!qr->bits[y * qr->modules + x]) {
                    x++;
                    continue;
                }
                // Joins neighbouring dark modules of a row into one rectangle, which saves draw
                // calls. Area ends are inclusive, hence the - 1: modules 0 to 6 at scale 4 and
                // margin 8 cover x offsets 8 to 35.
                int32_t run = x;
                while(run < qr->modules && qr->bits[y * qr->modules + run]) run++;
                lv_area_t m;
                lv_area_set(&m, box.x1 + margin + x * scale, box.y1 + margin + y * scale,
                            box.x1 + margin + run * scale - 1, box.y1 + margin + (y + 1) * scale - 1);
                lv_draw_rect(layer, &dsc, &m);
                x = run;
            }
        }
        break;
    }
    default:
        break;
    }
}

} // namespace

const lv_obj_class_t lv_qrcode_class = {
    &lv_obj_class,
    qr_constructor,
    qr_destructor,
    qr_event,
    nullptr,
    "qrcode",
    LV_SIZE_CONTENT,
    LV_SIZE_CONTENT,
    LV_OBJ_CLASS_EDITABLE_FALSE,
    LV_OBJ_CLASS_GROUP_DEF_FALSE,
    sizeof(lv_qrcode_t),
    LV_OBJ_CLASS_THEME_INHERITABLE_FALSE,
};

lv_obj_t* lv_qrcode_create(lv_obj_t* parent) {
    lv_obj_t* obj = lv_obj_class_create_obj(&lv_qrcode_class, parent);
    lv_obj_class_init_obj(obj);
    return obj;
}

void lv_qrcode_set_size(lv_obj_t* obj, int32_t size) {
    lv_qrcode_t* qr = as_qr(obj);
    // A negative size is stored as 0.
    qr->size = lv_max(0, size);
    lv_obj_refresh_self_size(obj);
    lv_obj_invalidate(obj);
}

void lv_qrcode_set_dark_color(lv_obj_t* obj, lv_color_t color) {
    as_qr(obj)->dark = color;
    lv_obj_invalidate(obj);
}

void lv_qrcode_set_light_color(lv_obj_t* obj, lv_color_t color) {
    as_qr(obj)->light = color;
    lv_obj_invalidate(obj);
}

lv_result_t lv_qrcode_update(lv_obj_t* obj, const void* data, uint32_t data_len) {
    lv_qrcode_t* qr = as_qr(obj);
    if(!data && data_len) return LV_RESULT_INVALID;
    if(data_len == 0) {
        // Nothing to encode: only the light square.
        lv_free(qr->bits);
        qr->bits = nullptr;
        qr->modules = 0;
        lv_obj_invalidate(obj);
        return LV_RESULT_OK;
    }
    // Version 0 lets the library pick the smallest symbol that holds the data. On failure the
    // previous code stays in place, since nothing has been replaced yet.
    QRcode* code = QRcode_encodeData(int(data_len), static_cast<const unsigned char*>(data), 0, QR_ECLEVEL_L);
    if(!code) return LV_RESULT_INVALID;
    const int32_t n = code->width;
    uint8_t* bits = static_cast<uint8_t*>(lv_malloc(size_t(n) * size_t(n)));
    LV_ASSERT_MALLOC(bits);
    // libqrencode keeps the module colour in the lowest bit and uses the others for its own flags,
    // so they are masked off.
    for(int32_t i = 0; i < n * n; i++) bits[i] = code->data[i] & 1;
    QRcode_free(code);
    lv_free(qr->bits);
    qr->bits = bits;
    qr->modules = n;
    lv_obj_invalidate(obj);
    return LV_RESULT_OK;
}

int32_t lv_qrcode_get_modules(lv_obj_t* obj) {
    return as_qr(obj)->modules;
}

bool lv_qrcode_get_module(lv_obj_t* obj, int32_t x, int32_t y) {
    lv_qrcode_t* qr = as_qr(obj);
    // With no code, modules is 0 and every coordinate is rejected here, before bits is read.
    if(x < 0 || y < 0 || x >= qr->modules || y >= qr->modules) return false;
    return qr->bits[y * qr->modules + x] != 0;
}

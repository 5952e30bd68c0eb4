#include "qr_code.h"

#include <widget_class.h>

#include <core/check.h>

#include <cstring>

struct QRCode {
    Widget base;
    lv_obj_t* qr_code;
};

namespace {

const lv_obj_class_t qr_code_qr_lvgl_class = {
    &lv_qrcode_class,
    nullptr,
    nullptr,
    nullptr,
    nullptr,
    "qr_code-qr",
    LV_SIZE_CONTENT,
    LV_SIZE_CONTENT,
    LV_OBJ_CLASS_EDITABLE_FALSE,
    LV_OBJ_CLASS_GROUP_DEF_FALSE,
    0, // the library QR code's own
    LV_OBJ_CLASS_THEME_INHERITABLE_FALSE,
};

void qr_code_constructor(const lv_obj_class_t*, lv_obj_t* obj) {
    QRCode* qr = reinterpret_cast<QRCode*>(obj);
    qr->qr_code = lv_obj_class_create_obj(&qr_code_qr_lvgl_class, obj);
    lv_obj_class_init_obj(qr->qr_code);
}

const lv_obj_class_t qr_code_lvgl_class = {
    &widget_lvgl_class,
    qr_code_constructor,
    nullptr,
    nullptr,
    nullptr,
    "widget-qr_code",
    LV_SIZE_CONTENT,
    LV_SIZE_CONTENT,
    LV_OBJ_CLASS_EDITABLE_FALSE,
    LV_OBJ_CLASS_GROUP_DEF_FALSE,
    sizeof(QRCode),
    LV_OBJ_CLASS_THEME_INHERITABLE_FALSE,
};

} // namespace

QRCode* qr_code_alloc(Widget* parent) {
    teko_check(parent);
    lv_obj_t* obj = lv_obj_class_create_obj(&qr_code_lvgl_class, &parent->obj);
    lv_obj_class_init_obj(obj);
    return reinterpret_cast<QRCode*>(obj);
}

Widget* qr_code_get_base(QRCode* qr) {
    teko_check(qr);
    return &qr->base;
}

void qr_code_free(QRCode* qr) {
    teko_check(qr);
    lv_obj_delete(&qr->base.obj);
}

void qr_code_set_size(QRCode* qr, int32_t size) {
    teko_check(qr);
    lv_qrcode_set_size(qr->qr_code, size);
}

void qr_code_set_data(QRCode* qr, const char* data) {
    teko_check(qr && data);
    const lv_result_t result = lv_qrcode_update(qr->qr_code, data, uint32_t(std::strlen(data)));
    teko_check(result == LV_RESULT_OK, "QRCode: data too long");
}

#pragma once

// QRCode: a text as a QR code of a given side length; the inner code ("qr_code-qr") is styled by the themes.

#include <widget.h>

#include <stdint.h>

#ifdef __cplusplus
extern "C" {
#endif

typedef struct QRCode QRCode;

QRCode* qr_code_alloc(Widget* parent);
Widget* qr_code_get_base(QRCode* qr);
void qr_code_free(QRCode* qr);
/** Side length in pixels. */
void qr_code_set_size(QRCode* qr, int32_t size);
/** A text that no QR code can hold is fatal. */
void qr_code_set_data(QRCode* qr, const char* data);

#ifdef __cplusplus
}
#endif

#pragma once

#include <stdbool.h>
#include <stddef.h>
#include <stdint.h>

#ifdef __cplusplus
extern "C" {
#endif

/** Pixels of `channels` bytes; the kernels take 4 channels packed one pixel per 32-bit word. */
typedef struct {
    uint8_t* first_pixel;
    size_t width;
    size_t stride; /**< pixels per row in memory */
    size_t height;
    size_t channels;
} DspImageBuffer;

/** alpha * prev_output + (1 - alpha) * input */
float dsp_low_pass(float input, float prev_output, float alpha);

/**
 * A bilinear kernel (kernel_sz x kernel_sz, row-major) that, convolved, moves an image by (-x, -y) of a pixel;
 * callers pass the negated fractional parts of the position, in (-1, 0].
 */
void dsp_2d_kernel_subpixel_translate(size_t kernel_sz, float* kernel, float x, float y);

/** The weights add up to 1 (within 0.001). */
bool dsp_2d_kernel_is_normalized(size_t kernel_sz, const float* kernel);

/**
 * Convolves `src` into `dst` in 8-bit fixed point, placing the source's first pixel at (offs_x, offs_y) of
 * `dst`; `src` must have kernel_sz / 2 pixels of border around the addressed area. Destination pixels outside
 * the source stay zero.
 */
void dsp_2d_kernel_apply(size_t kernel_sz, const float* kernel, DspImageBuffer src, DspImageBuffer dst, int offs_x,
                         int offs_y);

#ifdef __cplusplus
}
#endif

/*
 * Smooths single values and filters 4-channel images with small square kernels. A kernel is a
 * row-major float array with its centre at kernel_sz / 2, built by the translate function or by
 * the caller. Applying it converts the weights to 8.8 fixed point, so the per-pixel work uses
 * integers only.
 */
#include <toolbox/dsp.h>

#include <core/check.h>

#include <math.h>
#include <string.h>

#include <algorithm>

extern "C" float dsp_low_pass(float input, float prev_output, float alpha) {
    // alpha is the share of the old output: alpha 0.9, previous 10 and input 20 give 11.
    return alpha * prev_output + (1.0f - alpha) * input;
}

extern "C" void dsp_2d_kernel_subpixel_translate(size_t kernel_sz, float* kernel, float x, float y) {
    teko_check(kernel);
    teko_check(kernel_sz >= 3 && kernel_sz % 2 == 1);
    const float limit = (float)(kernel_sz - 1) + 0.001f;
    teko_check(fabsf(x) < limit && fabsf(y) < limit);

    memset(kernel, 0, kernel_sz * kernel_sz * sizeof(float));
    const long k = (long)(kernel_sz / 2);
    // For x = -0.25, floorf gives -1, so the neighbour is column k + 1 and takes 0.25 while the
    // centre keeps 0.75. Near 0 the neighbour gets almost no weight, and k + 1 lies inside a
    // kernel of 3 or more.
    const long col = fabsf(x) > 0.001f ? k - (long)floorf(x) : k + 1;
    const long row = fabsf(y) > 0.001f ? k - (long)floorf(y) : k + 1;
    // Shifts of more than k pixels would put the neighbour outside the kernel.
    teko_check(col >= 0 && col < (long)kernel_sz && row >= 0 && row < (long)kernel_sz);
    const float ax = fabsf(x);
    const float ay = fabsf(y);
    auto at = [&](long r, long c) -> float& { return kernel[r * (long)kernel_sz + c]; };
    // Accumulated so that a neighbour falling on the centre keeps the kernel normalised.
    at(k, k) += (1 - ax) * (1 - ay);
    at(k, col) += ax * (1 - ay);
    at(row, k) += (1 - ax) * ay;
    at(row, col) += ax * ay;
}

extern "C" bool dsp_2d_kernel_is_normalized(size_t kernel_sz, const float* kernel) {
    teko_check(kernel);
    float sum = 0;
    for(size_t i = 0; i < kernel_sz * kernel_sz; i++) sum += kernel[i];
    // The tolerance absorbs float rounding in the sum.
    return fabsf(sum - 1.0f) < 0.001f;
}

// src needs kernel_sz / 2 readable pixels on every side of the area used, since reads at the edges
// are not clamped. The buffers must not overlap, because dst is cleared before src is read.
extern "C" void dsp_2d_kernel_apply(size_t kernel_sz, const float* kernel, DspImageBuffer src, DspImageBuffer dst,
                                    int offs_x, int offs_y) {
    teko_check(kernel_sz % 2 == 1);
    teko_check(kernel);
    teko_check(dst.width <= src.width && dst.height <= src.height);
    teko_check(src.channels == 4 && dst.channels == 4);
    teko_check(src.first_pixel && dst.first_pixel);

    constexpr size_t max_kernel = 15;
    teko_check(kernel_sz <= max_kernel);
    int32_t weights[max_kernel * max_kernel];
    // 1.0 becomes 256. Fractions are cut off: three weights of 1/3 become 85 each, 255 in all, so
    // a flat 255 comes out as 254.
    for(size_t i = 0; i < kernel_sz * kernel_sz; i++) weights[i] = (int32_t)(kernel[i] * 256.0f);

    // Cleared row by row, as stride may exceed width; pixels the shifted source does not reach
    // stay 0.
    for(size_t row = 0; row < dst.height; row++) {
        memset(dst.first_pixel + row * dst.stride * 4, 0, dst.width * 4);
    }

    const long k = (long)(kernel_sz / 2);
    const long src_stride = (long)src.stride;
    // With both widths 100, an offset of 10 covers x from 10 to 99 and an offset of -10 covers 0
    // to 89, so x - offs_x stays inside the source.
    const long x_begin = std::max(0L, (long)offs_x);
    const long x_end = std::min((long)src.width + offs_x, (long)dst.width);
    const long y_begin = std::max(0L, (long)offs_y);
    const long y_end = std::min((long)src.height + offs_y, (long)dst.height);
    for(long y = y_begin; y < y_end; y++) {
        uint8_t* out = dst.first_pixel + (y * (long)dst.stride + x_begin) * 4;
        for(long x = x_begin; x < x_end; x++, out += 4) {
            // A true convolution: the kernel is mirrored, so a weight right of the centre pulls from the left
            // and the picture moves towards it. Bottom-right of the window; may lie in the border.
            const uint8_t* corner = src.first_pixel + ((y - offs_y + k) * src_stride + (x - offs_x + k)) * 4;
            for(size_t channel = 0; channel < 4; channel++) {
                // Non-negative weights that add up to at most 256 give no more than 255 * 256 =
                // 65280, which fits in 16 bits.
                uint16_t sum = 0;
                for(size_t ky = 0; ky < kernel_sz; ky++) {
                    const uint8_t* line = corner - (long)ky * src_stride * 4 + channel;
                    for(size_t kx = 0; kx < kernel_sz; kx++) {
                        sum = (uint16_t)(sum + weights[ky * kernel_sz + kx] * line[-(long)kx * 4]);
                    }
                }
                out[channel] = (uint8_t)(sum >> 8);
            }
        }
    }
}

/*
 * Checks a low-pass filter and the small square kernels that shift a picture by fractions of a
 * pixel. Kernels are built and tested for a sum of one, then applied to a generated Picture whose
 * zero border supplies the neighbours of edge pixels. Expected pixels are recomputed in the tests,
 * including the integer rounding.
 */
#include <toolbox/dsp.h>

#include <gtest/gtest.h>

#include <string.h>

#include <vector>

namespace {

TEST(Dsp, LowPassWeighsThePreviousOutput) {
    EXPECT_FLOAT_EQ(dsp_low_pass(10.0f, 0.0f, 0.0f), 10.0f);
    EXPECT_FLOAT_EQ(dsp_low_pass(10.0f, 0.0f, 1.0f), 0.0f);
    // The last argument is the share of the previous output: 10 * 0.25 + 20 * 0.75 = 17.5.
    EXPECT_FLOAT_EQ(dsp_low_pass(10.0f, 20.0f, 0.75f), 17.5f);
}

// Each weight is the product of a horizontal and a vertical share. For x = -0.25 and y = -0.75 the
// centre gets 0.75 * 0.25 = 0.1875 and the cell below it 0.75 * 0.75 = 0.5625. Negative shifts put
// the neighbour to the right of or below the centre.
TEST(Dsp, SubpixelKernelWeights) {
    struct Case {
        size_t kernel_sz;
        float x;
        float y;
        std::vector<float> kernel;
    } cases[] = {
        {3, -0.25f, 0.0f, {0, 0, 0, 0, 0.75f, 0.25f, 0, 0, 0}},
        {3, 0.0f, -0.25f, {0, 0, 0, 0, 0.75f, 0, 0, 0.25f, 0}},
        {3, -0.5f, -0.5f, {0, 0, 0, 0, 0.25f, 0.25f, 0, 0.25f, 0.25f}},
        {3, 0.0f, 0.0f, {0, 0, 0, 0, 1, 0, 0, 0, 0}},
        {3, -0.0005f, 0.0f, {0, 0, 0, 0, 0.9995f, 0.0005f, 0, 0, 0}},
        {5, -0.25f, -0.75f, {0,       0, 0, 0, 0,       0,       0, 0, 0, 0, 0, 0, 0.1875f,
                             0.0625f, 0, 0, 0, 0.5625f, 0.1875f, 0, 0, 0, 0, 0, 0}},
    };
    for(const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.kernel_sz << " (" << c.x << ", " << c.y << ")");
        // Filled with 9 so that a weight the function fails to clear shows up as an error.
        std::vector<float> kernel(c.kernel_sz * c.kernel_sz, 9.0f);
        dsp_2d_kernel_subpixel_translate(c.kernel_sz, kernel.data(), c.x, c.y);
        for(size_t i = 0; i < kernel.size(); i++) EXPECT_NEAR(kernel[i], c.kernel[i], 1e-6) << "weight " << i;
        EXPECT_TRUE(dsp_2d_kernel_is_normalized(c.kernel_sz, kernel.data()));
    }
}

TEST(Dsp, KernelArgumentChecksAreFatal) {
    float kernel[25];
    EXPECT_DEATH(dsp_2d_kernel_subpixel_translate(4, kernel, 0, 0), "");
    EXPECT_DEATH(dsp_2d_kernel_subpixel_translate(1, kernel, 0, 0), "");
    EXPECT_DEATH(dsp_2d_kernel_subpixel_translate(3, kernel, -2.01f, 0), "");
    // Within the magnitude limit, but the neighbour would land outside a 3 x 3 kernel.
    EXPECT_DEATH(dsp_2d_kernel_subpixel_translate(3, kernel, 0, -1.5f), "");
    EXPECT_DEATH(dsp_2d_kernel_subpixel_translate(3, kernel, -1.5f, 0), "");
}

TEST(Dsp, NormalisedWithinAThousandth) {
    const float zero[9] = {};
    // The other seven weights are zero, so the sums are 0.9995, which is within the tolerance, and
    // 1.002, which is not.
    const float near[9] = {0.5f, 0.4995f};
    const float over[9] = {0.5f, 0.502f};
    EXPECT_FALSE(dsp_2d_kernel_is_normalized(3, zero));
    EXPECT_TRUE(dsp_2d_kernel_is_normalized(3, near));
    EXPECT_FALSE(dsp_2d_kernel_is_normalized(3, over));
}

// A w x h picture of 4-channel pixels inside a one-pixel border, as the kernels read it.
struct Picture {
    size_t width;
    size_t height;
    std::vector<uint8_t> memory;

    // Zeroed memory leaves the border black and transparent. A 4 x 3 picture takes 6 * 5 * 4 = 120
    // bytes.
    Picture(size_t w, size_t h) : width(w), height(h), memory((w + 2) * (h + 2) * 4, 0) {
        for(size_t y = 0; y < h; y++) {
            for(size_t x = 0; x < w; x++) {
                uint8_t* p = pixel(x, y);
                p[0] = (uint8_t)(10 * x + y);
                p[1] = (uint8_t)(100 + 10 * x);
                p[2] = (uint8_t)(200 + y);
                p[3] = 255;
            }
        }
    }
    // Coordinates from -1 up to the width or height are valid and reach the border; pixel(-1, -1)
    // is the first byte of memory.
    uint8_t* pixel(long x, long y) { return &memory[((y + 1) * (long)(width + 2) + (x + 1)) * 4]; }
    // Points at the first picture pixel, with a stride two wider than the picture so that rows
    // skip the border. The pointer refers to memory, so the Picture has to outlive the buffer.
    DspImageBuffer buffer() { return DspImageBuffer{pixel(0, 0), width, width + 2, height, 4}; }
};

TEST(Dsp, ApplyIdentityCopiesWithTheOffsetAndClearsTheRest) {
    struct Case {
        int offs_x;
        int offs_y;
    } cases[] = {{0, 0}, {1, 0}, {0, 2}, {-1, -1}, {3, 0}};
    float identity[9] = {0, 0, 0, 0, 1, 0, 0, 0, 0};
    for(const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << "offset " << c.offs_x << ", " << c.offs_y);
        Picture src(4, 3);
        const size_t dst_stride = 5; // one spare pixel per row that must stay untouched
        std::vector<uint8_t> out(dst_stride * 3 * 4, 0xEE);
        DspImageBuffer dst{out.data(), 4, dst_stride, 3, 4};
        dsp_2d_kernel_apply(3, identity, src.buffer(), dst, c.offs_x, c.offs_y);
        for(long y = 0; y < 3; y++) {
            for(long x = 0; x < 5; x++) {
                const uint8_t* got = &out[(y * dst_stride + x) * 4];
                // The offset moves the picture within the destination: with offset 1, 0 column 1
                // shows source column 0 and column 0 is cleared.
                const long sx = x - c.offs_x;
                const long sy = y - c.offs_y;
                for(int ch = 0; ch < 4; ch++) {
                    uint8_t expected;
                    if(x == 4) {
                        expected = 0xEE;
                    } else if(sx < 0 || sy < 0 || sx >= 4 || sy >= 3) {
                        expected = 0;
                    } else {
                        expected = src.pixel(sx, sy)[ch];
                    }
                    EXPECT_EQ(got[ch], expected) << x << "," << y << " ch " << ch;
                }
            }
        }
    }
}

// The weight right of the centre is applied to the left neighbour, so the kernel is mirrored when
// applied. Sums are truncated, not rounded: for values 110 and 100, (192 * 110 + 64 * 100) >> 8
// gives 107 from 107.5.
TEST(Dsp, ApplySubpixelShiftBlendsNeighboursInFixedPoint) {
    Picture src(4, 2);
    float kernel[9];
    dsp_2d_kernel_subpixel_translate(3, kernel, -0.25f, 0.0f);
    std::vector<uint8_t> out(4 * 2 * 4);
    DspImageBuffer dst{out.data(), 4, 4, 2, 4};
    dsp_2d_kernel_apply(3, kernel, src.buffer(), dst, 0, 0);
    for(long y = 0; y < 2; y++) {
        for(long x = 0; x < 4; x++) {
            for(int ch = 0; ch < 4; ch++) {
                // 0.75 and 0.25 become 192 and 64; the picture moves right, the first column reads the zero border.
                const unsigned left = x > 0 ? src.pixel(x - 1, y)[ch] : 0;
                const unsigned expected = (192u * src.pixel(x, y)[ch] + 64u * left) >> 8;
                EXPECT_EQ(out[(y * 4 + x) * 4 + ch], expected) << x << "," << y << " ch " << ch;
            }
        }
    }
}

TEST(Dsp, ApplyRefusesADestinationLargerThanTheSource) {
    Picture src(2, 2);
    float identity[9] = {0, 0, 0, 0, 1, 0, 0, 0, 0};
    std::vector<uint8_t> out(3 * 2 * 4);
    // Just the width exceeds the source, 3 against 2, while the heights match, so the width alone
    // must be enough to abort.
    DspImageBuffer dst{out.data(), 3, 3, 2, 4};
    EXPECT_DEATH(dsp_2d_kernel_apply(3, identity, src.buffer(), dst, 0, 0), "");
}

} // namespace

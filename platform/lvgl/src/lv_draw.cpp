// The software renderer. Destinations are L8 (grey), RGB888 (bytes B, G, R) or ARGB8888 (layers); every
// primitive is clipped to the layer's clip area first, so drawing only ever touches the dirty region.

#include "lv_private.h"

#include <cmath>
#include <cstdlib>
#include <cstring>

// Pixel buffers are set up here and wrapped in layers, then rectangles, images and whole layers
// are painted into them on the CPU. Each of those shapes is worked out in layer coordinates, cut
// to the layer's _clip_area and then to its buf_area, and walked row by row. px_addr turns a
// coordinate into an address and put_px blends one colour into that pixel in the layer's format.
// Opaque square fills and unscaled images take shorter routes that have to give the same pixels as
// the general loops. An ARGB8888 layer is drawn into first, may then have its corners cut by
// lv_draw_layer_mask_round, and is composited last by lv_draw_layer.
void lv_draw_buf_init(lv_draw_buf_t* buf, uint32_t w, uint32_t h, lv_color_format_t cf, uint32_t stride, void* data,
                      uint32_t data_size) {
    std::memset(buf, 0, sizeof(*buf));
    buf->header.magic = LV_IMAGE_HEADER_MAGIC;
    buf->header.cf = cf;
    buf->header.w = w;
    buf->header.h = h;
    // A stride of 0 means tightly packed rows; a 10 pixel wide RGB888 buffer then gets 30 bytes
    // per row.
    buf->header.stride = stride ? stride : w * lv_color_format_get_size(cf);
    buf->data = static_cast<uint8_t*>(data);
    buf->data_size = data_size;
}

// Allocates the struct and its pixels separately, both zeroed, so a new ARGB8888 buffer starts
// fully transparent and the other formats start black. The caller owns the result and releases it
// with lv_draw_buf_destroy.
lv_draw_buf_t* lv_draw_buf_create(uint32_t w, uint32_t h, lv_color_format_t cf, uint32_t stride) {
    lv_draw_buf_t* buf = static_cast<lv_draw_buf_t*>(lv_malloc_zeroed(sizeof(lv_draw_buf_t)));
    LV_ASSERT_MALLOC(buf);
    // The default has to be settled before the allocation, because stride * h is the size of the
    // pixel memory.
    if(!stride) stride = w * lv_color_format_get_size(cf);
    void* data = lv_malloc_zeroed(stride * h);
    LV_ASSERT_MALLOC(data);
    lv_draw_buf_init(buf, w, h, cf, stride, data, stride * h);
    return buf;
}

// Frees the pixels as well as the struct, so it suits buffers from lv_draw_buf_create and not ones
// that lv_draw_buf_init has pointed at memory owned elsewhere. Null is accepted.
void lv_draw_buf_destroy(lv_draw_buf_t* buf) {
    if(!buf) return;
    // The pixels go first, since their address is stored in the struct freed next.
    lv_free(buf->data);
    lv_free(buf);
}

// The area is in the buffer's own coordinates, starting at 0,0, and null means the whole buffer.
// An area that lies wholly outside changes nothing.
void lv_draw_buf_clear(lv_draw_buf_t* buf, const lv_area_t* area) {
    lv_area_t full;
    // Areas include their last row and column, hence the - 1: a 10 pixel wide buffer spans 0 to 9.
    lv_area_set(&full, 0, 0, int32_t(buf->header.w) - 1, int32_t(buf->header.h) - 1);
    lv_area_t a;
    if(area) {
        if(!lv_area_intersect(&a, area, &full)) return;
    } else {
        a = full;
    }
    const uint32_t px = lv_color_format_get_size(lv_color_format_t(buf->header.cf));
    for(int32_t y = a.y1; y <= a.y2; y++) {
        // Clears the area's own pixels row by row, leaving stride padding and neighbouring pixels
        // alone.
        std::memset(buf->data + y * buf->header.stride + a.x1 * px, 0, size_t(lv_area_get_width(&a)) * px);
    }
}

// The layer keeps a pointer to the buffer and does not own it, so the buffer has to outlive the
// layer. Everything set in the layer before this call is wiped, so a narrower clip area must be
// set afterwards.
void lv_layer_init_draw_buf(lv_layer_t* layer, lv_draw_buf_t* buf) {
    std::memset(layer, 0, sizeof(*layer));
    layer->draw_buf = buf;
    layer->color_format = lv_color_format_t(buf->header.cf);
    lv_area_set(&layer->buf_area, 0, 0, int32_t(buf->header.w) - 1, int32_t(buf->header.h) - 1);
    layer->_clip_area = layer->buf_area;
}

// Divides by 255 without a division, rounding down, and is exact for products of two bytes: 255 *
// 255 = 65025 gives (65025 + 1 + 254) >> 8 = 255, while 254 gives 0 and 255 gives 1.
static inline uint8_t div255(uint32_t v) {
    return uint8_t((v + 1 + (v >> 8)) >> 8);
}

// Combines source and destination before opacity is applied; put_px then mixes this result with
// the old value. Sums and differences are computed as int and clamped, so 200 + 100 gives 255
// instead of wrapping to 44.
static inline uint8_t blend_channel(uint8_t s, uint8_t d, lv_blend_mode_t mode) {
    switch(mode) {
    case LV_BLEND_MODE_ADDITIVE:
        return uint8_t(lv_min(255, d + s));
    case LV_BLEND_MODE_SUBTRACTIVE:
        return uint8_t(lv_max(0, d - s));
    case LV_BLEND_MODE_MULTIPLY:
        return div255(uint32_t(d) * s);
    case LV_BLEND_MODE_DIFFERENCE:
        return uint8_t(std::abs(int32_t(d) - int32_t(s)));
    default:
        return s;
    }
}

// The two weights add up to 255, so the sum stays within the range div255 handles exactly, and
// mixing a value with itself returns it unchanged.
static inline uint8_t mix8(uint8_t s, uint8_t d, uint8_t a) {
    return div255(uint32_t(s) * a + uint32_t(d) * (255 - a));
}

/** One pixel of colour `c` at opacity `a` onto the destination pixel. */
static inline void put_px(uint8_t* p, lv_color_format_t cf, lv_color_t c, uint8_t a, lv_blend_mode_t mode) {
    switch(cf) {
    case LV_COLOR_FORMAT_L8: {
        // The colour is reduced to its luminance first, so blend modes work on grey values here.
        const uint8_t s = blend_channel(lv_color_luminance(c), p[0], mode);
        p[0] = a >= LV_OPA_MAX ? s : mix8(s, p[0], a);
        break;
    }
    case LV_COLOR_FORMAT_RGB888: {
        const uint8_t b = blend_channel(c.blue, p[0], mode), g = blend_channel(c.green, p[1], mode),
                      r = blend_channel(c.red, p[2], mode);
        if(a >= LV_OPA_MAX) {
            p[0] = b, p[1] = g, p[2] = r;
        } else {
            p[0] = mix8(b, p[0], a), p[1] = mix8(g, p[1], a), p[2] = mix8(r, p[2], a);
        }
        break;
    }
    case LV_COLOR_FORMAT_ARGB8888: {
        // The old alpha is read before p[3] is overwritten, as the mixing below needs it.
        const uint8_t da = p[3];
        const uint8_t b = blend_channel(c.blue, p[0], mode), g = blend_channel(c.green, p[1], mode),
                      r = blend_channel(c.red, p[2], mode);
        // With nothing underneath there is nothing to mix with, so the colour is stored as it is
        // and the pixel takes the new alpha. Handling da == 0 here also keeps out_a from being 0
        // in the divisions below.
        if(a >= LV_OPA_MAX || da == 0) {
            p[0] = b, p[1] = g, p[2] = r, p[3] = a >= LV_OPA_MAX ? 255 : a;
            break;
        }
        // Colour is stored without being multiplied by alpha, so the mix is weighted by both
        // alphas and divided by the total. With da = 128 and a = 128, back is 63 and out_a is 191;
        // a channel of 200 over 100 becomes (200 * 128 + 100 * 63) / 191 = 167.
        const uint32_t back = uint32_t(da) * (255 - a) / 255;
        const uint32_t out_a = a + back;
        p[0] = uint8_t((b * a + p[0] * back) / out_a);
        p[1] = uint8_t((g * a + p[1] * back) / out_a);
        p[2] = uint8_t((r * a + p[2] * back) / out_a);
        p[3] = uint8_t(out_a);
        break;
    }
    default:
        break;
    }
}

void lv_draw_blend_px(uint8_t* p, lv_color_format_t cf, lv_color_t c, uint8_t a) {
    put_px(p, cf, c, a, LV_BLEND_MODE_NORMAL);
}

// Layer coordinates need not start at 0, so the origin of buf_area is subtracted first. There is
// no bounds check: callers have to clip to buf_area beforehand.
static inline uint8_t* px_addr(const lv_layer_t* layer, int32_t x, int32_t y, uint32_t px_size) {
    const lv_draw_buf_t* buf = layer->draw_buf;
    return buf->data + (y - layer->buf_area.y1) * int32_t(buf->header.stride) +
           (x - layer->buf_area.x1) * int32_t(px_size);
}

/** Fills `count` pixels of `px` bytes (2 to 4) with one pattern: a block of 32 pixels (a multiple of the
 * vector width) stored with fixed-size copies, which the compiler turns into plain vector stores. */
static void pattern_run(uint8_t* dst, const uint8_t* pattern, uint32_t px, size_t count) {
    // Large enough for 32 pixels of 4 bytes; narrower pixels use just the first 32 * px bytes.
    uint8_t block[128];
    for(uint32_t i = 0; i < 32; i++) {
        uint8_t* d = block + i * px;
        d[0] = pattern[0];
        d[1] = pattern[1];
        if(px > 2) d[2] = pattern[2];
        if(px > 3) d[3] = pattern[3];
    }
    const size_t total = count * px;
    size_t done = 0;
    // Each step is exactly 32 pixels long, so every copy starts at a pixel boundary and the
    // pattern stays in phase. For 100 RGB888 pixels, three copies cover 288 of the 300 bytes.
    switch(px) {
    case 3:
        for(; done + 96 <= total; done += 96) std::memcpy(dst + done, block, 96);
        break;
    case 4:
        for(; done + 128 <= total; done += 128) std::memcpy(dst + done, block, 128);
        break;
    default:
        for(; done + 64 <= total; done += 64) std::memcpy(dst + done, block, 64);
        break;
    }
    // The remainder is shorter than one block, so a single copy from its start finishes the run;
    // in the example above that is 12 bytes, or 4 pixels.
    std::memcpy(dst + done, block, total - done);
}

/** An opaque, normal fill of a clipped area: memset or doubling copies, so it runs at about memset speed. */
static void fill_opaque(lv_layer_t* layer, const lv_area_t* a, lv_color_t c) {
    const lv_color_format_t cf = layer->color_format;
    const uint32_t px = lv_color_format_get_size(cf);
    const int32_t w = lv_area_get_width(a), h = lv_area_get_height(a);
    const uint32_t stride = layer->draw_buf->header.stride;
    uint8_t* first = px_addr(layer, a->x1, a->y1, px);
    // The byte order matches what put_px writes for RGB888 and ARGB8888.
    const uint8_t pattern[4] = {c.blue, c.green, c.red, 255};
    // Whole rows of a buffer without padding are one run.
    const bool one_run = a->x1 == layer->buf_area.x1 && a->x2 == layer->buf_area.x2 && stride == uint32_t(w) * px;
    // L8 has one byte per pixel, which pattern_run cannot handle because it writes at least two
    // bytes for each.
    if(cf == LV_COLOR_FORMAT_L8) {
        const uint8_t v = lv_color_luminance(c);
        if(one_run) {
            std::memset(first, v, size_t(w) * size_t(h));
            return;
        }
        for(int32_t y = 0; y < h; y++) std::memset(first + y * stride, v, size_t(w));
        return;
    }
    if(one_run) {
        pattern_run(first, pattern, px, size_t(w) * size_t(h));
        return;
    }
    // The first row then serves as the source for the others. Only w * px bytes are copied per
    // row, so pixels beside the area and stride padding are untouched.
    pattern_run(first, pattern, px, size_t(w));
    for(int32_t y = 1; y < h; y++) std::memcpy(first + y * stride, first, size_t(w) * px);
}

// Rounded shapes: coverage of a pixel by a rectangle with round corners, 0 to 255.
struct RoundRect {
    lv_area_t a;
    int32_t r;
};

// Only pixels inside the r by r corner squares need the distance to an arc; the rest of the
// rectangle is 255 and everything outside is 0. It relies on a radius of at most half the short
// side, so that the corner squares do not overlap.
static uint8_t coverage(const RoundRect& rr, int32_t x, int32_t y) {
    if(x < rr.a.x1 || x > rr.a.x2 || y < rr.a.y1 || y > rr.a.y2) return 0;
    if(rr.r <= 0) return 255;
    const int32_t r = rr.r;
    float cx, cy;
    // The arc centres lie on pixel edges, which is why the right and bottom ones use x2 + 1 and y2
    // + 1, the far edge of the last pixel.
    if(x < rr.a.x1 + r) cx = float(rr.a.x1 + r);
    else if(x > rr.a.x2 - r) cx = float(rr.a.x2 + 1 - r);
    else return 255;
    if(y < rr.a.y1 + r) cy = float(rr.a.y1 + r);
    else if(y > rr.a.y2 - r) cy = float(rr.a.y2 + 1 - r);
    else return 255;
    // Distances are measured from the middle of the pixel, hence the 0.5.
    const float dx = float(x) + 0.5f - cx, dy = float(y) + 0.5f - cy;
    const float d = std::sqrt(dx * dx + dy * dy);
    // The edge is a ramp one pixel wide centred on the arc. With r = 4 and the corner at 0,0,
    // pixel 0,0 is 4.95 away and gets 0, pixel 1,0 is 4.30 away and gets 51, and pixel 1,1 is 3.54
    // away and gets 246.
    const float cov = float(r) - d + 0.5f;
    if(cov <= 0) return 0;
    if(cov >= 1) return 255;
    return uint8_t(cov * 255.0f + 0.5f);
}

// Keeps opposite corners from overlapping: a 41 by 21 area with radius 100 gets 10, which rounds
// its short ends fully. A negative radius becomes 0.
static int32_t clamp_radius(const lv_area_t* a, int32_t r) {
    const int32_t short_side = lv_min(lv_area_get_width(a), lv_area_get_height(a));
    return lv_clamp(r, 0, short_side / 2);
}

struct Paint {
    lv_color_t color;
    lv_opa_t opa;
    const lv_grad_dsc_t* grad; // null: solid
    // The full, unclipped extent of the gradient, so that colours stay in place when only part of
    // the shape is redrawn.
    lv_area_t grad_area;
};

// Finds the colour and opacity at pixel pos of a gradient len pixels long. Stops have to be in
// ascending order of frac and there must be at least one; positions before the first or after the
// last stop take that stop's values.
static void grad_at(const lv_grad_dsc_t* g, int32_t pos, int32_t len, lv_color_t* c, lv_opa_t* opa) {
    // Scales the position so that the last pixel lands exactly on 255. A gradient one pixel long
    // would divide by zero and uses 0 instead.
    const int32_t f = len > 1 ? pos * 255 / (len - 1) : 0;
    const lv_grad_stop_t* s = g->stops;
    if(f <= s[0].frac) {
        *c = s[0].color, *opa = s[0].opa;
        return;
    }
    for(int i = 1; i < g->stops_count; i++) {
        if(f <= s[i].frac) {
            // mix is the weight of the later stop. At pos 50 of 101 pixels f is 127; between stops
            // at 0 and 255 mix is 127 too, and an opacity going from 255 to 0 comes out as 128.
            const int32_t span = s[i].frac - s[i - 1].frac;
            const uint8_t mix = uint8_t(span ? (f - s[i - 1].frac) * 255 / span : 255);
            *c = lv_color_mix(s[i].color, s[i - 1].color, mix);
            *opa = uint8_t((s[i].opa * mix + s[i - 1].opa * (255 - mix) + 127) / 255);
            return;
        }
    }
    *c = s[g->stops_count - 1].color, *opa = s[g->stops_count - 1].opa;
}

/** Paints the pixels covered by `outer` and not by `inner` (inner may be null). */
static void fill_shape(lv_layer_t* layer, const RoundRect& outer, const RoundRect* inner, const Paint& paint,
                       lv_blend_mode_t mode) {
    lv_area_t clip;
    if(!lv_area_intersect(&clip, &outer.a, &layer->_clip_area)) return;
    if(!lv_area_intersect(&clip, &clip, &layer->buf_area)) return;
    if(paint.opa < LV_OPA_MIN) return;
    const lv_color_format_t cf = layer->color_format;
    const uint32_t px = lv_color_format_get_size(cf);
    // When no pixel needs an edge, a hole, a gradient or mixing, L8 and RGB888 pixels would simply
    // be overwritten, so whole rows can be stored at once with the same result. A new Paint or
    // shape property that varies per pixel has to be excluded here as well.
    if(!inner && !paint.grad && outer.r == 0 && paint.opa >= LV_OPA_MAX && mode == LV_BLEND_MODE_NORMAL &&
       cf != LV_COLOR_FORMAT_ARGB8888) {
        fill_opaque(layer, &clip, paint.color);
        return;
    }
    const bool hor_grad = paint.grad && paint.grad->dir == LV_GRAD_DIR_HOR;
    // Any direction other than horizontal is treated as vertical.
    const int32_t glen =
        paint.grad ? (hor_grad ? lv_area_get_width(&paint.grad_area) : lv_area_get_height(&paint.grad_area)) : 0;
    for(int32_t y = clip.y1; y <= clip.y2; y++) {
        lv_color_t c = paint.color;
        lv_opa_t opa = paint.opa;
        // A vertical gradient is constant along a row, so it is evaluated once here; a horizontal
        // one is evaluated for each covered pixel below.
        if(paint.grad && !hor_grad) {
            grad_at(paint.grad, y - paint.grad_area.y1, glen, &c, &opa);
            opa = lv_opa_mix(opa, paint.opa);
        }
        uint8_t* p = px_addr(layer, clip.x1, y, px);
        for(int32_t x = clip.x1; x <= clip.x2; x++, p += px) {
            uint8_t cov = coverage(outer, x, y);
            // Subtracting the two coverages leaves a ring with smooth edges on both sides.
            // Limiting the subtrahend to cov stops the byte from wrapping below 0 where the inner
            // shape covers more than the outer.
            if(inner && cov) cov = uint8_t(cov - lv_min(cov, coverage(*inner, x, y)));
            if(!cov) continue;
            if(hor_grad) {
                grad_at(paint.grad, x - paint.grad_area.x1, glen, &c, &opa);
                opa = lv_opa_mix(opa, paint.opa);
            }
            // Edge pixels have their opacity reduced in proportion to their coverage, while fully
            // covered ones keep it exactly.
            const uint8_t a = cov == 255 ? opa : lv_opa_mix(cov, opa);
            if(a < LV_OPA_MIN) continue;
            put_px(p, cf, c, a, mode);
        }
    }
}

// Has to run before any field is set, because it zeroes them all. The border and outline widths
// stay 0, so just the background is drawn until they are given a width.
void lv_draw_rect_dsc_init(lv_draw_rect_dsc_t* dsc) {
    std::memset(dsc, 0, sizeof(*dsc));
    dsc->base_opa = LV_OPA_COVER;
    dsc->bg_opa = LV_OPA_COVER;
    dsc->bg_color = lv_color_white();
    dsc->border_opa = LV_OPA_COVER;
    dsc->border_side = LV_BORDER_SIDE_FULL;
    dsc->outline_opa = LV_OPA_COVER;
}

// Paints background, border and outline in that order, each blended over the one before. The
// border lies inside coords and the outline outside, and base_opa scales the opacity of all three.
void lv_draw_rect(lv_layer_t* layer, const lv_draw_rect_dsc_t* dsc, const lv_area_t* coords) {
    if(dsc->base_opa < LV_OPA_MIN || coords->x2 < coords->x1 || coords->y2 < coords->y1) return;
    const int32_t r = clamp_radius(coords, dsc->radius);
    if(dsc->bg_opa >= LV_OPA_MIN) {
        Paint paint = {dsc->bg_color, lv_opa_mix(dsc->bg_opa, dsc->base_opa), nullptr, *coords};
        // A gradient needs two stops to run between; with fewer the background stays solid in
        // bg_color.
        if(dsc->bg_grad.dir != LV_GRAD_DIR_NONE && dsc->bg_grad.stops_count >= 2) paint.grad = &dsc->bg_grad;
        fill_shape(layer, RoundRect{*coords, r}, nullptr, paint, dsc->blend_mode);
    }
    if(dsc->border_width > 0 && dsc->border_opa >= LV_OPA_MIN && dsc->border_side != LV_BORDER_SIDE_NONE) {
        const int32_t bw = dsc->border_width;
        lv_area_t in = *coords;
        // A side without a border is not moved, so the hole reaches the outer edge there and
        // nothing is painted along it.
        if(dsc->border_side & LV_BORDER_SIDE_LEFT) in.x1 += bw;
        if(dsc->border_side & LV_BORDER_SIDE_RIGHT) in.x2 -= bw;
        if(dsc->border_side & LV_BORDER_SIDE_TOP) in.y1 += bw;
        if(dsc->border_side & LV_BORDER_SIDE_BOTTOM) in.y2 -= bw;
        // Shrinking the radius by the border width keeps both arcs around the same centre: with
        // radius 10 and width 3 the centre is 10 from the edge either way, as 0 + 10 or 3 + 7.
        const RoundRect inner{in, lv_max(0, r - bw)};
        const Paint paint = {dsc->border_color, lv_opa_mix(dsc->border_opa, dsc->base_opa), nullptr, *coords};
        // When the borders meet, the hole is empty and null is passed, so the whole shape is
        // filled.
        fill_shape(layer, RoundRect{*coords, r}, in.x1 <= in.x2 && in.y1 <= in.y2 ? &inner : nullptr, paint,
                   dsc->blend_mode);
    }
    if(dsc->outline_width > 0 && dsc->outline_opa >= LV_OPA_MIN) {
        const int32_t pad = dsc->outline_pad, ow = dsc->outline_width;
        lv_area_t in = *coords;
        // First the gap, then the outline around it: for x from 10 to 19 with pad 2 and width 3,
        // the hole is 8 to 21 and the outer edge 5 to 24.
        in.x1 -= pad, in.y1 -= pad, in.x2 += pad, in.y2 += pad;
        lv_area_t out = in;
        out.x1 -= ow, out.y1 -= ow, out.x2 += ow, out.y2 += ow;
        // Radii grow with the distance, so the arcs keep the centre of the rectangle's own
        // corners, while a square rectangle keeps a square outline.
        const int32_t rin = r > 0 ? r + pad : 0;
        const RoundRect inner{in, rin};
        const Paint paint = {dsc->outline_color, lv_opa_mix(dsc->outline_opa, dsc->base_opa), nullptr, out};
        fill_shape(layer, RoundRect{out, r > 0 ? rin + ow : 0}, &inner, paint, dsc->blend_mode);
    }
}

// A scale of 256 is the picture's own size. A descriptor left at zero draws nothing, since
// lv_draw_image rejects a zero scale and zero opacity.
void lv_draw_image_dsc_init(lv_draw_image_dsc_t* dsc) {
    std::memset(dsc, 0, sizeof(*dsc));
    dsc->opa = LV_OPA_COVER;
    dsc->scale_x = 256;
    dsc->scale_y = 256;
}

// Reads pixel u of a row as colour and alpha. An A8 picture holds alpha alone, so its colour comes
// from recolor; formats without alpha count as opaque; an unknown format yields alpha 0, which the
// callers skip.
static inline void fetch(const uint8_t* row, int32_t u, lv_color_format_t cf, lv_color_t recolor, lv_color_t* c,
                         uint8_t* a) {
    switch(cf) {
    case LV_COLOR_FORMAT_L8:
        *c = lv_color_make(row[u], row[u], row[u]), *a = 255;
        break;
    case LV_COLOR_FORMAT_A8:
        *c = recolor, *a = row[u];
        break;
    case LV_COLOR_FORMAT_AL88:
        *c = lv_color_make(row[2 * u], row[2 * u], row[2 * u]), *a = row[2 * u + 1];
        break;
    case LV_COLOR_FORMAT_RGB888:
        *c = lv_color_t{row[3 * u], row[3 * u + 1], row[3 * u + 2]}, *a = 255;
        break;
    case LV_COLOR_FORMAT_ARGB8888:
        *c = lv_color_t{row[4 * u], row[4 * u + 1], row[4 * u + 2]}, *a = row[4 * u + 3];
        break;
    default:
        *c = lv_color_black(), *a = 0;
        break;
    }
}

// The general loop below for one pair of formats at the picture's own size, normal blending and no recolour: the
// same pixels, with the per-pixel choices of format, scale and full opacity made once.
template <lv_color_format_t Src, lv_color_format_t Dst, bool Cover>
static void blit_rows(lv_layer_t* layer, const lv_image_dsc_t* img, uint32_t stride, const lv_area_t& out,
                      const lv_area_t& clip, lv_opa_t given_opa, lv_color_t recolor) {
    // In the Cover version the opacity is a compile-time constant and given_opa is ignored, so
    // that version may be picked only when the opacity really is LV_OPA_COVER.
    const lv_opa_t opa = Cover ? LV_OPA_COVER : given_opa;
    const uint32_t px = lv_color_format_get_size(Dst);
    for(int32_t y = clip.y1; y <= clip.y2; y++) {
        const uint8_t* row = img->data + (y - out.y1) * stride;
        uint8_t* p = px_addr(layer, clip.x1, y, px);
        for(int32_t x = clip.x1; x <= clip.x2; x++, p += px) {
            lv_color_t c;
            uint8_t a;
            // At its own size the picture maps one to one, so the offset from out is the source
            // column directly. out is the unclipped position; using clip here would shift a partly
            // hidden picture.
            fetch(row, x - out.x1, Src, recolor, &c, &a);
            a = lv_opa_mix(a, opa);
            if(a < LV_OPA_MIN) continue;
            put_px(p, Dst, c, a, LV_BLEND_MODE_NORMAL);
        }
    }
}

using Blit = void (*)(lv_layer_t*, const lv_image_dsc_t*, uint32_t, const lv_area_t&, const lv_area_t&, lv_opa_t,
                      lv_color_t);

struct BlitPair {
    lv_color_format_t src, dst;
    Blit blit[2]; // at another opacity, at full opacity
};

template <lv_color_format_t Src, lv_color_format_t Dst> constexpr BlitPair blit_pair() {
    return {Src, Dst, {blit_rows<Src, Dst, false>, blit_rows<Src, Dst, true>}};
}

/** False when the pair of formats has no such loop. */
static bool blit_unscaled(lv_layer_t* layer, const lv_image_dsc_t* img, uint32_t stride, const lv_area_t& out,
                          const lv_area_t& clip, lv_opa_t opa, lv_color_t recolor) {
    // Each entry instantiates two loops. Pairs not listed, including every one with an ARGB8888
    // destination, go through the general loop in lv_draw_image.
    static constexpr BlitPair pairs[] = {
        blit_pair<LV_COLOR_FORMAT_ARGB8888, LV_COLOR_FORMAT_RGB888>(),
        blit_pair<LV_COLOR_FORMAT_RGB888, LV_COLOR_FORMAT_RGB888>(),
        blit_pair<LV_COLOR_FORMAT_A8, LV_COLOR_FORMAT_RGB888>(),
        blit_pair<LV_COLOR_FORMAT_ARGB8888, LV_COLOR_FORMAT_L8>(),
        blit_pair<LV_COLOR_FORMAT_RGB888, LV_COLOR_FORMAT_L8>(),
        blit_pair<LV_COLOR_FORMAT_A8, LV_COLOR_FORMAT_L8>(),
    };
    for(const BlitPair& pair : pairs) {
        if(pair.src != img->header.cf || pair.dst != layer->color_format) continue;
        // The comparison serves as the index: false picks the loop with a variable opacity, true
        // the one for full opacity.
        pair.blit[opa == LV_OPA_COVER](layer, img, stride, out, clip, opa, recolor);
        return true;
    }
    return false;
}

// Only the top left corner of coords is used; the size drawn comes from the image header and the
// scale.
void lv_draw_image(lv_layer_t* layer, const lv_draw_image_dsc_t* dsc, const lv_area_t* coords) {
    const lv_image_dsc_t* img = static_cast<const lv_image_dsc_t*>(dsc->src);
    if(!img || !img->data || dsc->opa < LV_OPA_MIN || dsc->scale_x <= 0 || dsc->scale_y <= 0) return;
    const lv_color_format_t scf = lv_color_format_t(img->header.cf);
    const int32_t w = img->header.w, h = img->header.h;
    const uint32_t stride = img->header.stride ? img->header.stride : w * lv_color_format_get_size(scf);
    if(!lv_color_format_get_size(scf)) {
        LV_LOG_WARN("unsupported image format %d", int(scf));
        return;
    }
    // The scaled picture: the pivot stays where it is, nearest source pixel for each destination pixel.
    const int32_t sx = dsc->scale_x, sy = dsc->scale_y;
    lv_area_t out;
    // Moves the corner so that the pivot keeps its place. With x1 = 10, pivot 50 and scale 128 the
    // picture starts at 10 + 50 - 25 = 35, and its pivot, now 25 pixels in, is still at 60.
    out.x1 = coords->x1 + dsc->pivot.x - dsc->pivot.x * sx / 256;
    out.y1 = coords->y1 + dsc->pivot.y - dsc->pivot.y * sy / 256;
    // The scaled size is rounded up, so a partly filled last pixel is kept: 3 pixels at scale 128
    // give 2.
    out.x2 = out.x1 + (w * sx + 255) / 256 - 1;
    out.y2 = out.y1 + (h * sy + 255) / 256 - 1;
    lv_area_t clip;
    if(!lv_area_intersect(&clip, &out, &layer->_clip_area)) return;
    if(!lv_area_intersect(&clip, &clip, &layer->buf_area)) return;
    const lv_color_format_t dcf = layer->color_format;
    const uint32_t px = lv_color_format_get_size(dcf);
    // An A8 picture is left out because fetch already gives it the recolor colour.
    const bool recolor = dsc->recolor_opa >= LV_OPA_MIN && scf != LV_COLOR_FORMAT_A8;
    // The blit call must stay last, since it draws as it is tested. When it returns false nothing
    // has been painted and the loop below does the work.
    if(sx == 256 && sy == 256 && !recolor && dsc->blend_mode == LV_BLEND_MODE_NORMAL &&
       blit_unscaled(layer, img, stride, out, clip, dsc->opa, dsc->recolor)) {
        return;
    }
    for(int32_t y = clip.y1; y <= clip.y2; y++) {
        // Maps each destination row back to a source row, so enlarging leaves no gaps: at scale
        // 512 rows 0 and 1 both read source row 0, and at 128 they read rows 0 and 2.
        const int32_t v = lv_min(h - 1, (y - out.y1) * 256 / sy);
        const uint8_t* row = img->data + v * stride;
        uint8_t* p = px_addr(layer, clip.x1, y, px);
        for(int32_t x = clip.x1; x <= clip.x2; x++, p += px) {
            const int32_t u = lv_min(w - 1, (x - out.x1) * 256 / sx);
            lv_color_t c;
            uint8_t a;
            fetch(row, u, scf, dsc->recolor, &c, &a);
            if(recolor) c = lv_color_mix(dsc->recolor, c, dsc->recolor_opa);
            a = lv_opa_mix(a, dsc->opa);
            if(a < LV_OPA_MIN) continue;
            put_px(p, dcf, c, a, dsc->blend_mode);
        }
    }
}

// Composites src onto dst where their areas overlap, both being in the same coordinate space. src
// has to be ARGB8888, as its 4 byte step and its alpha in the fourth byte are fixed here; dst may
// have any format put_px handles.
void lv_draw_layer(lv_layer_t* dst, const lv_layer_t* src, lv_opa_t opa, lv_blend_mode_t blend_mode) {
    if(opa < LV_OPA_MIN) return;
    lv_area_t clip;
    if(!lv_area_intersect(&clip, &src->buf_area, &dst->_clip_area)) return;
    if(!lv_area_intersect(&clip, &clip, &dst->buf_area)) return;
    const uint32_t dpx = lv_color_format_get_size(dst->color_format);
    for(int32_t y = clip.y1; y <= clip.y2; y++) {
        const uint8_t* s = px_addr(src, clip.x1, y, 4);
        uint8_t* d = px_addr(dst, clip.x1, y, dpx);
        for(int32_t x = clip.x1; x <= clip.x2; x++, s += 4, d += dpx) {
            // The layer's opacity scales each pixel's own alpha, so untouched, transparent parts
            // of src leave dst as it was.
            const uint8_t a = lv_opa_mix(s[3], opa);
            if(a < LV_OPA_MIN) continue;
            put_px(d, dst->color_format, lv_color_t{s[0], s[1], s[2]}, a, blend_mode);
        }
    }
}

/** Multiplies a layer's alpha by the coverage of a rounded rectangle (clip corner). */
void lv_draw_layer_mask_round(lv_layer_t* layer, const lv_area_t* coords, int32_t radius) {
    // Works on pixels already in the layer, so it belongs after its content is drawn and before
    // lv_draw_layer. The layer has to be ARGB8888.
    const RoundRect rr{*coords, clamp_radius(coords, radius)};
    const lv_area_t& a = layer->buf_area;
    // Covers the whole buffer and not just the clip area: pixels outside coords have coverage 0
    // and become transparent too.
    for(int32_t y = a.y1; y <= a.y2; y++) {
        uint8_t* p = px_addr(layer, a.x1, y, 4);
        for(int32_t x = a.x1; x <= a.x2; x++, p += 4) {
            const uint8_t cov = coverage(rr, x, y);
            // Only alpha changes, colour bytes stay. Running it twice would apply the corner
            // coverage twice and thin the smooth edge.
            if(cov != 255) p[3] = lv_opa_mix(p[3], cov);
        }
    }
}

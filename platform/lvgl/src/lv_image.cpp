// The image object: remembers its source (a copy of a file's path), keeps the decoded picture open while it
// has one, and sizes itself by the picture.

#include "lv_private.h"

#include <cstring>

namespace {

// Shows one picture at its natural size from the top left of the content area, clipped to that
// area. Setting a source reads just its header, which is enough to answer size queries; the pixels
// are decoded at the first draw, and the decoder then stays open until the source changes or the
// object is destroyed. Both of those go through image_release, which returns every field after the
// base object to its empty state.
struct lv_image_t {
    // Must stay the first member, as object pointers are cast straight to lv_image_t.
    lv_obj_t obj;
    // Equal to path for a file, otherwise the caller's own pointer, which must outlive its use
    // here. Null when there is no usable picture.
    const void* src;
    char* path; // owned copy of a file source
    lv_image_header_t header;
    lv_image_decoder_dsc_t decoder;
    bool open;
};

void image_release(lv_image_t* img) {
    // Closed before the path is freed, because the decoder descriptor still points at it.
    if(img->open) lv_image_decoder_close(&img->decoder);
    img->open = false;
    lv_free(img->path);
    img->path = nullptr;
    img->src = nullptr;
    std::memset(&img->header, 0, sizeof(img->header));
}

void image_destructor(const lv_obj_class_t*, lv_obj_t* obj) {
    image_release(reinterpret_cast<lv_image_t*>(obj));
}

void image_event(const lv_obj_class_t* class_p, lv_event_t* e) {
    if(lv_obj_event_base(class_p, e) != LV_RESULT_OK) return;
    lv_obj_t* obj = lv_event_get_current_target_obj(e);
    auto* img = reinterpret_cast<lv_image_t*>(obj);
    switch(lv_event_get_code(e)) {
    case LV_EVENT_GET_SELF_SIZE: {
        auto* p = static_cast<lv_point_t*>(lv_event_get_param(e));
        // The picture can only raise the size already in the event, not lower it.
        p->x = lv_max(p->x, int32_t(img->header.w));
        p->y = lv_max(p->y, int32_t(img->header.h));
        break;
    }
    case LV_EVENT_DRAW_MAIN: {
        if(!img->src) break;
        if(!img->open) {
            // A failed open leaves the flag false, so the next draw tries again.
            if(lv_image_decoder_open(&img->decoder, img->src, nullptr) != LV_RESULT_OK) break;
            img->open = true;
        }
        lv_draw_image_dsc_t dsc;
        lv_draw_image_dsc_init(&dsc);
        dsc.src = img->decoder.decoded;
        dsc.opa = lv_opa_mix(lv_obj_get_style_image_opa(obj, LV_PART_MAIN), lv_draw_obj_opa);
        dsc.recolor = lv_obj_get_style_image_recolor(obj, LV_PART_MAIN);
        dsc.recolor_opa = lv_obj_get_style_image_recolor_opa(obj, LV_PART_MAIN);
        lv_area_t content;
        lv_obj_get_content_coords(obj, &content);
        lv_area_t at = content;
        // Area ends are inclusive: x1 = 10 and a width of 32 give x2 = 41.
        at.x2 = at.x1 + int32_t(img->header.w) - 1;
        at.y2 = at.y1 + int32_t(img->header.h) - 1;
        lv_layer_t* layer = lv_event_get_layer(e);
        // The layer is shared with later drawing, so its clip is put back even when nothing was
        // visible.
        const lv_area_t clip_saved = layer->_clip_area;
        if(lv_area_intersect(&layer->_clip_area, &clip_saved, &content)) lv_draw_image(layer, &dsc, &at);
        layer->_clip_area = clip_saved;
        break;
    }
    default:
        break;
    }
}

} // namespace

const lv_obj_class_t lv_image_class = {
    &lv_obj_class,
    nullptr,
    image_destructor,
    image_event,
    nullptr,
    "image",
    LV_SIZE_CONTENT,
    LV_SIZE_CONTENT,
    LV_OBJ_CLASS_EDITABLE_FALSE,
    LV_OBJ_CLASS_GROUP_DEF_FALSE,
    sizeof(lv_image_t),
    LV_OBJ_CLASS_THEME_INHERITABLE_FALSE,
};

lv_obj_t* lv_image_create(lv_obj_t* parent) {
    lv_obj_t* obj = lv_obj_class_create_obj(&lv_image_class, parent);
    lv_obj_class_init_obj(obj);
    return obj;
}

void lv_image_set_src(lv_obj_t* obj, const void* src) {
    LV_ASSERT(lv_obj_has_class(obj, &lv_image_class));
    auto* img = reinterpret_cast<lv_image_t*>(obj);
    // Marks the old picture's area before the size changes; the call at the end covers the new
    // one.
    lv_obj_invalidate(obj);
    // The image's own path may come back (lv_image_get_src): it is freed below.
    char* again = nullptr;
    if(src && src == img->path) {
        const size_t n = std::strlen(img->path) + 1;
        again = static_cast<char*>(lv_malloc(n));
        LV_ASSERT_MALLOC(again);
        std::memcpy(again, img->path, n);
        src = again;
    }
    image_release(img);
    lv_image_header_t header;
    // A source that fails here leaves the object with no source and a zero size.
    if(src && lv_image_decoder_get_info(src, &header) == LV_RESULT_OK) {
        img->header = header;
        if(lv_image_src_get_type(src) == LV_IMAGE_SRC_FILE) {
            const size_t n = std::strlen(static_cast<const char*>(src)) + 1;
            img->path = static_cast<char*>(lv_malloc(n));
            LV_ASSERT_MALLOC(img->path);
            std::memcpy(img->path, src, n);
            img->src = img->path;
        } else {
            img->src = src;
        }
    }
    // A file source has been copied into path by now, so this copy is no longer needed.
    lv_free(again);
    lv_obj_refresh_self_size(obj);
    lv_obj_invalidate(obj);
}

const void* lv_image_get_src(lv_obj_t* obj) {
    LV_ASSERT(lv_obj_has_class(obj, &lv_image_class));
    // For a file this is the object's own copy, valid until the source is next set or the object
    // is destroyed.
    return reinterpret_cast<lv_image_t*>(obj)->src;
}

/*
 * Manages the heap data behind canvas elements and the growable array that holds them. An
 * element's type decides which strings or pixels are copied and freed, so the type must stay the
 * same while the element holds data. Each element has to pass through canvas_element_init or
 * canvas_element_clone before a setter or canvas_element_clear touches it, because those free the
 * pointers they find. Setters copy their input, so callers keep their own buffers.
 */
#include "canvas.h"

#include <core/check.h>

#include <cstdlib>
#include <cstring>

namespace {

char* dup(const char* s) {
    // strdup must not be given null, so an unset string stays unset in the copy.
    return s ? strdup(s) : nullptr;
}

TekoString* dup(const TekoString* s) {
    return s ? teko_string_alloc_set(s) : nullptr;
}

// The old string is freed before the new one is copied, so value must not point into the string
// the field holds now. A null value just unsets the field.
void replace(char** field, const char* value) {
    free(*field);
    *field = dup(value);
}

void replace(TekoString** field, const char* value) {
    if(*field) teko_string_free(*field);
    *field = value ? teko_string_alloc_set_str(value) : nullptr;
}

} // namespace

extern "C" {

void canvas_element_init(CanvasElement* element, CanvasElementType type) {
    teko_check(element && type < CanvasElementTypeMax);
    // Zeroing leaves the owned pointers null, which the setters and canvas_element_clear take as
    // nothing to free.
    memset(element, 0, sizeof(*element));
    element->type = type;
    element->align = AlignTopLeft;
}

// Makes a deep copy. dst is overwritten without freeing what it held, so pass raw memory or a
// cleared element.
void canvas_element_clone(CanvasElement* dst, const CanvasElement* src) {
    teko_check(dst && src && src->type < CanvasElementTypeMax);
    // Plain values are done after this, but pointers are still shared with src until replaced
    // below. A type that owns memory needs a case both here and in canvas_element_clear, or two
    // elements would free the same block.
    memcpy(dst, src, sizeof(*dst));
    dst->id = dup(src->id);
    switch(src->type) {
    case CanvasElementTypeImage:
        dst->image.file_path = dup(src->image.file_path);
        break;
    case CanvasElementTypeAnimPlayer:
        dst->anim_player.file_path = dup(src->anim_player.file_path);
        dst->anim_player.section = dup(src->anim_player.section);
        break;
    case CanvasElementTypeText:
        dst->text.text_str = dup(src->text.text_str);
        dst->text.font_path = dup(src->text.font_path);
        break;
    case CanvasElementTypeRawImage:
        dst->raw_image.data = nullptr;
        if(src->raw_image.data) {
            // malloc(0) may return null, which the check below would take for a failed allocation,
            // so at least one byte is requested.
            dst->raw_image.data =
                static_cast<uint8_t*>(malloc(src->raw_image.data_size ? src->raw_image.data_size : 1));
            teko_check(dst->raw_image.data);
            memcpy(dst->raw_image.data, src->raw_image.data, src->raw_image.data_size);
        }
        break;
    default:
        break;
    }
}

void canvas_element_clear(CanvasElement* element) {
    teko_check(element && element->type < CanvasElementTypeMax);
    free(element->id);
    switch(element->type) {
    case CanvasElementTypeImage:
        if(element->image.file_path) teko_string_free(element->image.file_path);
        break;
    case CanvasElementTypeAnimPlayer:
        if(element->anim_player.file_path) teko_string_free(element->anim_player.file_path);
        if(element->anim_player.section) teko_string_free(element->anim_player.section);
        break;
    case CanvasElementTypeText:
        free(element->text.text_str);
        free(element->text.font_path);
        break;
    case CanvasElementTypeRawImage:
        free(element->raw_image.data);
        break;
    default:
        break;
    }
    // The type survives and the pointers become null, so the element can be filled again or
    // cleared a second time.
    canvas_element_init(element, CanvasElementType(element->type));
}

void canvas_element_set_id(CanvasElement* element, const char* id) {
    teko_check(element);
    replace(&element->id, id);
}

// Only the image and animation types have a file path; calling this on another type is fatal.
void canvas_element_set_file_path(CanvasElement* element, const char* file_path) {
    teko_check(element);
    if(element->type == CanvasElementTypeImage) {
        replace(&element->image.file_path, file_path);
    } else {
        teko_check(element->type == CanvasElementTypeAnimPlayer);
        replace(&element->anim_player.file_path, file_path);
    }
}

void canvas_element_set_section(CanvasElement* element, const char* section) {
    teko_check(element && element->type == CanvasElementTypeAnimPlayer);
    replace(&element->anim_player.section, section);
}

void canvas_element_set_text(CanvasElement* element, const char* text, const char* font_path) {
    teko_check(element && element->type == CanvasElementTypeText);
    replace(&element->text.text_str, text);
    replace(&element->text.font_path, font_path);
}

void canvas_element_set_raw_data(CanvasElement* element, const void* data, size_t size) {
    teko_check(element && element->type == CanvasElementTypeRawImage && (data || size == 0));
    // The old pixels go first, so data must not point into them. Only the bytes and data_size
    // change here: canvas_element_valid later compares that size with the width, height and
    // format.
    free(element->raw_image.data);
    element->raw_image.data = static_cast<uint8_t*>(malloc(size ? size : 1));
    teko_check(element->raw_image.data);
    if(size) memcpy(element->raw_image.data, data, size);
    element->raw_image.data_size = size;
}

void canvas_elements_array_init(CanvasElementsArray_t* array) {
    teko_check(array);
    *array = {nullptr, 0, 0};
}

// Like canvas_element_clone, this overwrites dst without freeing it. An empty src allocates
// nothing.
void canvas_elements_array_init_set(CanvasElementsArray_t* dst, const CanvasElementsArray_t* src) {
    teko_check(dst && src);
    canvas_elements_array_init(dst);
    if(src->size == 0) return;
    dst->items = static_cast<CanvasElement*>(malloc(src->size * sizeof(CanvasElement)));
    teko_check(dst->items);
    // Capacity is exact, with no spare room: a copy of 5 elements grows to 10 on its next push.
    dst->capacity = src->size;
    for(size_t i = 0; i < src->size; i++) canvas_element_clone(&dst->items[i], &src->items[i]);
    dst->size = src->size;
}

void canvas_elements_array_clear(CanvasElementsArray_t* array) {
    teko_check(array);
    for(size_t i = 0; i < array->size; i++) canvas_element_clear(&array->items[i]);
    free(array->items);
    canvas_elements_array_init(array);
}

// Returns the new element in place. Capacity runs 4, 8, 16 and so on, and growing may move the
// items, so pointers from earlier calls must not be used after another push.
CanvasElement* canvas_elements_array_push_new(CanvasElementsArray_t* array, CanvasElementType type) {
    teko_check(array);
    if(array->size == array->capacity) {
        const size_t capacity = array->capacity ? array->capacity * 2 : 4;
        auto* items = static_cast<CanvasElement*>(realloc(array->items, capacity * sizeof(CanvasElement)));
        teko_check(items);
        array->items = items;
        array->capacity = capacity;
    }
    CanvasElement* element = &array->items[array->size++];
    canvas_element_init(element, type);
    return element;
}

size_t canvas_elements_array_size(const CanvasElementsArray_t* array) {
    teko_check(array);
    return array->size;
}

// The result points into the array's own storage and is writable even through a const array.
CanvasElement* canvas_elements_array_get(const CanvasElementsArray_t* array, size_t index) {
    teko_check(array && index < array->size);
    return &array->items[index];
}

} // extern "C"

#include "theme_picker_model.h"

#include <core/check.h>

#include <algorithm>
#include <cstring>
#include <vector>

struct ThemePickerModel {
    std::vector<VornTheme*> themes;
};

extern "C" {

ThemePickerModel* theme_picker_model_alloc(void) {
    return new ThemePickerModel{};
}

void theme_picker_model_free(ThemePickerModel* model) {
    teko_check(model);
    for(VornTheme* theme : model->themes) vorn_theme_free(theme);
    delete model;
}

void theme_picker_model_add_item(ThemePickerModel* model, const VornTheme* theme) {
    teko_check(model);
    model->themes.push_back(vorn_theme_alloc_set(theme));
}

const VornTheme* theme_picker_model_get_item(const ThemePickerModel* model, size_t index) {
    teko_check(model);
    teko_check(index < model->themes.size(), "theme index out of range");
    return model->themes[index];
}

size_t theme_picker_model_get_item_count(const ThemePickerModel* model) {
    teko_check(model);
    return model->themes.size();
}

int32_t theme_picker_model_get_item_index_by_name(const ThemePickerModel* model, const char* name) {
    teko_check(model);
    teko_check(name);
    for(size_t i = 0; i < model->themes.size(); i++) {
        if(strcmp(vorn_theme_get_name(model->themes[i]), name) == 0) return int32_t(i);
    }
    return -1;
}

void theme_picker_model_sort(ThemePickerModel* model) {
    teko_check(model);
    std::stable_sort(model->themes.begin(), model->themes.end(),
                     [](const VornTheme* a, const VornTheme* b) { return vorn_theme_cmp(a, b) < 0; });
}

} // extern "C"

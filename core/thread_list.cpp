#include "core/thread_list.h"

#include "core/check.h"

#include "core/port.h"

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <map>
#include <vector>

namespace {

struct Entry {
    TekoThreadListItem item;
    // Number of the refresh that last saw the task. Ticks cannot tell two refreshes of one tick apart.
    uint32_t refresh;
};

void free_entry(Entry* entry) {
    free(const_cast<char*>(entry->item.app_id));
    free(const_cast<char*>(entry->item.name));
    free(entry);
}

// Keeps the old copy when the text did not change, so a refresh does not churn the heap.
void replace_text(const char*& field, const char* text) {
    if(field == text || (field && text && strcmp(field, text) == 0)) return;
    free(const_cast<char*>(field));
    field = text ? strdup(text) : nullptr;
}

} // namespace

struct TekoThreadList {
    std::vector<Entry*> items;
    std::map<TekoThread*, Entry*> search;
    uint32_t runtime_previous = 0;
    uint32_t runtime_current = 0;
    uint32_t isr_previous = 0;
    uint32_t isr_current = 0;
    uint32_t refresh = 0;
};

extern "C" {

TekoThreadList* teko_thread_list_alloc(void) {
    return new TekoThreadList();
}

void teko_thread_list_free(TekoThreadList* list) {
    teko_check(list);
    for(Entry* entry : list->items) free_entry(entry);
    delete list;
}

size_t teko_thread_list_size(const TekoThreadList* list) {
    teko_check(list);
    return list->items.size();
}

TekoThreadListItem* teko_thread_list_get_at(TekoThreadList* list, size_t position) {
    teko_check(list);
    teko_check(position < list->items.size());
    return &list->items[position]->item;
}

TekoThreadListItem* teko_thread_list_get_or_insert(TekoThreadList* list, TekoThread* thread) {
    teko_check(list);
    Entry*& entry = list->search[thread];
    if(!entry) {
        entry = static_cast<Entry*>(calloc(1, sizeof(Entry)));
        teko_check(entry);
        entry->item.thread = thread;
        list->items.push_back(entry);
    }
    entry->refresh = list->refresh;
    return &entry->item;
}

void teko_thread_list_item_set_names(TekoThreadListItem* item, const char* app_id, const char* name) {
    teko_check(item);
    replace_text(item->app_id, app_id);
    replace_text(item->name, name);
}

void teko_thread_list_process(TekoThreadList* list, uint32_t runtime, uint32_t tick) {
    teko_check(list);
    (void)tick;
    list->runtime_previous = list->runtime_current;
    list->runtime_current = runtime;
    list->isr_previous = list->isr_current;
    list->isr_current = teko_port_time_in_isr_total();
    const uint32_t runtime_delta = list->runtime_current - list->runtime_previous;

    const uint32_t refresh = list->refresh++;
    std::erase_if(list->items, [&](Entry* entry) {
        if(entry->refresh == refresh) return false;
        list->search.erase(entry->item.thread);
        free_entry(entry);
        return true;
    });

    for(Entry* entry : list->items) {
        TekoThreadListItem& item = entry->item;
        item.cpu = 0;
        if(item.counter_current == item.counter_previous || item.counter_current == 0 || item.counter_previous == 0 ||
           runtime_delta == 0) {
            continue;
        }
        const float load = float(item.counter_current - item.counter_previous) / float(runtime_delta) * 100.0f;
        // A wrapped counter shows as an absurd load.
        item.cpu = load > 200.0f ? 0.0f : load;
    }
}

float teko_thread_list_get_isr_time(const TekoThreadList* list) {
    teko_check(list);
    const uint32_t runtime_delta = list->runtime_current - list->runtime_previous;
    if(runtime_delta == 0) return 0.0f;
    return float(list->isr_current - list->isr_previous) / float(runtime_delta);
}

} // extern "C"

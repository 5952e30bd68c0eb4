// The downloader: a thread that runs one GET into a scratch file and tells its owner how it went.

#include "fetch_loader.h"

#include "fetch.h"

#include <mg_http.h>
#include <storage.h>
#include <storage_utils/temp_file.h>

#include <core/check.h>
#include <core/log.h>
#include <core/record.h>
#include <core/teko_string.h>
#include <core/thread.h>

#include <atomic>
#include <cstdio>

#define TAG "FetchLoader"

struct FetchLoader {
    TekoString* url;
    TekoString* path;
    Fetch* fetch;
    TempFile* file;
    FetchLoaderProgressCallback progress_callback;
    FetchLoaderStateCallback state_callback;
    FetchLoaderDoneCallback done_callback;
    void* context;
    std::atomic<bool> is_error_occurred;
    std::atomic<bool> is_stop_requested;
};

namespace {

void set_state(FetchLoader* loader, const char* text) {
    if(loader->state_callback != nullptr) loader->state_callback(text, loader->context);
}

void on_data(const uint8_t* data, size_t length, void* context) {
    auto* loader = static_cast<FetchLoader*>(context);
    if(length == 0) {
        TEKO_LOG_W(TAG, "No data received for file write");
        return;
    }
    if(loader->is_error_occurred.load()) return;
    if(!temp_file_write(loader->file, data, length)) {
        fetch_stop(loader->fetch);
        TEKO_LOG_E(TAG, "Failed to write to output file");
        loader->is_error_occurred.store(true);
    }
}

// An error page is no download: what the server sends with it must not pass for the file.
void on_head(const uint8_t* data, size_t length, void* context) {
    auto* loader = static_cast<FetchLoader*>(context);
    mg_http_message hm;
    if(mg_http_parse(reinterpret_cast<const char*>(data), length, &hm) <= 0) return;
    int status = mg_http_status(&hm);
    if(status >= 200 && status <= 299) return;
    char text[48];
    std::snprintf(text, sizeof(text), "Server answered HTTP %d", status);
    TEKO_LOG_E(TAG, "Error: %s", text);
    set_state(loader, text);
    loader->is_error_occurred.store(true);
    fetch_stop(loader->fetch);
}

void on_progress(const FetchProgress* progress, void* context) {
    auto* loader = static_cast<FetchLoader*>(context);
    TEKO_LOG_D(TAG, "Status: %zu/%zu %lu", progress->received_download_size, progress->total_download_size,
               static_cast<unsigned long>(progress->speed_bytes_per_sec));
    if(loader->progress_callback != nullptr) loader->progress_callback(progress, loader->context);
}

void on_error(const char* message, void* context) {
    auto* loader = static_cast<FetchLoader*>(context);
    TEKO_LOG_E(TAG, "Error: %s", message);
    set_state(loader, message);
    loader->is_error_occurred.store(true);
}

int32_t download(void* context) {
    auto* loader = static_cast<FetchLoader*>(context);
    const char* path = teko_string_get_cstr(loader->path);
    if(!temp_file_create(loader->file, path)) {
        TEKO_LOG_E(TAG, "Failed to create file %s", path);
        loader->is_error_occurred.store(true);
        return 0;
    }
    set_state(loader, "Connecting to server...");
    FetchRequest request{};
    request.url = teko_string_get_cstr(loader->url);
    fetch_run(loader->fetch, &request);
    if(loader->is_error_occurred.load() || loader->is_stop_requested.load()) {
        temp_file_remove(loader->file);
        if(loader->is_error_occurred.load()) {
            TEKO_LOG_E(TAG, "Error occurred during download");
        } else {
            TEKO_LOG_W(TAG, "Download aborted");
        }
    } else {
        temp_file_close(loader->file);
        TEKO_LOG_D(TAG, "File download complete to %s", path);
    }
    return 0;
}

void on_thread_state(TekoThread* thread, TekoThreadState state, void* context) {
    if(state != TekoThreadStateStopped) return;
    auto* loader = static_cast<FetchLoader*>(context);
    FetchStatus status = loader->is_stop_requested.load()   ? FetchStatusAborted
                         : loader->is_error_occurred.load() ? FetchStatusError
                                                            : FetchStatusOk;
    teko_thread_free(thread);
    if(loader->done_callback != nullptr) loader->done_callback(status, loader->context);
}

} // namespace

FetchLoader* fetch_loader_alloc(void) {
    auto* loader = new FetchLoader{};
    auto* storage = static_cast<Storage*>(teko_record_open(RECORD_STORAGE));
    loader->url = teko_string_alloc();
    loader->path = teko_string_alloc();
    loader->fetch = fetch_alloc();
    loader->file = temp_file_alloc(storage);
    fetch_set_callback_context(loader->fetch, loader);
    fetch_set_rx_data_callback(loader->fetch, on_data);
    fetch_set_header_callback(loader->fetch, on_head);
    fetch_set_progress_callback(loader->fetch, on_progress);
    fetch_set_error_callback(loader->fetch, on_error);
    return loader;
}

void fetch_loader_free(FetchLoader* loader) {
    teko_check(loader != nullptr);
    temp_file_free(loader->file);
    fetch_free(loader->fetch);
    teko_string_free(loader->url);
    teko_string_free(loader->path);
    delete loader;
    teko_record_close(RECORD_STORAGE);
}

void fetch_loader_set_callback_context(FetchLoader* loader, void* context) {
    teko_check(loader != nullptr);
    loader->context = context;
}

void fetch_loader_set_progress_callback(FetchLoader* loader, FetchLoaderProgressCallback callback) {
    teko_check(loader != nullptr);
    loader->progress_callback = callback;
}

void fetch_loader_set_state_callback(FetchLoader* loader, FetchLoaderStateCallback callback) {
    teko_check(loader != nullptr);
    loader->state_callback = callback;
}

void fetch_loader_set_done_callback(FetchLoader* loader, FetchLoaderDoneCallback callback) {
    teko_check(loader != nullptr);
    loader->done_callback = callback;
}

void fetch_loader_start(FetchLoader* loader, const char* url, const char* path) {
    teko_check(loader != nullptr);
    teko_check(url != nullptr);
    teko_check(path != nullptr);
    loader->is_error_occurred.store(false);
    loader->is_stop_requested.store(false);
    teko_string_set_str(loader->url, url);
    teko_string_set_str(loader->path, path);
    TekoThread* thread = teko_thread_alloc_ex("FetchLoader", 8192, download, loader);
    teko_thread_set_state_callback(thread, on_thread_state);
    teko_thread_set_state_context(thread, loader);
    teko_thread_start(thread);
}

void fetch_loader_stop(FetchLoader* loader) {
    teko_check(loader != nullptr);
    loader->is_stop_requested.store(true);
    fetch_stop(loader->fetch);
}

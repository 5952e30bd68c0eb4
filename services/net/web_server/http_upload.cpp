/*
 * Streams a request body into a file piece by piece instead of collecting it in memory.
 * http_upload_start checks the path, installs three callbacks and detaches the HTTP parser; after
 * that upload_data_callback writes what arrives, upload_poll_callback watches for silence and
 * upload_close_callback frees the record. They share that record through the connection's context.
 * A null file in it marks an upload that is over while its connection is still closing.
 */
#include "web_server_i.h"

#include <mongoose_glue.h>

#include <core/check.h>
#include <core/log.h>

#include <cstdlib>
#include <cstring>

namespace {

struct HttpUploadCtx {
    // Body bytes still to come; the upload has succeeded when this reaches 0.
    uint32_t len_remain;
    void* file;
    // A deadline in mg_millis time. Each data callback moves it while the file is open, so it
    // limits the silence between pieces, not the whole upload.
    uint64_t timeout_stamp;
};

void upload_end(struct mg_connection* c, HttpUploadCtx* upload) {
    TEKO_LOG_I(HTTP_SERVER_TAG, "Closing file after write data");
    http_fs_get()->close(upload->file);
    // Keeps the poll and close callbacks from touching the closed file again.
    upload->file = nullptr;
    c->is_draining = 1;
}

void upload_data_callback(struct mg_connection* c, struct mg_iobuf* recv) {
    auto* upload = static_cast<HttpUploadCtx*>(http_connection_context(c)->context);
    if(upload->file) {
        upload->timeout_stamp = mg_millis() + HTTP_UPLOAD_TIMEOUT_MS;
        // With a Content-Length of 1000 and 300 body bytes in the buffer, the first call writes
        // 300 and leaves 700; if 800 more arrive, 700 of them are written.
        const size_t want = recv->len < upload->len_remain ? recv->len : upload->len_remain;
        const size_t wrote = want ? http_fs_get()->write(upload->file, recv->buf, want) : 0;
        if(wrote != want) {
            TEKO_LOG_E(HTTP_SERVER_TAG, "Failed to write file chunk");
            mg_http_reply(c, 508, HTTP_JSON_HEADERS, "{\"error\":\"Failed to write file chunk\"}\n");
            upload_end(c, upload);
        } else {
            upload->len_remain -= uint32_t(wrote);
            if(wrote) {
                teko_log_print_format(TekoLogLevelTrace, HTTP_SERVER_TAG,
                                      "Wrote %zu bytes to file, remaining %zu bytes", wrote,
                                      size_t(upload->len_remain));
            }
            // Tested even when nothing was written, so a request with an empty body is answered at
            // once.
            if(upload->len_remain == 0) {
                mg_http_reply(c, 200, HTTP_JSON_HEADERS_CLOSE, HTTP_RESULT_OK);
                upload_end(c, upload);
            }
        }
    }
    // Bytes past Content-Length, and anything after the upload ended, are dropped.
    recv->len = 0;
}

void upload_poll_callback(struct mg_connection* c) {
    auto* upload = static_cast<HttpUploadCtx*>(http_connection_context(c)->context);
    if(!upload->file || mg_millis() < upload->timeout_stamp) return;
    TEKO_LOG_E(HTTP_SERVER_TAG, "Connection data timeout (%lu)", c->id);
    mg_http_reply(c, 408, HTTP_JSON_HEADERS_CLOSE, "{\"error\":\"Upload timeout\"}\n");
    http_fs_get()->close(upload->file);
    upload->file = nullptr;
    c->is_draining = 1;
}

void upload_close_callback(struct mg_connection* c) {
    ConnectionContext* context = http_connection_context(c);
    auto* upload = static_cast<HttpUploadCtx*>(context->context);
    // Still open when the client leaves in mid-upload; what was written up to then stays in the
    // file.
    if(upload->file) http_fs_get()->close(upload->file);
    free(upload);
    // Wipes the callbacks along with the pointer, so nothing can reach the freed record.
    memset(context, 0, sizeof(*context));
}

uint32_t content_length(struct mg_http_message* hm) {
    const struct mg_str* header = mg_http_get_header(hm, "Content-Length");
    if(!header) return 0;
    uint64_t value = 0;
    for(size_t i = 0; i < header->len && header->buf[i] >= '0' && header->buf[i] <= '9'; i++) {
        value = value * 10 + uint64_t(header->buf[i] - '0');
        // Stops at the largest value instead of wrapping: 4294967296 yields 4294967295. Testing
        // after every digit also keeps the 64-bit sum from overflowing.
        if(value > UINT32_MAX) return UINT32_MAX;
    }
    return uint32_t(value);
}

bool parent_folder(const char* path, char* parent, size_t size) {
    const char* slash = strrchr(path, '/');
    // "/ext/a/b.txt" gives "/ext/a". A folder name as long as the buffer is refused, since its
    // terminator would not fit.
    if(!slash || size_t(slash - path) >= size) return false;
    memcpy(parent, path, size_t(slash - path));
    parent[slash - path] = '\0';
    return true;
}

} // namespace

extern "C" void http_upload_start(struct mg_connection* c, struct mg_http_message* hm, const char* path, bool append) {
    teko_check(c && hm && path);
    if(!http_upload_path_is_allowed(path)) {
        TEKO_LOG_E(HTTP_SERVER_TAG, "Upload target refused: '%s'", path);
        mg_http_reply(c, 400, HTTP_JSON_HEADERS_CLOSE, "{\"error\":\"Bad Request\"}\n");
        http_connection_finish(c, hm);
        return;
    }
    auto* upload = static_cast<HttpUploadCtx*>(calloc(1, sizeof(HttpUploadCtx)));
    upload->len_remain = content_length(hm);
    upload->timeout_stamp = mg_millis() + HTTP_UPLOAD_TIMEOUT_MS;
    // Installed before the file is opened, so that after a failed open upload_close_callback still
    // frees the record.
    ConnectionContext* context = http_connection_context(c);
    context->raw.on_data = upload_data_callback;
    context->raw.on_poll = upload_poll_callback;
    context->on_close = upload_close_callback;
    context->context = upload;

    struct mg_fs* fs = http_fs_get();
    // This removal is what makes an upload replace a file; the open below uses the same mode in
    // both cases.
    if(!append) fs->remove(path);
    char parent[HTTP_PATH_SIZE * 2];
    if(parent_folder(path, parent, sizeof(parent))) fs->mkdir(parent);
    upload->file = fs->open(path, MG_FS_WRITE);
    if(!upload->file) {
        mg_http_reply(c, 508, HTTP_JSON_HEADERS_CLOSE, "{\"error\":\"Failed to open file for writing\"}\n");
        http_connection_finish(c, hm);
        return;
    }
    mg_iobuf_del(&c->recv, 0, hm->head.len);
    c->pfn = nullptr;
    // Body bytes that came in together with the head are already in the buffer, so they are handed
    // over here rather than left until more data arrives. The head has to be deleted before this,
    // or it would end up in the file.
    upload_data_callback(c, &c->recv);
}

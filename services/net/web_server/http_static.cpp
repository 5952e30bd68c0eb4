/*
 * Serves a folder of static files, each of which may be stored plain, as a ".gz" sibling, or both.
 * http_handle_dir looks up which of the two exist and replies itself when neither does (404) or
 * when the client's header leaves out gzip and nothing else is there (406). In the other cases
 * mg_http_serve_dir does the sending, through the same mg_fs.
 */
#include "web_server_i.h"

#include <mongoose_glue.h>

#include <core/check.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>

namespace {

// The 404 page is read whole into memory; a bigger one is not worth the heap.
constexpr size_t kPage404Limit = 16384;

bool fs_exists(struct mg_fs* fs, const char* path, size_t* size) {
    size_t found = 0;
    time_t mtime = 0;
    // Any flag counts as existing, a folder's included; 0 means nothing was found.
    const int flags = fs->stat(path, &found, &mtime);
    if(size) *size = found;
    return flags != 0;
}

char* read_whole(struct mg_fs* fs, const char* path, size_t size) {
    void* file = fs->open(path, MG_FS_READ);
    if(!file) return nullptr;
    // One byte more for the terminator, which "%s" in reply_404 relies on. The caller frees the
    // text.
    auto* text = static_cast<char*>(malloc(size + 1));
    const size_t got = fs->read(file, text, size);
    fs->close(file);
    // A short read counts as a failure, so reply_404 falls back to its plain message instead of
    // sending half a page.
    if(got != size) {
        free(text);
        return nullptr;
    }
    text[size] = '\0';
    return text;
}

void reply_404(struct mg_connection* c, struct mg_fs* fs, const char* root, const char* extra_headers) {
    char page[HTTP_PATH_SIZE];
    snprintf(page, sizeof(page), "%s404.html", root);
    size_t size = 0;
    // An empty page or one above the limit is treated as missing: 16384 bytes are still read,
    // 16385 are not.
    char* body = fs_exists(fs, page, &size) && size > 0 && size <= kPage404Limit ? read_whole(fs, page, size) : nullptr;
    if(body) {
        TekoString* headers = teko_string_alloc_printf("Content-Type: text/html\r\n%s", extra_headers);
        // The page is passed as an argument and not as the format, so a percent sign in it stays
        // plain text.
        mg_http_reply(c, 404, teko_string_get_cstr(headers), "%s", body);
        teko_string_free(headers);
        free(body);
    } else {
        mg_http_reply(c, 404, extra_headers, "Not found\n");
    }
}

} // namespace

extern "C" void http_handle_dir(struct mg_connection* c, struct mg_http_message* hm, const char* root,
                                const char* extra_headers, const char* mime_types) {
    teko_check(c && hm && root);
    if(!extra_headers) extra_headers = "";
    struct mg_fs* fs = http_fs_get();
    const struct mg_str* encoding = mg_http_get_header(hm, "Accept-Encoding");
    const bool sent_encoding = encoding != nullptr;
    const bool accepts_gzip = !sent_encoding || mg_match(*encoding, mg_str("*gzip*"), nullptr);
    if(!sent_encoding) {
        // So that the library serves the gzip sibling to such clients too.
        for(size_t i = 0; i < MG_MAX_HTTP_HEADERS; i++) {
            // An empty name marks the first free slot. When all slots are taken, the request goes
            // on as it came.
            if(hm->headers[i].name.len != 0) continue;
            hm->headers[i].name = mg_str("Accept-Encoding");
            hm->headers[i].value = mg_str("gzip");
            break;
        }
    }

    char decoded[HTTP_PATH_SIZE];
    const int length = mg_url_decode(hm->uri.buf, hm->uri.len, decoded, sizeof(decoded), 0);
    // A path that does not decode, contains ".." or is too long for the buffers skips the checks
    // below and is left to mg_http_serve_dir.
    if(length > 0 && !strstr(decoded, "..")) {
        const char* path = decoded[0] == '/' ? decoded + 1 : decoded;
        char relative[HTTP_PATH_SIZE];
        const size_t path_length = strlen(path);
        // "/" leaves an empty path and becomes "index.html"; "/docs/" becomes "docs/index.html".
        // The root is joined on without a separator, so it has to end in "/".
        const bool index = path_length == 0 || path[path_length - 1] == '/';
        char file[HTTP_PATH_SIZE];
        char sibling[HTTP_PATH_SIZE];
        const int relative_length = snprintf(relative, sizeof(relative), "%s%s", path, index ? "index.html" : "");
        const int file_length = snprintf(file, sizeof(file), "%s%s", root, relative);
        const int sibling_length = snprintf(sibling, sizeof(sibling), "%s.gz", file);
        // snprintf returns the length it needed, so a value equal to the buffer's size already
        // means a cut name.
        if(relative_length < int(sizeof(relative)) && file_length < int(sizeof(file)) &&
           sibling_length < int(sizeof(sibling))) {
            const bool plain = fs_exists(fs, file, nullptr);
            const bool gzip = fs_exists(fs, sibling, nullptr);
            if(!plain && !gzip) {
                reply_404(c, fs, root, extra_headers);
                return;
            }
            if(sent_encoding && !accepts_gzip && !plain && gzip) {
                mg_http_reply(c, 406, extra_headers, "Not Acceptable\n");
                return;
            }
        }
    }
    struct mg_http_serve_opts opts = {};
    opts.root_dir = root;
    opts.extra_headers = extra_headers;
    opts.mime_types = mime_types;
    opts.fs = fs;
    mg_http_serve_dir(c, hm, &opts);
}

/*
 * Serves the file routes on the user partition and the upload and removal of application assets.
 * Both top-level handlers keep a list of sub-routes as their context and hand each request on to
 * it, once for the header stage and once for the whole request. Uploads start in the header stage,
 * before the body has arrived; the other operations run in the request stage. The storage routes
 * take their paths through storage_path, which checks them, maps those of JavaScript apps and
 * keeps other services' secrets out of reach, while the asset routes build theirs from two
 * validated names.
 */
#include "http_api_route_rules.h"
#include "http_api_routes.h"

#include <js_app_launcher.h>
#include <mongoose_glue.h>
#include <storage.h>

#include <core/check.h>
#include <core/log.h>
#include <core/record.h>

#include <cjson/cJSON.h>

#include <cstdlib>
#include <cstring>

namespace {

constexpr const char* kTag = "HttpStorage";
constexpr const char* kAssetsTag = "HttpAssets";
constexpr const char* kUserAssets = "/ext/user_assets";
constexpr size_t kPathSize = 256; // 255 characters and the terminating zero
constexpr size_t kAppNameSize = 33; // room to see a name past 31 characters
constexpr size_t kAssetFileSize = 66; // room to see a name past 64 characters
// Room for two characters, so that "10" is read whole and refused instead of failing to fit.
constexpr size_t kAppendSize = 3;
constexpr uint16_t kEntryNameSize = 256;

enum class Refusal {
    None,
    BadRequest, // 400
    Forbidden, // 403
};

// The header-stage callbacks pass close as true and then finish the connection, since the body of
// the refused upload may still be on its way.
void refuse(struct mg_connection* c, Refusal refusal, bool close) {
    const char* headers = close ? HTTP_JSON_HEADERS_CLOSE : HTTP_JSON_HEADERS;
    if(refusal == Refusal::Forbidden) {
        mg_http_reply(c, 403, headers, "{\"error\":\"Forbidden\"}\n");
    } else {
        mg_http_reply(c, 400, headers, "{\"error\":\"Bad Request\"}\n");
    }
}

// A JavaScript app's virtual path onto its own data folder; nothing else is open to it.
Refusal translate_for_js(TekoString* path) {
    TekoString* app_id = teko_string_alloc();
    Refusal refusal = Refusal::BadRequest;
    if(js_app_launcher_get_running_app_id(app_id) != JsAppLauncherStatusOk) {
        TEKO_LOG_E(kTag, "API request from JS, but no app is running");
    } else {
        TekoString* real = teko_string_alloc();
        // The app's folders are made only for a path that translates. The caller's path is
        // replaced when both steps succeed and is left alone otherwise.
        if(js_app_launcher_translate_path(teko_string_get_cstr(app_id), real, teko_string_get_cstr(path)) &&
           js_app_launcher_ensure_app_directories(teko_string_get_cstr(app_id))) {
            teko_string_set(path, real);
            refusal = Refusal::None;
        }
        teko_string_free(real);
    }
    teko_string_free(app_id);
    return refusal;
}

// The path of the query variable `name` as the routes act on it, or why it is refused.
Refusal storage_path(struct mg_connection* c, struct mg_http_message* hm, const char* name, TekoString* out) {
    // One buffer holds the decoded value, so a path too long for it is refused instead of being
    // cut.
    char text[kPathSize];
    const int got = http_api_query_var(hm, name, text, sizeof(text));
    // Absent, empty, malformed and too long all end here: the helper returns 0 or a negative
    // number for them.
    if(got <= 0) return Refusal::BadRequest;
    size_t length = size_t(got);
    // Drops one trailing slash, so "/ext/" becomes "/ext" and is caught by the later comparisons
    // with that name. A lone "/" becomes empty and is refused next.
    if(text[length - 1] == '/') text[--length] = '\0';
    // A zero byte inside the value would end the C string early, and the checks and the storage
    // calls would then see different paths.
    if(length == 0 || !mg_path_is_sane(mg_str_n(text, length)) || memchr(text, '\0', length)) {
        return Refusal::BadRequest;
    }
    if(!http_api_storage_path_is_clean(text)) return Refusal::BadRequest;
    teko_string_set_str(out, text);
    // The translation comes before the test for secrets, because that test must see the real path
    // and not the app's virtual one.
    if(http_api_is_request_from_js(c)) {
        const Refusal refusal = translate_for_js(out);
        if(refusal != Refusal::None) return refusal;
    }
    // Other services' settings and credentials are not the user's files, whatever the caller's access.
    if(http_api_storage_path_is_secret(teko_string_get_cstr(out))) {
        TEKO_LOG_W(kTag, "Refused a path among other services' secrets: %s", teko_string_get_cstr(out));
        return Refusal::Forbidden;
    }
    return Refusal::None;
}

// Removing or renaming the user partition itself, or a folder above the secrets, is never what is meant.
Refusal movable(const TekoString* path) {
    // Plain equality is enough because storage_path has already removed a trailing slash.
    if(teko_string_equal_str(path, "/ext")) return Refusal::BadRequest;
    if(http_api_storage_path_holds_secrets(teko_string_get_cstr(path))) return Refusal::Forbidden;
    return Refusal::None;
}

// Each call needs a matching storage_close. The callers open the record inside the argument list
// and close it once the result is in hand.
Storage* storage_open() {
    return static_cast<Storage*>(teko_record_open(RECORD_STORAGE));
}

void storage_close() {
    teko_record_close(RECORD_STORAGE);
}

// The used space is derived: 1000 bytes in total with 400 free are reported as 600 used. The
// method is not looked at, as the route's row admits GET alone.
bool status_callback(const TekoString* path, HttpMethod, struct mg_connection* c, struct mg_http_message*, void*) {
    if(!teko_string_empty(path)) return false;
    uint64_t total = 0;
    uint64_t free_bytes = 0;
    bool read_only = false;
    const FS_Error error = storage_common_fs_info(storage_open(), "/ext", &total, &free_bytes, &read_only);
    storage_close();
    if(error != FSE_OK) {
        refuse(c, Refusal::BadRequest, false);
        return true;
    }
    mg_http_reply(c, 200, HTTP_JSON_HEADERS, "{\"used_bytes\":%llu,\"free_bytes\":%llu,\"total_bytes\":%llu}\n",
                  (unsigned long long)(total - free_bytes), (unsigned long long)free_bytes, (unsigned long long)total);
    return true;
}

// An empty folder gives an empty list, while a path that cannot be opened as a folder gives 400.
// The array is created only after the folder has opened, so the refusal paths have no JSON to
// release.
bool list_callback(const TekoString* route, HttpMethod, struct mg_connection* c, struct mg_http_message* hm, void*) {
    if(!teko_string_empty(route)) return false;
    TekoString* path = teko_string_alloc();
    Refusal refusal = storage_path(c, hm, "path", path);
    cJSON* list = nullptr;
    if(refusal == Refusal::None) {
        // The record stays open for as long as the directory handle is in use; the handle is freed
        // first and the record closed after it.
        File* dir = storage_file_alloc(storage_open());
        if(storage_dir_open(dir, teko_string_get_cstr(path))) {
            list = cJSON_CreateArray();
            FileInfo info = {};
            char name[kEntryNameSize];
            while(storage_dir_read(dir, &info, name, sizeof(name))) {
                cJSON* entry = cJSON_CreateObject();
                const bool folder = file_info_is_dir(&info);
                cJSON_AddStringToObject(entry, "type", folder ? "dir" : "file");
                cJSON_AddStringToObject(entry, "name", name);
                // Folders carry no size, so a client has to look at the type first.
                if(!folder) cJSON_AddNumberToObject(entry, "size", double(info.size));
                // The array takes over the entry and the root object later takes over the array,
                // so deleting the root frees them all. The printed text is separate and has its
                // own free.
                cJSON_AddItemToArray(list, entry);
            }
        } else {
            refusal = Refusal::BadRequest;
        }
        storage_file_free(dir);
        storage_close();
    }
    teko_string_free(path);
    if(refusal != Refusal::None) {
        refuse(c, refusal, false);
        return true;
    }
    cJSON* root = cJSON_CreateObject();
    cJSON_AddItemToObject(root, "list", list);
    char* text = cJSON_PrintUnformatted(root);
    cJSON_Delete(root);
    mg_http_reply(c, 200, HTTP_JSON_HEADERS, "%s\n", text);
    cJSON_free(text);
    return true;
}

// Sends the file as a download named after the last part of its path. A missing file is answered
// with 400, like any other refused path.
bool read_callback(const TekoString* route, HttpMethod, struct mg_connection* c, struct mg_http_message* hm, void*) {
    if(!teko_string_empty(route)) return false;
    TekoString* path = teko_string_alloc();
    Refusal refusal = storage_path(c, hm, "path", path);
    if(refusal == Refusal::None) {
        const bool exists = storage_file_exists(storage_open(), teko_string_get_cstr(path));
        storage_close();
        // "/ext/a/b.txt" gives "b.txt". The name points into path, which must not change or be
        // freed before the header is built.
        const char* slash = strrchr(teko_string_get_cstr(path), '/');
        const char* name = slash ? slash + 1 : teko_string_get_cstr(path);
        // The name is put unescaped between quotes in a response header, so it has to pass this
        // test before the header is composed.
        if(!exists || !http_api_storage_filename_is_header_safe(name)) {
            refusal = Refusal::BadRequest;
        } else {
            TekoString* headers = teko_string_alloc_printf("Content-Disposition: attachment; filename=\"%s\"\r\n"
                                                           "%s",
                                                           name, HTTP_CORS_HEADERS);
            struct mg_http_serve_opts opts = {};
            opts.extra_headers = teko_string_get_cstr(headers);
            opts.mime_types = "*=application/octet-stream";
            // Makes Mongoose read the file through this file system instead of its default one.
            opts.fs = http_fs_get();
            mg_http_serve_file(c, hm, teko_string_get_cstr(path), &opts);
            teko_string_free(headers);
        }
    }
    teko_string_free(path);
    if(refusal != Refusal::None) refuse(c, refusal, false);
    return true;
}

// Runs once the headers are in, so the target and mode are settled before any of the body is
// stored. The upload then goes on by itself from http_upload_start.
bool write_headers_callback(const TekoString* route, HttpMethod, struct mg_connection* c, struct mg_http_message* hm,
                            void*) {
    if(!teko_string_empty(route)) return false;
    TekoString* path = teko_string_alloc();
    Refusal refusal = storage_path(c, hm, "path", path);
    char append[kAppendSize];
    const int got = http_api_query_var(hm, "append", append, sizeof(append));
    const bool appending = got == 1 && append[0] == '1';
    // An absent variable (-1) and "0" both mean no appending, and "1" appends. An empty value, "2"
    // or one that does not fit is refused. The buffer is read only when exactly one character was
    // decoded.
    if(refusal == Refusal::None && got != -1 && !(got == 1 && (append[0] == '0' || append[0] == '1'))) {
        refusal = Refusal::BadRequest;
    }
    if(refusal == Refusal::None) {
        http_upload_start(c, hm, teko_string_get_cstr(path), appending);
    } else {
        refuse(c, refusal, true);
        http_connection_finish(c, hm);
    }
    teko_string_free(path);
    return true;
}

// Writes nothing: the upload itself begins in write_headers_callback. What arrives here is either
// a preflight or a request to be refused.
bool write_request_callback(const TekoString* route, HttpMethod method, struct mg_connection* c,
                            struct mg_http_message*, void*) {
    if(!teko_string_empty(route)) return false;
    if(method == HttpMethodOptions) {
        http_reply_cors_preflight(c, HttpMethodPost);
    } else {
        refuse(c, Refusal::BadRequest, false);
    }
    return true;
}

bool mkdir_callback(const TekoString* route, HttpMethod, struct mg_connection* c, struct mg_http_message* hm, void*) {
    if(!teko_string_empty(route)) return false;
    TekoString* path = teko_string_alloc();
    Refusal refusal = storage_path(c, hm, "path", path);
    // The partition's root is not something to create, so it is refused before storage is asked.
    if(refusal == Refusal::None && teko_string_equal_str(path, "/ext")) refusal = Refusal::BadRequest;
    if(refusal == Refusal::None) {
        const bool made = storage_simply_mkpath(storage_open(), teko_string_get_cstr(path));
        storage_close();
        if(!made) refusal = Refusal::BadRequest;
    }
    teko_string_free(path);
    if(refusal == Refusal::None) {
        http_api_reply_ok(c);
    } else {
        refuse(c, refusal, false);
    }
    return true;
}

// Removes a folder with all it contains. That is why movable is asked as well: storage_path judges
// the named path itself, not what lies beneath it.
bool remove_callback(const TekoString* route, HttpMethod, struct mg_connection* c, struct mg_http_message* hm, void*) {
    if(!teko_string_empty(route)) return false;
    TekoString* path = teko_string_alloc();
    Refusal refusal = storage_path(c, hm, "path", path);
    if(refusal == Refusal::None) refusal = movable(path);
    if(refusal == Refusal::None) {
        const bool removed = storage_simply_remove_recursive(storage_open(), teko_string_get_cstr(path));
        storage_close();
        if(!removed) refusal = Refusal::BadRequest;
    }
    teko_string_free(path);
    if(refusal == Refusal::None) {
        http_api_reply_ok(c);
    } else {
        refuse(c, refusal, false);
    }
    return true;
}

// Both ends pass the same checks, so a file can be neither taken from nor put in a forbidden
// place. The first refusal is kept and skips the remaining steps.
bool rename_callback(const TekoString* route, HttpMethod, struct mg_connection* c, struct mg_http_message* hm, void*) {
    if(!teko_string_empty(route)) return false;
    TekoString* from = teko_string_alloc();
    TekoString* to = teko_string_alloc();
    Refusal refusal = storage_path(c, hm, "path", from);
    if(refusal == Refusal::None) refusal = storage_path(c, hm, "new_path", to);
    if(refusal == Refusal::None) refusal = movable(from);
    if(refusal == Refusal::None) refusal = movable(to);
    if(refusal == Refusal::None) {
        const FS_Error error =
            storage_common_rename(storage_open(), teko_string_get_cstr(from), teko_string_get_cstr(to));
        storage_close();
        if(error != FSE_OK) refusal = Refusal::BadRequest;
    }
    teko_string_free(from);
    teko_string_free(to);
    if(refusal == Refusal::None) {
        http_api_reply_ok(c);
    } else {
        refuse(c, refusal, false);
    }
    return true;
}

// Most callbacks ignore the method they are given, so the masks here are what limits them. Only
// "write" has a header-stage callback.
const HttpHandler kStorageHandlers[] = {
    {.uri = "write",
     .method = HttpMethodPost,
     .type = HttpHandlerCustom,
     .custom = {nullptr, nullptr, write_request_callback, write_headers_callback}},
    {.uri = "read",
     .method = HttpMethodGet,
     .type = HttpHandlerCustom,
     .custom = {nullptr, nullptr, read_callback, nullptr}},
    {.uri = "remove",
     .method = HttpMethodDelete,
     .type = HttpHandlerCustom,
     .custom = {nullptr, nullptr, remove_callback, nullptr}},
    {.uri = "mkdir",
     .method = HttpMethodPost,
     .type = HttpHandlerCustom,
     .custom = {nullptr, nullptr, mkdir_callback, nullptr}},
    {.uri = "rename",
     .method = HttpMethodPost,
     .type = HttpHandlerCustom,
     .custom = {nullptr, nullptr, rename_callback, nullptr}},
    {.uri = "list",
     .method = HttpMethodGet,
     .type = HttpHandlerCustom,
     .custom = {nullptr, nullptr, list_callback, nullptr}},
    {.uri = "status",
     .method = HttpMethodGet,
     .type = HttpHandlerCustom,
     .custom = {nullptr, nullptr, status_callback, nullptr}},
};

// ---- assets ----

// The application's folder and the file in it, from the query; false when a name is missing or not allowed.
bool asset_app_folder(struct mg_http_message* hm, TekoString* folder) {
    char app[kAppNameSize];
    // Application "demo" gives "/ext/user_assets/demo". The folder string is written only when the
    // name has passed, and on false the caller must not use it.
    if(http_api_query_var(hm, "application_name", app, sizeof(app)) <= 0 || !http_api_assets_app_name_is_valid(app)) {
        return false;
    }
    teko_string_printf(folder, "%s/%s", kUserAssets, app);
    return true;
}

// Takes POST alone; for DELETE it returns false without a reply, leaving that to
// assets_upload_request.
bool assets_upload_headers(const TekoString* route, HttpMethod method, struct mg_connection* c,
                           struct mg_http_message* hm, void*) {
    if(!teko_string_empty(route) || method != HttpMethodPost) return false;
    TekoString* path = teko_string_alloc();
    char file[kAssetFileSize];
    // The order matters: path first becomes the application's folder, and the file name is added
    // only after it has passed too, as in "/ext/user_assets/demo/logo.png".
    if(asset_app_folder(hm, path) && http_api_query_var(hm, "file", file, sizeof(file)) > 0 &&
       http_api_assets_file_name_is_valid(file)) {
        teko_string_cat_printf(path, "/%s", file);
        http_upload_start(c, hm, teko_string_get_cstr(path), false);
    } else {
        refuse(c, Refusal::BadRequest, true);
        http_connection_finish(c, hm);
    }
    teko_string_free(path);
    return true;
}

// DELETE removes the application's whole folder, and a file name in the query plays no part.
bool assets_upload_request(const TekoString* route, HttpMethod method, struct mg_connection* c,
                           struct mg_http_message* hm, void*) {
    if(!teko_string_empty(route)) return false;
    if(method != HttpMethodDelete) {
        // A POST is taken in the header stage; one that got here had no usable head.
        refuse(c, Refusal::BadRequest, false);
        return true;
    }
    TekoString* folder = teko_string_alloc();
    if(!asset_app_folder(hm, folder)) {
        refuse(c, Refusal::BadRequest, false);
    } else if(!storage_simply_remove_recursive(storage_open(), teko_string_get_cstr(folder))) {
        // The condition above has opened the record, so both branches after it must close it. The
        // first branch is taken before it is opened.
        storage_close();
        http_api_reply_error(c, 503, "File delete failed");
    } else {
        storage_close();
        http_api_reply_ok(c);
    }
    teko_string_free(folder);
    return true;
}

const HttpHandler kAssetsHandlers[] = {
    {.uri = "upload",
     .method = HttpMethodPost | HttpMethodDelete,
     .type = HttpHandlerCustom,
     .custom = {nullptr, nullptr, assets_upload_request, assets_upload_headers}},
};

// The compiler takes N from the array itself, so a row added to a table is registered without a
// count to update. The list belongs to the handler's context and is released by list_free.
template <size_t N> HttpHandlersList* sub_list(const HttpHandler (&table)[N]) {
    HttpHandlersList* list = http_handlers_list_alloc();
    http_handlers_add_table(list, table, N);
    return list;
}

void* storage_alloc() {
    return sub_list(kStorageHandlers);
}

// A failure to make the base folder is only logged; the routes are set up all the same.
void* assets_alloc() {
    if(!storage_simply_mkdir(storage_open(), kUserAssets)) TEKO_LOG_E(kAssetsTag, "Failed to create base directory");
    storage_close();
    return sub_list(kAssetsHandlers);
}

void list_free(void* context) {
    http_handlers_list_free(static_cast<HttpHandlersList*>(context));
}

// Receives the path after the top-level name, so "storage/read" is looked up as "read". The list's
// answer is handed back unchanged.
bool sub_request(const TekoString* path, HttpMethod method, struct mg_connection* c, struct mg_http_message* hm,
                 void* context) {
    return http_handle_request(path, method, static_cast<HttpHandlersList*>(context), c, hm);
}

// The header-stage twin of sub_request. The uploads depend on it, because write_headers_callback
// and assets_upload_headers are reached through here.
bool sub_headers(const TekoString* path, HttpMethod method, struct mg_connection* c, struct mg_http_message* hm,
                 void* context) {
    return http_handle_headers(path, method, static_cast<HttpHandlersList*>(context), c, hm);
}

} // namespace

extern "C" {

// Open to any method at this level, so that the rows of the sub-route table decide which ones
// apply.
const HttpHandler http_api_assets_handler = {
    .uri = "assets",
    .method = HttpMethodAny,
    .type = HttpHandlerCustom,
    .custom = {assets_alloc, list_free, sub_request, sub_headers},
};

const HttpHandler http_api_storage_handler = {
    .uri = "storage",
    .method = HttpMethodAny,
    .type = HttpHandlerCustom,
    .custom = {storage_alloc, list_free, sub_request, sub_headers},
};

} // extern "C"

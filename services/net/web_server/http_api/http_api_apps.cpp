#include "http_api.h"

#include <js_app/js_app_common.h>
#include <js_app/js_app_registry.h>
#include <js_app/js_app_settings_storage.h>
#include <js_app_installer.h>
#include <js_app_launcher.h>

#include <core/check.h>
#include <core/log.h>
#include <core/record.h>
#include <core/thread.h>
#include <storage.h>
#include <storage_utils/temp_file.h>
#include <toolbox/coarse_timer.h>

#include <cjson/cJSON.h>

#include <cstdlib>
#include <cstring>

#define TAG "HttpApiApps"

namespace {

constexpr size_t kMaxPackageSize = 104857600;
constexpr uint32_t kUploadTimeoutMs = 5000;
// Query values: the longest accepted and its terminator; one more byte tells "too long" from "fits".
constexpr size_t kAppIdQuerySize = JS_APP_ID_MAX_LENGTH + 2;
constexpr size_t kInstallKeyQuerySize = 11;

const char* const installer_errors[] = {"OK", "Cannot unpack", "Wrong app manifest", "API version mismatch",
                                        "Installation failed"};
const char* const installer_error_codes[] = {"ok", "unpack_error", "manifest_error", "api_mismatch",
                                             "installation_failed"};

struct ApiAppsCtx {
    HttpHandlersList* handlers;
};

struct HttpInstallHandlerCtx {
    Storage* storage;
    TempFile* update_file;
    TekoThreadPriority original_thread_priority;
    size_t total_file_size;
    size_t received_file_size;
    CoarseTimer timeout_timer;
    bool lowered; // counted in g_lowering_uploads
    bool created; // the file is this upload's, not that of another one under way
};

// Uploads that keep the server thread low. Two may overlap (the second is refused at its file, but only after it
// lowered the thread): the thread goes back up when the last ends, to the priority it had before the first.
unsigned g_lowering_uploads = 0;
TekoThreadPriority g_priority_before_uploads = TekoThreadPriorityNormal;

void lower_thread(HttpInstallHandlerCtx* ctx) {
    if(g_lowering_uploads++ == 0) g_priority_before_uploads = ctx->original_thread_priority;
    ctx->lowered = true;
    teko_thread_set_current_priority(TekoThreadPriorityLow);
}

void reply_error(struct mg_connection* c, int status, const char* message) {
    mg_http_reply(c, status, HTTP_JSON_HEADERS, "{\"error\":\"%M\"}\n", mg_print_esc, 0, message);
}

// Every reply of the upload ends its connection.
void reply_closing(struct mg_connection* c, int status, const char* message) {
    mg_http_reply(c, status, HTTP_JSON_HEADERS_CLOSE, "{\"error\":\"%M\"}\n", mg_print_esc, 0, message);
    c->is_draining = 1;
}

// The decoded value of `name` when it is 1 to size - 2 characters long; a decoded zero byte would hide the rest of
// the value from every later check.
bool query_value(struct mg_http_message* hm, const char* name, char* value, size_t size) {
    const int got = mg_http_get_var(&hm->query, name, value, size);
    return got > 0 && size_t(got) <= size - 2 && std::strlen(value) == size_t(got);
}

// An app id from the query, by the id rule.
bool query_app_id(struct mg_http_message* hm, char* value, size_t max_length) {
    char buffer[kAppIdQuerySize + 1];
    if(!query_value(hm, "app_id", buffer, max_length + 2)) return false;
    std::strcpy(value, buffer);
    return true;
}

// The routes that touch installed apps wait until the installer has finished or undone an install that a power
// loss interrupted.
void wait_for_installer() {
    teko_record_open(RECORD_JS_APP_INSTALLER);
    teko_record_close(RECORD_JS_APP_INSTALLER);
}

cJSON* serialize_app_info(const JsAppInfo* info) {
    cJSON* object = cJSON_CreateObject();
    TekoString* text = teko_string_alloc();
    cJSON_AddStringToObject(object, "id", info->manifest.id);
    cJSON_AddStringToObject(object, "name", info->manifest.name);
    semver_to_string(&info->manifest.version, text);
    cJSON_AddStringToObject(object, "version", teko_string_get_cstr(text));
    semver_to_string(&info->manifest.api_version, text);
    cJSON_AddStringToObject(object, "api_version", teko_string_get_cstr(text));
    cJSON_AddStringToObject(object, "author", info->manifest.author);
    cJSON_AddStringToObject(object, "description", info->manifest.description);
    cJSON_AddBoolToObject(object, "is_debug", info->manifest.is_debug);
    cJSON_AddStringToObject(object, "icon_path", info->path.icon.front);
    teko_string_free(text);
    return object;
}

void reply_json(struct mg_connection* c, const char* headers, cJSON* root) {
    char* text = cJSON_PrintUnformatted(root);
    teko_check(text);
    mg_http_reply(c, 200, headers, "%s", text);
    cJSON_free(text);
    cJSON_Delete(root);
}

// ---- uninstall ----

// True when no app of that id runs any more.
bool api_apps_stop_running_app(const char* app_id) {
    TekoString* running = teko_string_alloc();
    const JsAppLauncherStatus status = js_app_launcher_get_running_app_id(running);
    bool done = status == JsAppLauncherStatusNotRunning;
    if(status == JsAppLauncherStatusOk) {
        done = true;
        if(js_app_id_equal(teko_string_get_cstr(running), app_id)) {
            const JsAppLauncherStatus stopped = js_app_launcher_stop(JsAppLauncherStopModeForget);
            done = stopped == JsAppLauncherStatusOk || stopped == JsAppLauncherStatusNotRunning;
        }
    }
    teko_string_free(running);
    return done;
}

bool api_apps_delete_callback(const TekoString* path, HttpMethod method, struct mg_connection* c,
                              struct mg_http_message* hm, void*) {
    if(!teko_string_empty(path)) return false;
    if(method == HttpMethodOptions) {
        http_reply_cors_preflight(c, HttpMethodDelete);
        return true;
    }
    if(method != HttpMethodDelete) {
        http_reply_405_method_not_allowed(c, HttpMethodDelete, false);
        return true;
    }
    char app_id[kAppIdQuerySize];
    if(!query_app_id(hm, app_id, JS_APP_ID_MAX_LENGTH + 1)) {
        reply_error(c, 400, "Bad Request");
        return true;
    }
    wait_for_installer();
    if(!api_apps_stop_running_app(app_id)) {
        reply_error(c, 503, "Failed to quit from application before uninstalling, try again");
        return true;
    }
    switch(js_app_registry_uninstall_app(app_id)) {
    case JsAppRegistryAppUninstallResultOk:
        mg_http_reply(c, 200, HTTP_JSON_HEADERS, HTTP_RESULT_OK);
        break;
    case JsAppRegistryAppUninstallResultNotFound:
        reply_error(c, 404, "Not Found");
        break;
    case JsAppRegistryAppUninstallResultStorageError:
        reply_error(c, 508, "Filesystem error");
        break;
    }
    return true;
}

// ---- package upload and staging ----

HttpInstallHandlerCtx* alloc_install_context() {
    auto* ctx = static_cast<HttpInstallHandlerCtx*>(calloc(1, sizeof(HttpInstallHandlerCtx)));
    ctx->storage = static_cast<Storage*>(teko_record_open(RECORD_STORAGE));
    ctx->update_file = temp_file_alloc(ctx->storage);
    ctx->original_thread_priority = teko_thread_get_current_priority();
    return ctx;
}

void free_install_context(HttpInstallHandlerCtx* ctx) {
    if(ctx->lowered && --g_lowering_uploads == 0) teko_thread_set_current_priority(g_priority_before_uploads);
    if(ctx->update_file) {
        // The body did not arrive whole.
        if(ctx->created) temp_file_remove(ctx->update_file);
        temp_file_free(ctx->update_file);
    }
    teko_record_close(RECORD_STORAGE);
    free(ctx);
}

bool handle_completed_upload(struct mg_connection* c) {
    TEKO_LOG_I(TAG, "upload completed");
    auto* installer = static_cast<JsAppInstaller*>(teko_record_open(RECORD_JS_APP_INSTALLER));
    JsAppInstallerStageResult result = js_app_installer_stage(installer);
    if(result.error != JsAppInstallerErrorNone) {
        const size_t index = size_t(result.error) < sizeof(installer_errors) / sizeof(installer_errors[0])
                                 ? size_t(result.error)
                                 : size_t(JsAppInstallerErrorInstall);
        mg_http_reply(c, 400, HTTP_JSON_HEADERS_CLOSE, "{\"error\":\"%s\",\"error_code\":\"%s\"}",
                      installer_errors[index], installer_error_codes[index]);
    } else {
        cJSON* root = cJSON_CreateObject();
        cJSON_AddStringToObject(root, "result", "OK");
        cJSON_AddNumberToObject(root, "install_key", double(result.install_key));
        JsAppInfo info;
        if(result.staged_app && js_app_get_info(result.staged_app, &info)) {
            cJSON_AddItemToObject(root, "staged", serialize_app_info(&info));
        }
        if(result.installed_app && js_app_get_info(result.installed_app, &info)) {
            cJSON_AddItemToObject(root, "installed", serialize_app_info(&info));
        }
        reply_json(c, HTTP_JSON_HEADERS_CLOSE, root);
    }
    if(result.staged_app) js_app_free(result.staged_app);
    if(result.installed_app) js_app_free(result.installed_app);
    c->is_draining = 1;
    teko_record_close(RECORD_JS_APP_INSTALLER);
    return true;
}

void api_apps_on_data_cb(struct mg_connection* c, struct mg_iobuf* recv) {
    auto* ctx = static_cast<HttpInstallHandlerCtx*>(http_connection_context(c)->context);
    // A reply is out; what the client still sends is dropped.
    if(c->is_draining) {
        mg_iobuf_del(recv, 0, recv->len);
        return;
    }
    if(!ctx || !ctx->update_file) {
        TEKO_LOG_E(TAG, "on_data: Context or file saver invalid/closed. Draining.");
        reply_closing(c, 409, "Update context invalid");
        mg_iobuf_del(recv, 0, recv->len);
        return;
    }
    ctx->timeout_timer = coarse_timer_create(kUploadTimeoutMs);
    TEKO_LOG_T(TAG, "on_data: Received %zu bytes. Total received: %zu / %zu", recv->len, ctx->received_file_size,
               ctx->total_file_size);
    if(recv->len > 0) {
        if(recv->len > ctx->total_file_size - ctx->received_file_size) {
            TEKO_LOG_E(TAG, "on_data: Received more data than expected. Expected %zu, got %zu more.",
                       ctx->total_file_size, ctx->received_file_size + recv->len - ctx->total_file_size);
            reply_closing(c, 413, "Payload Too Large");
            mg_iobuf_del(recv, 0, recv->len);
            return;
        }
        if(!temp_file_write(ctx->update_file, recv->buf, recv->len)) {
            TEKO_LOG_E(TAG, "on_data: Failed to write data to temp TAR file. Wrote %zu bytes.",
                       ctx->received_file_size);
            reply_closing(c, 508, "Failed to save update package (write error).");
            mg_iobuf_del(recv, 0, recv->len);
            return;
        }
        ctx->received_file_size += recv->len;
    }
    mg_iobuf_del(recv, 0, recv->len);
    if(ctx->received_file_size < ctx->total_file_size) return;
    TEKO_LOG_I(TAG, "on_data: All data received (%zu bytes)", ctx->received_file_size);
    temp_file_free(ctx->update_file);
    ctx->update_file = nullptr;
    if(!handle_completed_upload(c)) TEKO_LOG_E(TAG, "on_data: package handling failed.");
    storage_simply_remove(ctx->storage, JS_APP_INSTALLER_PACKAGE_PATH);
}

void api_apps_on_poll_cb(struct mg_connection* c) {
    auto* ctx = static_cast<HttpInstallHandlerCtx*>(http_connection_context(c)->context);
    if(!ctx || c->is_draining || !coarse_timer_is_expired(ctx->timeout_timer)) return;
    TEKO_LOG_E(TAG, "Connection data timeout (%lu)", c->id);
    reply_closing(c, 408, "Upload timeout");
}

void api_apps_on_close_cb(struct mg_connection* c) {
    TEKO_LOG_D(TAG, "on_close");
    ConnectionContext* context = http_connection_context(c);
    if(context->context) free_install_context(static_cast<HttpInstallHandlerCtx*>(context->context));
    context->context = nullptr;
    context->raw.on_data = nullptr;
    context->raw.on_poll = nullptr;
    context->on_close = nullptr;
}

bool api_apps_stage_hdr_callback(const TekoString* path, HttpMethod method, struct mg_connection* c,
                                 struct mg_http_message* hm, void*) {
    if(!teko_string_empty(path) || method == HttpMethodOptions) return false;
    if(method != HttpMethodPost) {
        http_reply_405_method_not_allowed(c, HttpMethodPost, true);
        c->is_draining = 1;
        return true;
    }
    const long long length = mg_http_content_length(hm);
    if(length <= 0) {
        TEKO_LOG_W(TAG, "on_headers: Content-Length is 0 or missing/invalid. No file to upload?");
        reply_closing(c, 400, "Bad Request");
        return true;
    }
    HttpInstallHandlerCtx* ctx = alloc_install_context();
    ConnectionContext* context = http_connection_context(c);
    context->raw.on_data = api_apps_on_data_cb;
    context->raw.on_poll = api_apps_on_poll_cb;
    context->on_close = api_apps_on_close_cb;
    context->context = ctx;
    ctx->timeout_timer = coarse_timer_create(kUploadTimeoutMs);
    if((unsigned long long)length > kMaxPackageSize) {
        TEKO_LOG_E(TAG, "on_headers: File size %zu exceeds max %u.", size_t(length), unsigned(kMaxPackageSize));
        reply_closing(c, 413, "Payload Too Large");
        return true;
    }
    ctx->total_file_size = size_t(length);
    TEKO_LOG_I(TAG, "on_headers: Expecting file of size: %zu bytes", ctx->total_file_size);
    // The upload gives way to the rest of the system.
    lower_thread(ctx);
    if(!temp_file_create(ctx->update_file, JS_APP_INSTALLER_PACKAGE_PATH)) {
        TEKO_LOG_E(TAG, "on_headers: Failed to initialize file saver for: %s", JS_APP_INSTALLER_PACKAGE_PATH);
        reply_closing(c, 508, "Failed to save update package (file init error).");
        return true;
    }
    ctx->created = true;
    TEKO_LOG_I(TAG, "on_headers: Initialized file saver for: %s", JS_APP_INSTALLER_PACKAGE_PATH);
    mg_iobuf_del(&c->recv, 0, hm->head.len);
    c->pfn = nullptr;
    api_apps_on_data_cb(c, &c->recv);
    return true;
}

bool api_apps_stage_request_callback(const TekoString* path, HttpMethod method, struct mg_connection* c,
                                     struct mg_http_message*, void*) {
    if(!teko_string_empty(path)) return false;
    if(method == HttpMethodOptions) {
        http_reply_cors_preflight(c, HttpMethodPost);
    } else {
        reply_error(c, 400, "Bad Request");
    }
    return true;
}

// ---- install ----

bool api_apps_install_request_callback(const TekoString* path, HttpMethod, struct mg_connection* c,
                                       struct mg_http_message* hm, void*) {
    if(!teko_string_empty(path)) return false;
    char text[kInstallKeyQuerySize + 1];
    if(!query_value(hm, "install_key", text, sizeof(text))) {
        reply_error(c, 400, "Bad Request");
        return true;
    }
    // Digits only and within 32 bits: a sign or a larger number would otherwise wrap onto another key.
    char* end = text;
    unsigned long long key = 0;
    while(*end >= '0' && *end <= '9' && key <= UINT32_MAX) key = key * 10 + unsigned(*end++ - '0');
    if(*end != '\0' || key > UINT32_MAX) {
        TEKO_LOG_E(TAG, "Invalid install_key: '%s'", text);
        reply_error(c, 400, "Bad Request");
        return true;
    }
    auto* installer = static_cast<JsAppInstaller*>(teko_record_open(RECORD_JS_APP_INSTALLER));
    const JsAppInstallerError error = js_app_installer_install(installer, uint32_t(key));
    teko_record_close(RECORD_JS_APP_INSTALLER);
    if(error == JsAppInstallerErrorNone) {
        mg_http_reply(c, 200, HTTP_JSON_HEADERS, HTTP_RESULT_OK);
    } else {
        reply_error(c, 400, "Bad Request");
    }
    return true;
}

// ---- launch and quit ----

bool api_apps_launch_request_callback(const TekoString* path, HttpMethod, struct mg_connection* c,
                                      struct mg_http_message* hm, void*) {
    if(!teko_string_empty(path)) return false;
    char app_id[kAppIdQuerySize + 1];
    if(!query_app_id(hm, app_id, JS_APP_ID_MAX_LENGTH + 1) || !js_app_is_valid_id(app_id)) {
        reply_error(c, 400, "Bad Request");
        return true;
    }
    wait_for_installer();
    JsApp* app = js_app_registry_get_app(app_id);
    if(!app) {
        reply_error(c, 404, "Not Found");
        return true;
    }
    JsAppInfo info;
    const bool described = js_app_get_info(app, &info);
    const bool compatible = described && web_server_is_api_version_compatible(&info.manifest.api_version);
    js_app_free(app);
    if(!described) {
        reply_error(c, 503, "Failed to get application info");
        return true;
    }
    if(!compatible) {
        reply_error(c, 409, "API version mismatch, please update firmware");
        return true;
    }
    switch(js_app_launcher_start(app_id, JsAppLauncherStartModeResume)) {
    case JsAppLauncherStatusOk:
        mg_http_reply(c, 200, HTTP_JSON_HEADERS, HTTP_RESULT_OK);
        break;
    case JsAppLauncherStatusLowPriority:
        reply_error(c, 409, "not started due to low priority");
        break;
    default:
        reply_error(c, 503, "failed to launch application");
        break;
    }
    return true;
}

bool api_apps_quit_request_callback(const TekoString* path, HttpMethod, struct mg_connection* c,
                                    struct mg_http_message*, void*) {
    if(!teko_string_empty(path)) return false;
    switch(js_app_launcher_stop(JsAppLauncherStopModeForget)) {
    case JsAppLauncherStatusOk:
        mg_http_reply(c, 200, HTTP_JSON_HEADERS, HTTP_RESULT_OK);
        break;
    case JsAppLauncherStatusNotRunning:
        reply_error(c, 409, "application is not running");
        break;
    default:
        reply_error(c, 503, "failed to quit from application");
        break;
    }
    return true;
}

// ---- list ----

void app_list_callback(const JsAppInfo* info, void* context) {
    cJSON_AddItemToArray(static_cast<cJSON*>(context), serialize_app_info(info));
}

bool api_apps_list_request_callback(const TekoString* path, HttpMethod, struct mg_connection* c,
                                    struct mg_http_message*, void*) {
    if(!teko_string_empty(path)) return false;
    wait_for_installer();
    cJSON* root = cJSON_CreateObject();
    cJSON* apps = cJSON_AddArrayToObject(root, "apps");
    js_app_registry_list_apps(app_list_callback, apps);
    reply_json(c, HTTP_JSON_HEADERS_CLOSE, root);
    return true;
}

// ---- settings ----

void api_apps_settings_get(JsAppSettingsStorage* storage, const char* app_id, struct mg_connection* c) {
    TEKO_LOG_D(TAG, "Loading \"%s\" application settings", app_id);
    if(!js_app_settings_storage_load(storage)) {
        reply_error(c, 508, "Failed to load settings");
        return;
    }
    TekoString* document = teko_string_alloc();
    if(js_app_settings_storage_export(storage, document)) {
        mg_http_reply(c, 200, HTTP_JSON_HEADERS, "%s\n", teko_string_get_cstr(document));
    } else {
        reply_error(c, 503, "Failed to build settings document");
    }
    teko_string_free(document);
}

void api_apps_settings_put(JsAppSettingsStorage* storage, const char* app_id, struct mg_connection* c,
                           struct mg_http_message* hm) {
    TEKO_LOG_D(TAG, "Saving \"%s\" application settings", app_id);
    if(!js_app_settings_storage_import(storage, hm->body.buf ? hm->body.buf : "", hm->body.len)) {
        reply_error(c, 400, "Bad Request");
    } else if(!js_app_settings_storage_save(storage)) {
        reply_error(c, 508, "Failed to save settings");
    } else {
        mg_http_reply(c, 200, HTTP_JSON_HEADERS, HTTP_RESULT_OK);
    }
}

void api_apps_settings_delete(JsAppSettingsStorage* storage, const char* app_id, struct mg_connection* c) {
    TEKO_LOG_D(TAG, "Resetting \"%s\" application settings", app_id);
    if(js_app_settings_storage_reset(storage)) {
        mg_http_reply(c, 200, HTTP_JSON_HEADERS, HTTP_RESULT_OK);
    } else {
        reply_error(c, 508, "Failed to reset settings");
    }
}

// A request of a JavaScript app reaches the settings of the app that runs, and no other.
bool js_request_allowed(struct mg_connection* c, const char* app_id) {
    if(!http_api_is_request_from_js(c)) return true;
    TekoString* running = teko_string_alloc();
    const bool allowed = js_app_launcher_get_running_app_id(running) == JsAppLauncherStatusOk &&
                         js_app_id_equal(teko_string_get_cstr(running), app_id);
    teko_string_free(running);
    return allowed;
}

bool api_apps_settings_callback(const TekoString* path, HttpMethod method, struct mg_connection* c,
                                struct mg_http_message* hm, void*) {
    if(!teko_string_empty(path)) return false;
    char app_id[kAppIdQuerySize];
    if(!query_app_id(hm, app_id, JS_APP_ID_MAX_LENGTH) || !js_app_is_valid_id(app_id)) {
        reply_error(c, 400, "Bad Request");
        return true;
    }
    wait_for_installer();
    JsApp* app = js_app_registry_get_app(app_id);
    if(!app) {
        reply_error(c, 404, "Not Found");
        return true;
    }
    js_app_free(app);
    if(!js_request_allowed(c, app_id)) {
        reply_error(c, 403, "Forbidden");
        return true;
    }
    JsAppSettingsStorageStatus status;
    JsAppSettingsStorage* storage = js_app_settings_storage_alloc(app_id, &status);
    switch(status) {
    case JsAppSettingsStorageStatusOk:
        break;
    case JsAppSettingsStorageStatusSchemaMissing:
        reply_error(c, 404, "Application has no settings schema");
        return true;
    case JsAppSettingsStorageStatusSchemaInvalid:
        reply_error(c, 503, "Application settings schema is invalid");
        return true;
    case JsAppSettingsStorageStatusStorageFailure:
        reply_error(c, 508, "Failed to read settings schema");
        return true;
    }
    if(method == HttpMethodGet) {
        api_apps_settings_get(storage, app_id, c);
    } else if(method == HttpMethodPut) {
        api_apps_settings_put(storage, app_id, c, hm);
    } else {
        api_apps_settings_delete(storage, app_id, c);
    }
    js_app_settings_storage_free(storage);
    return true;
}

const HttpHandler api_apps_handlers[] = {
    {.uri = "",
     .method = HttpMethodAny,
     .type = HttpHandlerCustom,
     .custom = {nullptr, nullptr, api_apps_delete_callback, nullptr}},
    {.uri = "stage",
     .method = HttpMethodPost,
     .type = HttpHandlerCustom,
     .custom = {nullptr, nullptr, api_apps_stage_request_callback, api_apps_stage_hdr_callback}},
    {.uri = "install",
     .method = HttpMethodPost,
     .type = HttpHandlerCustom,
     .custom = {nullptr, nullptr, api_apps_install_request_callback, nullptr}},
    {.uri = "launch",
     .method = HttpMethodPost,
     .type = HttpHandlerCustom,
     .custom = {nullptr, nullptr, api_apps_launch_request_callback, nullptr}},
    {.uri = "quit",
     .method = HttpMethodPost,
     .type = HttpHandlerCustom,
     .custom = {nullptr, nullptr, api_apps_quit_request_callback, nullptr}},
    {.uri = "list",
     .method = HttpMethodGet,
     .type = HttpHandlerCustom,
     .custom = {nullptr, nullptr, api_apps_list_request_callback, nullptr}},
    {.uri = "settings",
     .method = HttpMethodGet | HttpMethodPut | HttpMethodDelete,
     .type = HttpHandlerCustom,
     .custom = {nullptr, nullptr, api_apps_settings_callback, nullptr}},
};

} // namespace

extern "C" {

void* http_api_apps_alloc(void) {
    auto* ctx = static_cast<ApiAppsCtx*>(calloc(1, sizeof(ApiAppsCtx)));
    ctx->handlers = http_handlers_list_alloc();
    http_handlers_add_table(ctx->handlers, api_apps_handlers, sizeof(api_apps_handlers) / sizeof(api_apps_handlers[0]));
    return ctx;
}

void http_api_apps_free(void* context) {
    teko_check(context);
    auto* ctx = static_cast<ApiAppsCtx*>(context);
    http_handlers_list_free(ctx->handlers);
    free(ctx);
}

bool http_api_apps_hdr_callback_root(const TekoString* path, HttpMethod method, struct mg_connection* c,
                                     struct mg_http_message* hm, void* context) {
    return http_handle_headers(path, method, static_cast<ApiAppsCtx*>(context)->handlers, c, hm);
}

bool http_api_apps_callback(const TekoString* path, HttpMethod method, struct mg_connection* c,
                            struct mg_http_message* hm, void* context) {
    return http_handle_request(path, method, static_cast<ApiAppsCtx*>(context)->handlers, c, hm);
}

} // extern "C"

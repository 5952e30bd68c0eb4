#include "http_api_connectivity.h"

#include <cjson/cJSON.h>

extern "C" {

void api_reply_json(struct mg_connection* c, int status, cJSON* object, bool formatted) {
    char* text = formatted ? cJSON_Print(object) : cJSON_PrintUnformatted(object);
    // As printed: the text is the body, never a format.
    mg_http_reply(c, status, HTTP_JSON_HEADERS, "%s\n", text);
    cJSON_free(text);
    cJSON_Delete(object);
}

void api_reply_error(struct mg_connection* c, int status, const char* message) {
    cJSON* object = cJSON_CreateObject();
    cJSON_AddStringToObject(object, "error", message);
    api_reply_json(c, status, object, false);
}

} // extern "C"

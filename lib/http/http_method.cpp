/*
 * Checks and normalizes request method names held as C strings, the latter in place in the
 * caller's buffer.
 */
#include <http/http_method.h>

#include <core/check.h>

#include <string.h>
#include <strings.h>

#include <initializer_list>

bool http_method_is_valid(const char* method) {
    teko_check(method);
    if(!*method) return false;
    for(const char* c = method; *c; c++) {
        bool alnum = (*c >= 'a' && *c <= 'z') || (*c >= 'A' && *c <= 'Z') || (*c >= '0' && *c <= '9');
        if(!alnum) return false;
    }
    return true;
}

void http_method_normalize(char* method) {
    teko_check(method);
    for(const char* known : {"GET", "POST", "PUT", "DELETE", "HEAD", "OPTIONS"}) {
        if(strcasecmp(method, known) == 0) {
            // A match has the same length as the known name, so the terminator already there stays
            // valid: "get" becomes "GET".
            memcpy(method, known, strlen(known));
            return;
        }
    }
}

#pragma once

// The system's side of the networking layer: its clock, random numbers and log output, and the DNS server
// each event manager asks. The record "mongoose_dns" holds a DNS server address (first octet in the lowest byte,
// 0 for none); the network service makes it and keeps it at the Wi-Fi configuration's. The file-system table
// reaches the storage service.

#include <mg_http.h>

#include <stdint.h>

#ifdef __cplusplus
extern "C" {
#endif

#define RECORD_MONGOOSE_DNS "mongoose_dns"

/** The resolver when Wi-Fi names none; a build setting. */
#ifndef MONGOOSE_DNS_FALLBACK_URL
#define MONGOOSE_DNS_FALLBACK_URL "udp://9.9.9.9:53"
#endif

typedef struct MongooseDns MongooseDns;

/** The address cell that the record "mongoose_dns" holds, with no server; lives for the run. */
MongooseDns* mongoose_dns_alloc(void);
/** Sets the server address (first octet in the lowest byte, 0 for none); from any thread. */
void mongoose_dns_set_address(MongooseDns* dns, uint32_t address);
/** On the manager's thread: the manager asks the current DNS server from its next lookup on. */
void mongoose_dns_init(struct mg_mgr* mgr);
/** Frees what mongoose_dns_init allocated; the manager goes back to the fallback. */
void mongoose_dns_deinit(struct mg_mgr* mgr);
/** The fallback resolver's URL (a constant, never freed). */
const char* mongoose_dns_fallback_url(void);
/** The DNS server address the record holds now. */
uint32_t mongoose_dns_address(MongooseDns* dns);

/** The file-system table over the storage service (file handles are storage files), for mg_http_serve_dir and
 * mg_http_serve_file; paths are the storage's, with the calling thread's "/data" and "/assets". */
struct mg_fs* http_fs_get(void);

/** Log level 2 (errors and information). */
void mg_init_early(void);

#ifdef __cplusplus
}
#endif

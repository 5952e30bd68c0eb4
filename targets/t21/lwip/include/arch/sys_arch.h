#pragma once

/* Types of the stack's OS layer: each is a slot holding one core-runtime object (null when unset). */

#include <stddef.h>

#ifdef __cplusplus
extern "C" {
#endif

struct TekoMutex;
struct TekoSemaphore;
struct TekoMessageQueue;

typedef struct {
    struct TekoMutex* mutex;
} sys_mutex_t;

typedef struct {
    struct TekoSemaphore* semaphore;
} sys_sem_t;

typedef struct {
    struct TekoMessageQueue* queue;
} sys_mbox_t;

/** What sys_thread_new made: the thread and what it runs; freed by the thread when the function returns. */
typedef struct SysThreadRecord* sys_thread_t;

typedef int sys_prot_t;

/* The stack also asks about slots that do not exist (a thread's semaphore before it has one). */
#define sys_mutex_valid(m) ((m) != NULL && (m)->mutex != NULL)
#define sys_mutex_set_invalid(m) ((m)->mutex = NULL)
#define sys_sem_valid(s) ((s) != NULL && (s)->semaphore != NULL)
#define sys_sem_set_invalid(s) ((s)->semaphore = NULL)
#define sys_mbox_valid(b) ((b) != NULL && (b)->queue != NULL)
#define sys_mbox_set_invalid(b) ((b)->queue = NULL)

/** The calling thread's semaphore of the sequential interface, from its thread-local slot 0; null when none. */
sys_sem_t* sys_arch_netconn_sem_get(void);
/** Gives the calling thread its semaphore when it has none. */
void sys_arch_netconn_sem_alloc(void);
/** Releases the calling thread's semaphore, if any. */
void sys_arch_netconn_sem_free(void);

#ifdef __cplusplus
}
#endif

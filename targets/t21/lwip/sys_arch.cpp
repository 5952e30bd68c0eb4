// The TCP/IP stack's OS layer over the core runtime's threads and synchronisation objects.

#include <lwip/err.h>
#include <lwip/mem.h>
#include <lwip/stats.h>
#include <lwip/sys.h>
#include <lwip/tcpip.h>

#include <core/check.h>
#include <core/kernel.h>
#include <core/message_queue.h>
#include <core/mutex.h>
#include <core/semaphore.h>
#include <core/thread.h>

struct SysThreadRecord {
    TekoThread* thread;
    lwip_thread_fn function;
    void* argument;
};

namespace {

TekoMutex* protection_mutex = nullptr;
TekoThreadId tcpip_thread = nullptr;

constexpr uint32_t netconn_sem_slot = 0;

int32_t sys_thread_body(void* context) {
    auto* record = static_cast<SysThreadRecord*>(context);
    lwip_thread_fn function = record->function;
    void* argument = record->argument;
    function(argument);
    delete record;
    return 0;
}

// Nobody joins the stack's threads, so each frees itself once the reaper has stopped it.
void sys_thread_state_changed(TekoThread* thread, TekoThreadState state, void* context) {
    (void)context;
    if(state == TekoThreadStateStopped) teko_thread_free(thread);
}

} // namespace

extern "C" {

void sys_init(void) {
    teko_check(protection_mutex == nullptr);
    protection_mutex = teko_mutex_alloc(TekoMutexTypeRecursive);
}

u32_t sys_now(void) {
    return teko_get_tick();
}

sys_prot_t sys_arch_protect(void) {
    teko_check(teko_mutex_acquire(protection_mutex, TekoWaitForever) == TekoStatusOk);
    return 1;
}

void sys_arch_unprotect(sys_prot_t level) {
    (void)level;
    teko_check(teko_mutex_release(protection_mutex) == TekoStatusOk);
}

// ---- Mutexes ----

err_t sys_mutex_new(sys_mutex_t* mutex) {
    teko_check(mutex->mutex == nullptr);
    mutex->mutex = teko_mutex_alloc(TekoMutexTypeNormal);
    SYS_STATS_INC_USED(mutex);
    return ERR_OK;
}

void sys_mutex_lock(sys_mutex_t* mutex) {
    teko_check(teko_mutex_acquire(mutex->mutex, TekoWaitForever) == TekoStatusOk);
}

void sys_mutex_unlock(sys_mutex_t* mutex) {
    teko_check(teko_mutex_release(mutex->mutex) == TekoStatusOk);
}

void sys_mutex_free(sys_mutex_t* mutex) {
    SYS_STATS_DEC(mutex.used);
    teko_mutex_free(mutex->mutex);
    mutex->mutex = nullptr;
}

// ---- Semaphores ----

err_t sys_sem_new(sys_sem_t* sem, u8_t count) {
    teko_check(count <= 1);
    sem->semaphore = teko_semaphore_alloc(1, count);
    SYS_STATS_INC_USED(sem);
    return ERR_OK;
}

void sys_sem_signal(sys_sem_t* sem) {
    // A semaphore already at its maximum stays signalled, which is all a waiter needs.
    (void)teko_semaphore_release(sem->semaphore);
}

u32_t sys_arch_sem_wait(sys_sem_t* sem, u32_t timeout) {
    if(timeout == 0) {
        teko_check(teko_semaphore_acquire(sem->semaphore, TekoWaitForever) == TekoStatusOk);
        return 1;
    }
    TekoStatus status = teko_semaphore_acquire(sem->semaphore, timeout);
    if(status == TekoStatusErrorTimeout) return SYS_ARCH_TIMEOUT;
    // Anything but expiry means the semaphore was not taken: reporting success would let the caller run on.
    teko_check(status == TekoStatusOk);
    return 1;
}

void sys_sem_free(sys_sem_t* sem) {
    SYS_STATS_DEC(sem.used);
    teko_semaphore_free(sem->semaphore);
    sem->semaphore = nullptr;
}

// ---- Mailboxes ----

err_t sys_mbox_new(sys_mbox_t* mbox, int size) {
    teko_check(size >= 1);
    mbox->queue = teko_message_queue_alloc(static_cast<uint32_t>(size), sizeof(void*));
    SYS_STATS_INC_USED(mbox);
    return ERR_OK;
}

void sys_mbox_post(sys_mbox_t* mbox, void* msg) {
    teko_check(teko_message_queue_put(mbox->queue, &msg, TekoWaitForever) == TekoStatusOk);
}

err_t sys_mbox_trypost(sys_mbox_t* mbox, void* msg) {
    if(teko_message_queue_put(mbox->queue, &msg, 0) == TekoStatusOk) return ERR_OK;
    SYS_STATS_INC(mbox.err);
    return ERR_MEM;
}

err_t sys_mbox_trypost_fromisr(sys_mbox_t* mbox, void* msg) {
    return sys_mbox_trypost(mbox, msg);
}

u32_t sys_arch_mbox_fetch(sys_mbox_t* mbox, void** msg, u32_t timeout) {
    void* received = nullptr;
    if(timeout == 0) {
        teko_check(teko_message_queue_get(mbox->queue, &received, TekoWaitForever) == TekoStatusOk);
        if(msg) *msg = received;
        return 1;
    }
    TekoStatus status = teko_message_queue_get(mbox->queue, &received, timeout);
    if(status == TekoStatusErrorTimeout) {
        if(msg) *msg = nullptr;
        return SYS_ARCH_TIMEOUT;
    }
    teko_check(status == TekoStatusOk, "sys_arch_mbox_fetch: unexpected error");
    if(msg) *msg = received;
    return 1;
}

u32_t sys_arch_mbox_tryfetch(sys_mbox_t* mbox, void** msg) {
    void* received = nullptr;
    if(teko_message_queue_get(mbox->queue, &received, 0) == TekoStatusOk) {
        if(msg) *msg = received;
        return 0;
    }
    if(msg) *msg = nullptr;
    return SYS_MBOX_EMPTY;
}

void sys_mbox_free(sys_mbox_t* mbox) {
    teko_message_queue_free(mbox->queue);
    SYS_STATS_DEC(mbox.used);
}

// ---- Threads ----

sys_thread_t sys_thread_new(const char* name, lwip_thread_fn function, void* arg, int stacksize, int prio) {
    (void)prio;
    teko_check(stacksize > 0);
    auto* record = new SysThreadRecord{nullptr, function, arg};
    record->thread = teko_thread_alloc_ex(name, static_cast<uint32_t>(stacksize), sys_thread_body, record);
    teko_thread_set_state_callback(record->thread, sys_thread_state_changed);
    teko_thread_start(record->thread);
    return record;
}

// ---- Per-thread semaphore of the sequential interface ----

sys_sem_t* sys_arch_netconn_sem_get(void) {
    return static_cast<sys_sem_t*>(
        teko_thread_local_storage_pointer_get(teko_thread_get_current_id(), netconn_sem_slot));
}

void sys_arch_netconn_sem_alloc(void) {
    if(sys_arch_netconn_sem_get() != nullptr) return;
    auto* sem = static_cast<sys_sem_t*>(mem_malloc(sizeof(sys_sem_t)));
    teko_check(sem != nullptr, "sem != NULL");
    sem->semaphore = nullptr;
    err_t err = sys_sem_new(sem, 0);
    teko_check(err == ERR_OK, "err == ERR_OK");
    teko_check(sys_sem_valid(sem), "sem invalid");
    teko_thread_local_storage_pointer_set(teko_thread_get_current_id(), netconn_sem_slot, sem);
}

void sys_arch_netconn_sem_free(void) {
    sys_sem_t* sem = sys_arch_netconn_sem_get();
    if(sem == nullptr) return;
    sys_sem_free(sem);
    mem_free(sem);
    teko_thread_local_storage_pointer_set(teko_thread_get_current_id(), netconn_sem_slot, nullptr);
}

// ---- Core-lock check ----

void sys_mark_tcpip_thread(void) {
    tcpip_thread = teko_thread_get_current_id();
}

void sys_check_core_locking(void) {
    if(teko_kernel_is_irq_or_masked()) teko_crash("Function called from an ISR");
    if(tcpip_thread != nullptr && teko_mutex_get_owner(lock_tcpip_core.mutex) != teko_thread_get_current_id()) {
        teko_crash("Function called without core lock");
    }
}

} // extern "C"

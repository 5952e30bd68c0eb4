#include "js_engine.h"

#include "js_heap.h"
#include "js_path.h"

#include <FreeRTOS.h>
#include <js/BuildId.h>
#include <js/CompilationAndEvaluation.h>
#include <js/Date.h>
#include <js/ErrorReport.h>
#include <js/Exception.h>
#include <js/GCVector.h>
#include <js/HelperThreadAPI.h>
#include <js/Initialization.h>
#include <js/Interrupt.h>
#include <js/MapAndSet.h>
#include <js/Modules.h>
#include <js/Promise.h>
#include <js/SourceText.h>
#include <js/Stack.h>
#include <js/String.h>
#include <sim_context.h>
#include <sim_cpu.h>
#include <task.h>

#include <link.h>
#include <pthread.h>

#include <condition_variable>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

namespace {

constexpr uint32_t kCheckPointIntervalUs = 1000;
// In virtual time a program paces its own check points: one each this many of the engine's interrupt checks (loop
// heads, mostly), so that its simulated time is what it computed and not what the host took for it.
constexpr uint32_t kChecksPerCheckPoint = 1000;
// Granted past a refusal so that the engine's paths that cannot fail (collection, unwinding) still find memory.
constexpr size_t kRefusalReserveBytes = 2 * 1024 * 1024;
// Room kept between the engine's stack limit and the end of the thread's stack, for the frames that call it.
constexpr size_t kStackMarginBytes = 64 * 1024;
constexpr size_t kFallbackStackQuota = 256 * 1024;
constexpr uint32_t kInitialGcMaxBytes = 64u * 1024 * 1024;
// The parser's working memory is the engine's, not the program's: a compile may pass the budget by this much
// plus a few times its source, and the source the engine keeps afterwards is added to the budget.
constexpr size_t kParseAllowanceBytes = 1024 * 1024;
constexpr size_t kParseAllowancePerSourceByte = 4;

using ObjectVector = JS::GCVector<JSObject*, 0, js::SystemAllocPolicy>;

// The promise jobs of one context, run by js_engine_run_jobs in the order queued.
class JobQueue final : public JS::JobQueue {
  public:
    explicit JobQueue(JSContext* cx) : jobs_(cx) {}

    JSObject* getIncumbentGlobal(JSContext* cx) override { return JS::CurrentGlobalOrNull(cx); }

    bool enqueuePromiseJob(JSContext* cx, JS::HandleObject, JS::HandleObject job, JS::HandleObject,
                           JS::HandleObject) override {
        if(!jobs_.append(job)) {
            JS_ReportOutOfMemory(cx);
            return false;
        }
        return true;
    }

    void runJobs(JSContext* cx) override {
        while(!empty()) {
            JS::RootedObject job(cx, take());
            JS::RootedValue ignored(cx);
            if(!JS::Call(cx, JS::UndefinedHandleValue, job, JS::HandleValueArray::empty(), &ignored)) {
                JS_ClearPendingException(cx);
            }
        }
    }

    bool empty() const override { return next_ >= jobs_.length(); }

    JSObject* take() {
        JSObject* job = jobs_[next_++];
        if(next_ == jobs_.length()) {
            jobs_.clear();
            next_ = 0;
        }
        return job;
    }

  private:
    class Saved final : public SavedJobQueue {};

    js::UniquePtr<SavedJobQueue> saveJobQueue(JSContext*) override { return js::MakeUnique<Saved>(); }

    JS::PersistentRooted<ObjectVector> jobs_;
    size_t next_ = 0;
};

} // namespace

struct JsEngine {
    JSContext* cx = nullptr;
    JsEnginePort port{};
    JS::Realm* outer_realm = nullptr;
    JS::PersistentRootedObject* global = nullptr;
    JS::PersistentRootedObject* modules = nullptr; // Map from normalised path to module record
    JS::PersistentRooted<ObjectVector>* rejections = nullptr; // rejected promises nobody handled yet
    JobQueue* jobs = nullptr;
    size_t base = 0;
    size_t heap_size = 0;
    size_t limit = SIZE_MAX; // of the engine heap, for the program; SIZE_MAX until the context is ready
    size_t sources = 0; // bytes of source text compiled so far
    uint32_t gc_max_bytes = 0;
    std::atomic<uint32_t> gc_bytes{0};
    std::atomic<int> running{0};
    bool paced = false; // the run paces its own check points (virtual time)
    uint32_t checks = 0; // interrupt checks of a paced run since its last check point
};

namespace {

// ---- process-wide state: the engine's helper thread and the check-point ticker ----

struct Process {
    std::mutex lock;
    std::condition_variable wake;
    int helper_tasks = 0; // dispatched and not yet taken
    JsEngine* current = nullptr; // the live context, if any
    bool ticking = false; // a program of `current` is running
    std::vector<uint8_t>* self_hosted = nullptr; // the engine's built-in code, compiled once
};

Process& process() {
    static Process* state = [] {
        SimContextScope host(SimContextHost);
        return new Process;
    }();
    return *state;
}

// Called by the engine with its own lock held: only hand the task over.
void dispatch_helper_task(JS::DispatchReason) {
    Process& p = process();
    {
        std::lock_guard<std::mutex> guard(p.lock);
        p.helper_tasks++;
    }
    p.wake.notify_all();
}

void helper_thread() {
    Process& p = process();
    for(;;) {
        {
            std::unique_lock<std::mutex> guard(p.lock);
            p.wake.wait(guard, [&] { return p.helper_tasks > 0; });
            p.helper_tasks--;
        }
        JS::RunHelperThreadTask();
    }
}

// While a program runs in real time, the engine is asked to call its interrupt callback every millisecond.
void ticker_thread() {
    Process& p = process();
    std::unique_lock<std::mutex> guard(p.lock);
    for(;;) {
        p.wake.wait(guard, [&] { return p.ticking; });
        p.wake.wait_for(guard, std::chrono::microseconds(kCheckPointIntervalUs), [&] { return !p.ticking; });
        if(p.ticking && p.current) JS_RequestInterruptCallback(p.current->cx);
    }
}

int find_engine_code(dl_phdr_info* info, size_t, void* data) {
    auto* probe = static_cast<uintptr_t*>(data);
    for(int i = 0; i < info->dlpi_phnum; i++) {
        const ElfW(Phdr)& segment = info->dlpi_phdr[i];
        if(segment.p_type != PT_LOAD || !(segment.p_flags & PF_X)) continue;
        uintptr_t start = info->dlpi_addr + segment.p_vaddr;
        uintptr_t end = start + segment.p_memsz;
        if(probe[0] >= start && probe[0] < end) {
            probe[1] = start;
            probe[2] = end;
            return 1;
        }
    }
    return 0;
}

void register_engine_code() {
    uintptr_t probe[3] = {reinterpret_cast<uintptr_t>(&JS_NewContext), 0, 0};
    dl_iterate_phdr(find_engine_code, probe);
    if(probe[2]) js_heap_set_engine_code(probe[1], probe[2]);
}

// Names the engine's compiled built-in code, which is kept for the later contexts of the process.
bool build_id(JS::BuildIdCharVector* id) {
    static const char kId[] = "mozjs-102";
    return id->append(kId, sizeof(kId) - 1);
}

bool write_self_hosted(JSContext*, JS::SelfHostedCache cache) {
    SimContextScope host(SimContextHost);
    process().self_hosted = new std::vector<uint8_t>(cache.begin(), cache.end());
    return true;
}

JsEngine* engine_of(JSContext* cx) {
    return static_cast<JsEngine*>(JS_GetContextPrivate(cx));
}

bool should_terminate(JsEngine* engine) {
    return engine->port.should_terminate && engine->port.should_terminate(engine->port.context);
}

// Other tasks and interrupts get the processor, and simulated time moves as the program computes.
void check_point() {
    if(sim_clock_get_mode() == SimClockModeVirtual) sim_clock_advance_ns(uint64_t(kCheckPointIntervalUs) * 1000);
    taskYIELD();
}

bool interrupt(JSContext* cx) {
    JsEngine* engine = engine_of(cx);
    // A request of the ticker may land after the run it was meant for, in the layer's own calls (an exception's
    // text): nothing of a program runs there, and a stop would make their outcome a matter of host timing.
    if(engine->running == 0) return true;
    if(should_terminate(engine) || js_heap_get_figures().refusals) return false;
    if(engine->paced) {
        // Asked again at once, so every interrupt check of the run calls back and is counted.
        JS_RequestInterruptCallback(cx);
        if(++engine->checks < kChecksPerCheckPoint) return true;
        engine->checks = 0;
    }
    check_point();
    return !should_terminate(engine) && !js_heap_get_figures().refusals;
}

// Throws a new SyntaxError with the message. Made from the realm's own prototype, so that no code of the program
// (a replaced global SyntaxError) runs, and no stop can end it without its exception.
void throw_syntax_error(JSContext* cx, const char* text) {
    JS::RootedString message(cx, JS_NewStringCopyZ(cx, text));
    JS::RootedString file(cx, JS_GetEmptyString(cx));
    if(!message || !file) return;
    JS::Rooted<mozilla::Maybe<JS::Value>> cause(cx, mozilla::Nothing());
    JS::RootedValue error(cx);
    if(!JS::CreateError(cx, JSEXN_SYNTAXERR, nullptr, file, 0, 0, nullptr, message, cause, &error)) return;
    JS_SetPendingException(cx, error);
}

// The text of a string value, or empty.
std::string utf8_of(JSContext* cx, JS::HandleValue value) {
    if(!value.isString()) return {};
    JS::RootedString string(cx, value.toString());
    JS::UniqueChars chars = JS_EncodeStringToUTF8(cx, string);
    return chars ? std::string(chars.get()) : std::string();
}

JsEngineStatus failure(JsEngine* engine) {
    if(JS_IsExceptionPending(engine->cx)) return JsEngineStatusException;
    return js_heap_get_figures().refusals ? JsEngineStatusOutOfMemory : JsEngineStatusTerminated;
}

// Lifts the budget for one compile; the kept source stays counted.
class ParseAllowance {
  public:
    ParseAllowance(JsEngine* engine, size_t length) : engine_(engine) {
        if(engine_->limit == SIZE_MAX) return;
        engine_->sources += length;
        js_heap_set_limit(engine_->limit + engine_->sources + kParseAllowanceBytes +
                              length * kParseAllowancePerSourceByte,
                          kRefusalReserveBytes);
    }
    ~ParseAllowance() {
        if(engine_->limit == SIZE_MAX) return;
        JsHeapFigures figures = js_heap_get_figures();
        js_heap_set_limit(engine_->limit + engine_->sources, kRefusalReserveBytes);
        if(figures.refusals) js_heap_note_refusal();
    }
    ParseAllowance(const ParseAllowance&) = delete;
    ParseAllowance& operator=(const ParseAllowance&) = delete;

  private:
    JsEngine* engine_;
};

JSObject* compile_module(JsEngine* engine, const char* name, const char* source, size_t length) {
    ParseAllowance allowance(engine, length);
    JSContext* cx = engine->cx;
    if(should_terminate(engine)) {
        throw_syntax_error(cx, "Interrupted");
        return nullptr;
    }
    JS::CompileOptions options(cx);
    options.setFileAndLine(name, 1);
    JS::SourceText<mozilla::Utf8Unit> text;
    if(!text.init(cx, source, length, JS::SourceOwnership::Borrowed)) return nullptr;
    JS::RootedObject module(cx, JS::CompileModule(cx, options, text));
    if(!module) return nullptr;
    if(should_terminate(engine)) {
        throw_syntax_error(cx, "Interrupted");
        return nullptr;
    }
    JS::RootedString path(cx, JS_NewStringCopyZ(cx, name));
    if(!path) return nullptr;
    JS::SetModulePrivate(module, JS::StringValue(path));
    JS::RootedValue key(cx, JS::StringValue(path));
    JS::RootedValue entry(cx, JS::ObjectValue(*module));
    if(!JS::MapSet(cx, *engine->modules, key, entry)) return nullptr;
    return module;
}

// The importer's folder joined with the specifier; one module record per normalised path.
JSObject* resolve_module(JSContext* cx, JS::HandleValue importer, JS::HandleObject request) {
    JsEngine* engine = engine_of(cx);
    JS::RootedString specifier_string(cx, JS::GetModuleRequestSpecifier(cx, request));
    if(!specifier_string) return nullptr;
    JS::RootedValue specifier_value(cx, JS::StringValue(specifier_string));
    std::string specifier = utf8_of(cx, specifier_value);
    std::string from = utf8_of(cx, importer);
    std::string joined = from.substr(0, js_path_base(from.c_str())) + specifier;
    char* path = js_path_normalize(joined.data(), joined.size());
    JS::RootedString path_string(cx, JS_NewStringCopyZ(cx, path));
    JS::RootedValue key(cx);
    JS::RootedValue found(cx);
    if(path_string) key.setString(path_string);
    if(!path_string || !JS::MapGet(cx, *engine->modules, key, &found)) {
        std::free(path);
        return nullptr;
    }
    if(found.isObject()) {
        std::free(path);
        return &found.toObject();
    }
    size_t size = 0;
    char* source = engine->port.read_module ? engine->port.read_module(engine->port.context, path, &size) : nullptr;
    if(!source) {
        std::free(path);
        throw_syntax_error(cx, "Module file not found");
        return nullptr;
    }
    JSObject* module = compile_module(engine, path, source, size);
    std::free(source);
    std::free(path);
    return module;
}

void track_rejection(JSContext*, bool, JS::HandleObject promise, JS::PromiseRejectionHandlingState state, void* data) {
    auto* engine = static_cast<JsEngine*>(data);
    ObjectVector& list = engine->rejections->get();
    if(state == JS::PromiseRejectionHandlingState::Unhandled) {
        if(!list.append(promise)) return; // not reported then: memory is already gone
        return;
    }
    for(size_t i = 0; i < list.length(); i++) {
        if(list[i] == promise) {
            list.erase(list.begin() + i);
            return;
        }
    }
}

void report_rejections(JsEngine* engine) {
    JSContext* cx = engine->cx;
    ObjectVector& list = engine->rejections->get();
    while(!list.empty()) {
        JS::RootedObject promise(cx, list[0]);
        list.erase(list.begin());
        JS::RootedValue reason(cx, JS::GetPromiseResult(promise));
        size_t length = 0;
        char* text = js_engine_value_to_text(engine, reason, &length);
        if(engine->port.report_rejection) {
            if(text) {
                engine->port.report_rejection(engine->port.context, text, length);
            } else {
                static const char kNoText[] = "Uncaught exception";
                engine->port.report_rejection(engine->port.context, kNoText, sizeof(kNoText) - 1);
            }
        }
        std::free(text);
    }
}

double device_now(JsEngine* engine) {
    return engine->port.now_ms ? engine->port.now_ms(engine->port.context) : 0.0;
}

bool native_now(JSContext* cx, unsigned argc, JS::Value* vp) {
    JS::CallArgs args = JS::CallArgsFromVp(argc, vp);
    args.rval().setNumber(device_now(engine_of(cx)));
    return true;
}

// `Date` without arguments, `Date()` and `Date.now()` read the device's clock; everything else is the
// engine's own Date, whose prototype the wrapper shares.
const char kDatePrelude[] = R"JS((function (deviceNow) {
  const EngineDate = globalThis.Date;
  const now = () => Math.floor(deviceNow());
  function Date(...args) {
    if (new.target === undefined) return new EngineDate(now()).toString();
    return Reflect.construct(EngineDate, args.length ? args : [now()], new.target === Date ? EngineDate : new.target);
  }
  Object.defineProperties(Date, {
    length: { value: 7, configurable: true },
    prototype: { value: EngineDate.prototype, writable: false },
    now: { value: function now() { return Math.floor(deviceNow()); }, writable: true, configurable: true },
    parse: { value: EngineDate.parse, writable: true, configurable: true },
    UTC: { value: EngineDate.UTC, writable: true, configurable: true },
  });
  Object.defineProperty(EngineDate.prototype, "constructor", { value: Date, writable: true, configurable: true });
  Object.defineProperty(globalThis, "Date", { value: Date, writable: true, configurable: true });
  // The zone's tables are the process's, loaded at first use: then, not inside an app's budget.
  new EngineDate(0).toString();
}))JS";

bool install_date(JSContext* cx) {
    JS::CompileOptions options(cx);
    options.setFileAndLine("prelude", 1);
    JS::SourceText<mozilla::Utf8Unit> text;
    if(!text.init(cx, kDatePrelude, sizeof(kDatePrelude) - 1, JS::SourceOwnership::Borrowed)) return false;
    JS::RootedValue setup(cx);
    if(!JS::Evaluate(cx, options, text, &setup)) return false;
    JSFunction* now = JS_NewFunction(cx, native_now, 0, 0, "deviceNow");
    if(!now) return false;
    JS::RootedValueArray<1> argv(cx);
    argv[0].setObject(*JS_GetFunctionObject(now));
    JS::RootedValue ignored(cx);
    return JS::Call(cx, JS::UndefinedHandleValue, setup, argv, &ignored);
}

size_t stack_quota() {
    pthread_attr_t attributes;
    if(pthread_getattr_np(pthread_self(), &attributes) != 0) return kFallbackStackQuota;
    void* low = nullptr;
    size_t size = 0;
    pthread_attr_getstack(&attributes, &low, &size);
    pthread_attr_destroy(&attributes);
    uintptr_t here = reinterpret_cast<uintptr_t>(__builtin_frame_address(0));
    uintptr_t bottom = reinterpret_cast<uintptr_t>(low);
    if(!low || here <= bottom + 2 * kStackMarginBytes) return kFallbackStackQuota;
    return size_t(here - bottom) - kStackMarginBytes;
}

void destroy(JsEngine* engine) {
    Process& p = process();
    {
        std::lock_guard<std::mutex> guard(p.lock);
        if(p.current == engine) {
            p.current = nullptr;
            p.ticking = false;
        }
    }
    if(engine->cx) {
        delete engine->rejections;
        delete engine->modules;
        delete engine->global;
        if(engine->global) JS::LeaveRealm(engine->cx, engine->outer_realm);
        delete engine->jobs;
        JS_DestroyContext(engine->cx);
    }
    js_heap_set_limit(SIZE_MAX, 0);
    delete engine;
}

// The C library's zone (TZ and the rules it loads) is process state, set here on the host's heap. The engine's
// own tzset calls then find it current and load nothing: with TZ unset, or set after the fact, each of them
// would load the zone again on the calling task's heap. True when the zone changed.
bool apply_zone(const char* zone) {
    SimContextScope host(SimContextHost);
    static std::mutex lock;
    static std::string applied;
    std::lock_guard<std::mutex> guard(lock);
    if(applied == zone) return false;
    applied = zone;
    setenv("TZ", zone, 1);
    tzset();
    return true;
}

} // namespace

void js_engine_process_init(void) {
    static std::once_flag once;
    std::call_once(once, [] {
        // The engine's process-wide state is the host's. JS_Init starts a thread to date the process, and the C
        // library takes that thread's block from the calling heap unless its cache of ended threads has one: on a
        // task, the firmware heap would lose it or not, as host timing had it.
        SimContextScope host(SimContextHost);
        register_engine_code();
        // Programs see the device's zone, never the host's: UTC until the device sets one.
        apply_zone("UTC");
        JS::DisableJitBackend();
        bool started = JS_Init();
        if(!started) return;
        JS::SetProcessBuildIdOp(build_id);
        JS::SetHelperThreadTaskCallback(dispatch_helper_task, 1, 1024 * 1024);
        std::thread(helper_thread).detach();
        std::thread(ticker_thread).detach();
    });
}

JsEngine* js_engine_alloc(const JsEngineConfig* config, JsEngineStatus* status) {
    js_engine_process_init();
    auto* engine = new JsEngine;
    engine->port = config->port;
    engine->heap_size = config->heap_size;
    js_heap_set_limit(SIZE_MAX, 0);
    size_t before = js_heap_get_figures().used;
    *status = JsEngineStatusFatal;

    engine->cx = JS_NewContext(kInitialGcMaxBytes);
    if(!engine->cx) {
        destroy(engine);
        return nullptr;
    }
    JSContext* cx = engine->cx;
    JS_SetContextPrivate(cx, engine);
    JS_SetNativeStackQuota(cx, stack_quota());
    Process& p = process();
    JS::SelfHostedCache cache;
    if(p.self_hosted) cache = JS::SelfHostedCache(p.self_hosted->data(), p.self_hosted->size());
    if(!JS::InitSelfHostedCode(cx, cache, p.self_hosted ? nullptr : write_self_hosted)) {
        destroy(engine);
        return nullptr;
    }
    engine->jobs = new JobQueue(cx);
    JS::SetJobQueue(cx, engine->jobs);
    JS::SetModuleResolveHook(JS_GetRuntime(cx), resolve_module);
    JS_AddInterruptCallback(cx, interrupt);

    static JSClass global_class = {"global", JSCLASS_GLOBAL_FLAGS, &JS::DefaultGlobalClassOps, nullptr, nullptr,
                                   nullptr};
    JS::RealmOptions options;
    JSObject* global = JS_NewGlobalObject(cx, &global_class, nullptr, JS::FireOnNewGlobalHook, options);
    if(!global) {
        *status = JsEngineStatusOutOfMemory;
        destroy(engine);
        return nullptr;
    }
    engine->global = new JS::PersistentRootedObject(cx, global);
    engine->outer_realm = JS::EnterRealm(cx, global);
    JSObject* modules = JS::InitRealmStandardClasses(cx) ? JS::NewMapObject(cx) : nullptr;
    engine->modules = new JS::PersistentRootedObject(cx, modules);
    engine->rejections = new JS::PersistentRooted<ObjectVector>(cx);
    JS::SetPromiseRejectionTrackerCallback(cx, track_rejection, engine);
    if(!modules || !install_date(cx)) {
        JS_ClearPendingException(cx);
        *status = JsEngineStatusOutOfMemory;
        destroy(engine);
        return nullptr;
    }

    JsHeapFigures figures = js_heap_get_figures();
    engine->base = figures.used > before ? figures.used - before : 0;
    engine->limit = figures.used + engine->heap_size;
    js_heap_set_limit(engine->limit, kRefusalReserveBytes);
    engine->gc_bytes = JS_GetGCParameter(cx, JSGC_BYTES);
    engine->gc_max_bytes = uint32_t(engine->gc_bytes + engine->heap_size);
    JS_SetGCParameter(cx, JSGC_MAX_BYTES, engine->gc_max_bytes);
    {
        std::lock_guard<std::mutex> guard(p.lock);
        p.current = engine;
    }
    *status = JsEngineStatusOk;
    return engine;
}

void js_engine_free(JsEngine* engine) {
    if(engine) destroy(engine);
}

JSContext* js_engine_get_context(JsEngine* engine) {
    return engine->cx;
}

JSObject* js_engine_get_global(JsEngine* engine) {
    return *engine->global;
}

JsEngineFigures js_engine_get_figures(JsEngine* engine) {
    JsHeapFigures heap = js_heap_get_figures();
    size_t floor = engine->limit == SIZE_MAX ? 0 : engine->limit - engine->heap_size;
    JsEngineFigures figures{};
    figures.base = engine->base;
    figures.heap_size = engine->heap_size;
    figures.used = engine->base + (heap.used > floor ? heap.used - floor : 0);
    figures.peak = engine->base + (heap.peak > floor ? heap.peak - floor : 0);
    figures.gc_bytes = engine->gc_bytes;
    figures.gc_max_bytes = engine->gc_max_bytes;
    return figures;
}

bool js_engine_get_current_figures(JsEngineFigures* figures) {
    Process& p = process();
    std::lock_guard<std::mutex> guard(p.lock);
    if(!p.current) return false;
    *figures = js_engine_get_figures(p.current);
    return true;
}

JsEngineRunScope::JsEngineRunScope(JsEngine* engine) : engine_(engine) {
    if(engine_->running++ > 0) return;
    // A run's simulated time does not depend on what ran before it either.
    engine_->checks = 0;
    engine_->paced = sim_clock_get_mode() == SimClockModeVirtual;
    if(engine_->paced) {
        JS_RequestInterruptCallback(engine_->cx);
        return;
    }
    Process& p = process();
    {
        std::lock_guard<std::mutex> guard(p.lock);
        p.ticking = true;
    }
    p.wake.notify_all();
}

JsEngineRunScope::~JsEngineRunScope() {
    if(--engine_->running > 0) return;
    engine_->gc_bytes = JS_GetGCParameter(engine_->cx, JSGC_BYTES);
    if(engine_->paced) {
        engine_->paced = false;
        return;
    }
    Process& p = process();
    {
        std::lock_guard<std::mutex> guard(p.lock);
        p.ticking = false;
    }
    p.wake.notify_all();
}

JsEngineStatus js_engine_compile_module(JsEngine* engine, const char* name, const char* source, size_t length,
                                        JS::MutableHandleObject module) {
    JsEngineRunScope run(engine);
    module.set(compile_module(engine, name, source, length));
    return module ? JsEngineStatusOk : failure(engine);
}

JsEngineStatus js_engine_link_module(JsEngine* engine, JS::HandleObject module) {
    JsEngineRunScope run(engine);
    return JS::ModuleInstantiate(engine->cx, module) ? JsEngineStatusOk : failure(engine);
}

JsEngineStatus js_engine_evaluate_module(JsEngine* engine, JS::HandleObject module) {
    JsEngineRunScope run(engine);
    JSContext* cx = engine->cx;
    JS::RootedValue result(cx);
    if(!JS::ModuleEvaluate(cx, module, &result)) return failure(engine);
    if(!result.isObject()) return JsEngineStatusOk;
    // A throw at the top level rejects the evaluation's promise; it is the evaluation's exception here.
    JS::RootedObject promise(cx, &result.toObject());
    if(JS::GetPromiseState(promise) != JS::PromiseState::Rejected) return JsEngineStatusOk;
    JS::RootedValue reason(cx, JS::GetPromiseResult(promise));
    if(!JS::SetAnyPromiseIsHandled(cx, promise)) return failure(engine);
    JS_SetPendingException(cx, reason);
    return JsEngineStatusException;
}

JsEngineStatus js_engine_compile_script(JsEngine* engine, const char* name, const char* source, size_t length,
                                        JS::MutableHandle<JSScript*> script) {
    JsEngineRunScope run(engine);
    JSContext* cx = engine->cx;
    if(should_terminate(engine)) {
        throw_syntax_error(cx, "Interrupted");
        return JsEngineStatusException;
    }
    JS::CompileOptions options(cx);
    options.setFileAndLine(name, 1);
    JS::SourceText<mozilla::Utf8Unit> text;
    if(!text.init(cx, source, length, JS::SourceOwnership::Borrowed)) return failure(engine);
    {
        ParseAllowance allowance(engine, length);
        script.set(JS::Compile(cx, options, text));
    }
    if(!script) return failure(engine);
    if(should_terminate(engine)) {
        script.set(nullptr);
        throw_syntax_error(cx, "Interrupted");
        return JsEngineStatusException;
    }
    return JsEngineStatusOk;
}

JsEngineStatus js_engine_run_script(JsEngine* engine, JS::Handle<JSScript*> script, JS::MutableHandleValue result) {
    JsEngineRunScope run(engine);
    return JS_ExecuteScript(engine->cx, script, result) ? JsEngineStatusOk : failure(engine);
}

JsEngineStatus js_engine_run_jobs(JsEngine* engine) {
    JsEngineRunScope run(engine);
    JSContext* cx = engine->cx;
    while(!engine->jobs->empty()) {
        JS::RootedObject job(cx, engine->jobs->take());
        JS::RootedValue ignored(cx);
        if(!JS::Call(cx, JS::UndefinedHandleValue, job, JS::HandleValueArray::empty(), &ignored)) {
            return failure(engine);
        }
    }
    report_rejections(engine);
    return JsEngineStatusOk;
}

bool js_engine_has_jobs(JsEngine* engine) {
    return !engine->jobs->empty();
}

JsEngineStatus js_engine_take_exception(JsEngine* engine, JS::MutableHandleValue value) {
    JSContext* cx = engine->cx;
    value.setUndefined();
    if(!JS_IsExceptionPending(cx)) return failure(engine);
    bool out_of_memory = JS_IsThrowingOutOfMemory(cx) || js_heap_get_figures().refusals;
    if(!JS_GetPendingException(cx, value)) out_of_memory = true;
    JS_ClearPendingException(cx);
    return out_of_memory ? JsEngineStatusOutOfMemory : JsEngineStatusException;
}

char* js_engine_value_to_text(JsEngine* engine, JS::HandleValue value, size_t* length) {
    JSContext* cx = engine->cx;
    if(value.isSymbol()) return nullptr;
    JS::RootedString string(cx, JS::ToString(cx, value));
    JS::UniqueChars chars = string ? JS_EncodeStringToUTF8(cx, string) : nullptr;
    if(!chars) {
        JS_ClearPendingException(cx);
        return nullptr;
    }
    size_t size = std::strlen(chars.get());
    auto* text = static_cast<char*>(std::malloc(size + 1));
    std::memcpy(text, chars.get(), size + 1);
    if(length) *length = size;
    return text;
}

void js_engine_set_time_zone(const char* zone) {
    js_engine_process_init();
    if(apply_zone(zone)) JS::ResetTimeZone();
}

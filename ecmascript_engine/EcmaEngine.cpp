#include "ecmascript_engine/EcmaEngine.h"

#include <js/CompilationAndEvaluation.h>
#include <js/ContextOptions.h>
#include <js/Conversions.h>
#include <js/Exception.h>
#include <js/GCAPI.h>
#include <js/GlobalObject.h>
#include <js/HeapAPI.h>
#include <js/Initialization.h>
#include <js/Interrupt.h>
#include <js/MemoryCallbacks.h>
#include <js/Realm.h>
#include <js/SourceText.h>
#include <js/Stack.h>
#include <js/Warnings.h>
#include <jsapi.h>

#include <cstdint>
#include <functional>
#include <limits>
#include <utility>

#include "ecmascript_engine/ErrorReporter.h"
#include "ecmascript_engine/Natives.h"
#include "ecmascript_engine/ScriptText.h"
#include "platform/ThreadStack.h"

namespace {

// Most bytes the engine may hold: a script whose things hold more in all is
// stopped.
constexpr uint32_t kHeapLimit = 8388608;

// The most the garbage-collected heap may grow to: one arena past the limit,
// so that a heap too full to allocate always measures over the limit and
// its "out of memory" ends in the stop. More room would only let the
// collector put its collections off, which costs peak memory (and, with
// much more room, time). Once a stop is decided there is no maximum until
// the command returns: a stop that could not allocate its report would
// reach the script as an "out of memory" it can catch.
constexpr uint32_t kHeapMaximum = kHeapLimit + js::gc::ArenaSize;
constexpr uint32_t kNoHeapMaximum = std::numeric_limits<uint32_t>::max();

// How often a running script's memory is looked at.
constexpr std::chrono::milliseconds kMemoryTick{10};

// The heap size (MB, of collected things and of the memory they hold) from
// which garbage is collected. Every new command text compiles a script of
// its own; with the engine's defaults a dialogue's memory would grow by
// megabytes of old scripts before the first collection.
constexpr uint32_t kCollectFromMb = 1;

// Stack kept free below the deepest script frame, for the engine's own work
// once the limit is reached (the error report) and for a sanitizer's larger
// frames.
constexpr std::uintptr_t kStackReserve = 1024 * 1024;

// The engine's quota when the thread's stack cannot be measured.
constexpr std::uintptr_t kFallbackQuota = 1024 * 1024;

// What the SpiderMonkey shell prints when it stops a script that ran too long.
constexpr char kTooLong[] = "Script runs for too long, terminating.";
// And its like for a script that holds too much memory.
constexpr char kTooMuchMemory[] = "Script uses too much memory, terminating.";

// The stack below the caller's frame, less the reserve. The engine counts its
// quota from the top of the stack, which lies above the caller, so the limit
// it sets falls no lower than the reserve.
std::uintptr_t StackQuota() {
  auto here = reinterpret_cast<std::uintptr_t>(__builtin_frame_address(0));
  std::uintptr_t low = platform::StackLowEnd();
  if (low == 0 || here <= low + 2 * kStackReserve) return kFallbackQuota;
  return here - low - kStackReserve;
}

// The watchdog's alarm. A tick's interrupt may wait for the script's next
// step. Past the deadline the interrupt is urgent: it reaches a regular
// expression that backtracks too, which ticks must not (the engine takes an
// interrupt there that lets it go on for "too much recursion").
std::function<void(bool)> RequestInterrupt(JSContext* cx) {
  return [cx](bool late) {
    if (late) {
      JS_RequestInterruptCallback(cx);
    } else {
      JS_RequestInterruptCallbackCanWait(cx);
    }
  };
}

// The global class has no hooks of its own beyond the tracing every global
// object needs: its properties are exactly those defined on it.
const JSClassOps kGlobalClassOps = {nullptr, nullptr, nullptr, nullptr, nullptr,
                                    nullptr, nullptr, nullptr, nullptr, JS_GlobalObjectTraceHook};
const JSClass kGlobalClass = {"global", JSCLASS_GLOBAL_FLAGS, &kGlobalClassOps, nullptr, nullptr,
                              nullptr};

}  // namespace

std::unique_ptr<EcmaEngine> EcmaEngine::Start() {
  std::unique_ptr<EcmaEngine> engine(new EcmaEngine());
  if (!engine->StartContext() || !engine->StartGlobal()) return nullptr;
  return engine;
}

EcmaEngine::~EcmaEngine() {
  watchdog_.reset();
  cache_.reset();
  jobs_.reset();
  if (realmEntered_) JS::LeaveRealm(context_, previousRealm_);
  global_.reset();
  if (context_) JS_DestroyContext(context_);
}

EcmaEngine* EcmaEngine::FromContext(JSContext* cx) {
  return static_cast<EcmaEngine*>(JS_GetContextPrivate(cx));
}

bool EcmaEngine::StartContext() {
  context_ = JS_NewContext(kHeapMaximum);
  if (!context_) return false;
  heapMaximum_ = kHeapMaximum;
  JS_SetContextPrivate(context_, this);
  // WebAssembly is no part of ECMAScript, and what its compiled modules hold
  // the engine cannot count: the scripts' global has no WebAssembly, and
  // asm.js runs as ordinary script, counted as scripts are.
  JS::ContextOptionsRef(context_).setWasm(false).setAsmJS(false);
  JS_SetGCParameter(context_, JSGC_ALLOCATION_THRESHOLD, kCollectFromMb);
  JS_SetGCParameter(context_, JSGC_MALLOC_THRESHOLD_BASE, kCollectFromMb);
  JS_SetNativeStackQuota(context_, StackQuota());
  JS::SetWarningReporter(context_, OnWarning);
  if (!JS_AddInterruptCallback(context_, OnInterrupt)) return false;
  watchdog_ = std::make_unique<Watchdog>(RequestInterrupt(context_), kMemoryTick);
  cache_ = std::make_unique<ScriptCache>(context_);
  jobs_ = std::make_unique<JobQueue>(context_, [this](bool ran) {
    if (!ran) ReportFailure();
    return !Stopped();
  });
  JS_SetGCCallback(context_, OnGarbageCollection, this);
  JS::SetOutOfMemoryCallback(context_, OnOutOfMemory, this);
  return JS::InitSelfHostedCode(context_);
}

bool EcmaEngine::StartGlobal() {
  JS::RealmOptions options;
  global_ = std::make_unique<JS::PersistentRootedObject>(
      context_,
      JS_NewGlobalObject(context_, &kGlobalClass, nullptr, JS::FireOnNewGlobalHook, options));
  if (!*global_) return false;
  previousRealm_ = JS::EnterRealm(context_, *global_);
  realmEntered_ = true;
  memory_ = MemoryGuard::Start(context_, kHeapLimit, [this] { cache_->Clear(); });
  return memory_ && JS::InitRealmStandardClasses(context_) &&
         mavette::DefineNatives(context_, *global_);
}

// Nothing of the old global object stays reachable: the kept scripts and the
// guard's counters belong to its realm, and no script is running. What the
// runtime kept for its scripts goes too, before the new guard reads what the
// runtime keeps for scripts when it starts.
bool EcmaEngine::StartAfresh() {
  cache_->Clear();
  jobs_->Clear();
  memory_.reset();
  JS::LeaveRealm(context_, previousRealm_);
  realmEntered_ = false;
  global_.reset();
  MemoryGuard::CollectAll(context_, JS::GCOptions::Shrink);
  return StartGlobal();
}

// A run that leaves the engine over its memory limit fails, though its
// script ran to its end. The stops are reported once the run has unwound;
// after a run that failed for its memory the engine starts afresh.
int EcmaEngine::Run(std::string_view script, std::optional<std::string>* value) {
  mavette::ClearResultCode();
  quitStatus_.reset();
  memoryStopped_ = false;
  stoppedForTime_ = false;
  measureDue_ = false;
  watchdog_->Arm(timeLimit_);
  Execute(script, value);
  RunJobs();
  watchdog_->Disarm();
  if (!memoryStopped_ && OverMemory()) memoryStopped_ = true;
  if (stoppedForTime_) mavette::ReportMessage(kTooLong);
  if (memoryStopped_) mavette::ReportMessage(kTooMuchMemory);
  broken_ = memoryStopped_ && !StartAfresh();
  SetHeapMaximum(kHeapMaximum);
  return mavette::ResultCode();
}

// Once a stop is decided the script ends, at this interrupt and at every
// later one of the run: its deadline has passed, or the engine holds too
// much. Any other interrupt (a tick, one left over from the run before, the
// engine's own) lets it go on.
bool EcmaEngine::OnInterrupt(JSContext* cx) {
  EcmaEngine* engine = FromContext(cx);
  if (!engine->Stopped()) {
    engine->stoppedForTime_ = engine->watchdog_->Fired();
    engine->memoryStopped_ = !engine->stoppedForTime_ && engine->OverMemory();
  }
  if (!engine->Stopped()) return true;
  engine->SetHeapMaximum(kNoHeapMaximum);
  return false;
}

// An allocation failed: the engine measures itself at the interrupt that
// follows at once (or where the run fails or ends first). Over the limit,
// that is the memory stop; under it (a request too large for the engine,
// whatever it holds) the script may catch the "out of memory" and go on.
void EcmaEngine::OnOutOfMemory(JSContext* cx, void* engine) {
  static_cast<EcmaEngine*>(engine)->measureDue_ = true;
  JS_RequestInterruptCallback(cx);
}

bool EcmaEngine::OverMemory() {
  return memory_->Over(*global_, std::exchange(measureDue_, false));
}

void EcmaEngine::SetHeapMaximum(uint32_t bytes) {
  if (heapMaximum_ == bytes) return;
  JS_SetGCParameter(context_, JSGC_MAX_BYTES, bytes);
  heapMaximum_ = bytes;
}

// The engine warns that a script it stops was "terminated by timeout": not
// so when the script held too much memory, which is reported instead.
void EcmaEngine::OnWarning(JSContext* cx, JSErrorReport* report) {
  EcmaEngine* engine = FromContext(cx);
  ++engine->warnings_;
  if (!engine->memoryStopped_) mavette::ReportWarning(cx, report);
}

// The collected heap is full: what the cache holds goes before the engine
// gives up, as it would have been garbage without the cache. (No collection
// is under way yet when the callback comes, so roots may be dropped.) The
// cache is gone while the engine is destroyed.
void EcmaEngine::OnGarbageCollection(JSContext*, JSGCStatus status, JS::GCReason reason,
                                     void* engine) {
  ScriptCache* cache = static_cast<EcmaEngine*>(engine)->cache_.get();
  if (cache && status == JSGC_BEGIN && reason == JS::GCReason::LAST_DITCH) cache->Clear();
}

void EcmaEngine::RunJobs() {
  if (Stopped()) {
    jobs_->Clear();
  } else {
    jobs_->runJobs(context_);
  }
}

bool EcmaEngine::Stopped() const { return quitStatus_ || memoryStopped_ || stoppedForTime_; }

void EcmaEngine::Execute(std::string_view script, std::optional<std::string>* value) {
  JS_ClearPendingException(context_);
  JS::RootedScript compiled(context_);
  JS::RootedValue result(context_);
  if (!Compile(script, &compiled) || !JS_ExecuteScript(context_, compiled, &result)) {
    ReportFailure();
    return;
  }
  if (value && !result.isUndefined()) *value = ValueText(result);
}

// A failed compile is not kept, so it is reported at every run; nor is one
// that warned, whose warnings are reported at every compile. A template
// literal's strings object belongs to its place in the compiled script: a
// kept script would give a run the object of the run before, where a new
// compile makes a new one.
bool EcmaEngine::Compile(std::string_view script, JS::MutableHandleScript compiled) {
  compiled.set(cache_->Find(script));
  if (compiled) return true;
  std::u16string chars = mavette::WidenBytes(script);
  JS::SourceText<char16_t> source;
  if (!source.init(context_, chars.data(), chars.size(), JS::SourceOwnership::Borrowed)) {
    return false;
  }
  const unsigned warningsBefore = warnings_;
  JS::CompileOptions options(context_);
  compiled.set(JS::Compile(context_, options, source));
  if (!compiled) return false;
  if (warnings_ == warningsBefore && script.find('`') == std::string_view::npos) {
    cache_->Add(script, compiled);
  }
  return true;
}

// The string form of a value, or nothing when the conversion fails: such a
// failure is dropped without a report and leaves the result code alone,
// unless the conversion was stopped (the run reports its stop).
std::optional<std::string> EcmaEngine::ValueText(JS::HandleValue value) {
  JS::RootedString text(context_, JS::ToString(context_, value));
  JS::UniqueChars bytes;
  if (text) bytes = JS_EncodeStringToLatin1(context_, text);
  if (!bytes) {
    JS_ClearPendingException(context_);
    return std::nullopt;
  }
  return std::string(bytes.get());
}

// A failed compile or run. After a failed allocation the engine measures
// itself first. After a quit or a stop nothing is reported here (the run
// reports its stop): an exception then pending is the stop's own "out of
// memory", or what the script did with it. Otherwise an exception is
// reported, and a failure without one is the engine stopping on its own.
void EcmaEngine::ReportFailure() {
  if (measureDue_ && !Stopped()) memoryStopped_ = OverMemory();
  if (Stopped()) {
    JS_ClearPendingException(context_);
  } else if (JS_IsExceptionPending(context_)) {
    mavette::ReportPendingException(context_);
  } else {
    mavette::ReportMessage("script stopped by an uncatchable error");
  }
}

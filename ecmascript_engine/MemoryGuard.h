// The engine's memory limit, over everything its scripts make it hold.
//
// What counts (the measure):
// - the engine's heap, counted two ways, the greater counting: by the
//   collector (its heap in whole arenas, and what it records that its things
//   own outside the heap: array elements, string characters, buffers, and
//   its estimate of what an Intl object keeps in the ICU library, which no
//   reporter can see), and by the engine's memory reporter (the global's
//   zone and realm thing by thing; every other zone, the atoms, as the
//   collector counts it);
// - what the runtime keeps for the compiled scripts and functions (their
//   source texts, compressed or not, in its caches of shared strings and of
//   uncompressed texts; their ScriptSource records; their bytecode and other
//   shared script data), less what it kept when the guard started (the
//   engine's own built-in functions);
// - the machine code compiled in the global's zone.
// Not counted: the rest of what the runtime holds for itself (its built-in
// code, the atoms table, the machine code every zone shares, the young
// generation's space, its working space) and what the host holds.
//
// When it measures: only once the engine may have grown since the last
// measure by more than the room left below the limit (and by at least
// kRemeasureAfter bytes), or whenever it is asked to (after an allocation
// failed). That growth is read cheaply after every run and,
// during a run, every few milliseconds (the interrupt callback): what the
// collector counts of its heap and of what its things own outside it, plus
// what the process's allocator took besides (a reading that walks the
// allocator's free lists, so it is taken at most once every kSampleEvery and
// never for more than a 1/kSampleCostShare of the time; growth between two
// readings counts whichever run made it, and what the host took counts too).
// Each counts only what it grew by, so the growth read is no less than the
// engine's but for these cases: memory that the host gives back between two
// readings, or that the collector records without the allocator handing it
// out (an estimate above what ICU took), hides as much of what the
// allocator handed out besides; memory that things owned outside the heap
// and gave back hides as much of what the heap took meanwhile; and machine
// code, which neither sees. The text of a script goes back only at
// the collection after the one that frees the script, so a measure may count
// too much, never too little.
//
// How it measures: it collects the garbage (which also moves the young
// things, whose buffers the collector does not count yet, into the counted
// heap), then takes the collector's figure, a lower bound of the measure: past
// the limit, the engine is over. Otherwise it adds to that figure what the
// last walk of the heap counted above the collector (scripts, code, the
// reporter's excess) and what the allocator took besides since then, an
// upper bound but for the cases above: within the limit, the engine is
// under. Only between the two does it walk the whole heap with the memory
// reporter. When a measure passes the limit, the release hook lets go of
// what the engine keeps only to be quick (its compiled scripts), and the
// guard collects twice and measures again.
//
// One guard per global object, made once its realm is entered (and gone
// before the realm is left: its counters belong to the realm). Engine thread
// only.
#pragma once

#include <js/GCAPI.h>
#include <js/Id.h>
#include <js/RootingAPI.h>
#include <js/TypeDecls.h>

#include <chrono>
#include <cstddef>
#include <functional>
#include <memory>
#include <utility>

class MemoryGuard {
 public:
  // The least growth that makes the guard measure again.
  static constexpr std::size_t kRemeasureAfter = 256 * 1024;
  // How often, at most, the allocator's figure is read, and the least part
  // of the time between two readings that one reading may take.
  static constexpr std::chrono::milliseconds kSampleEvery{1};
  static constexpr int kSampleCostShare = 32;

  // A guard of the realm entered on the context, or null when the
  // collector's counters or the runtime's figures cannot be had. The release
  // hook (required) is called before the guard collects again.
  static std::unique_ptr<MemoryGuard> Start(JSContext* cx, std::size_t limit,
                                            std::function<void()> release);

  // Collects all the garbage twice, the second time with the options, so
  // that the texts of the scripts freed go back too.
  static void CollectAll(JSContext* cx, JS::GCOptions options);

  // Whether the engine holds more than the limit once its garbage is
  // collected; false without measuring while it cannot have grown past it,
  // unless `now` asks for the measure whatever it has grown by (after an
  // allocation failed). Asked after every run and from the interrupt
  // callback during one. The global object stands for the engine's heap.
  bool Over(JS::HandleObject global, bool now = false);

 private:
  // What the collector counts: its heap, and what its things own outside it.
  struct Collected {
    std::size_t heap = 0;
    std::size_t owned = 0;
    std::size_t Total() const { return heap + owned; }
  };
  // The allocator's figure, with the collector's owned bytes at that moment.
  struct Sample {
    std::size_t allocator = 0;
    std::size_t owned = 0;
  };

  MemoryGuard(JSContext* cx, JS::HandleObject counters, jsid ownedName, std::size_t limit,
              std::function<void()> release)
      : cx_(cx),
        counters_(cx, counters),
        ownedName_(ownedName),
        limit_(limit),
        release_(std::move(release)) {}
  Collected ReadCollector();
  bool Counter(JS::HandleObject counters, jsid name, std::size_t* bytes);
  static Sample TakeSample(const Collected& now);
  // What the allocator took besides what the collector records since the
  // sample (never below nothing).
  static std::size_t TakenBesides(const Sample& now, const Sample& before);
  // Adds to the growth what the collector's figures grew by since they were
  // last read, and, when a reading is due, what the allocator took besides.
  void ReadGrowth();
  // Starts counting the growth afresh from the figures read now.
  void Rebase(const Collected& collected, const Sample& sample);
  static void Collect(JSContext* cx, JS::GCOptions options);
  // The measure, from the cheap bounds when they settle it, else by a walk.
  std::size_t Measure(JS::HandleObject global);
  std::size_t Walk(JS::HandleObject global, const Collected& collected, const Sample& sample);

  JSContext* cx_;
  JS::PersistentRootedObject counters_;  // the collector's figures (a MemoryInfo object)
  // The name of their figure of what things own outside the heap (a pinned
  // atom: read by its id, the name is not looked up at every run).
  const jsid ownedName_;
  const std::size_t limit_;
  std::function<void()> release_;
  // What the runtime kept for scripts when the guard started.
  std::size_t scriptsAtStart_ = 0;
  std::size_t measured_ = 0;  // the engine's size at the last measure
  std::size_t grown_ = 0;     // the growth read since then
  std::size_t collectedSeen_ = 0;  // the collector's total when last read
  Sample sample_;                  // the allocator's figure when last read
  std::chrono::steady_clock::time_point sampleTime_;
  std::chrono::steady_clock::duration sampleInterval_ = kSampleEvery;
  // What the last walk counted above the collector's figure, and the
  // allocator's figure then.
  std::size_t walkedAbove_ = 0;
  Sample walked_;
};

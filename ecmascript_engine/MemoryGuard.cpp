#include "ecmascript_engine/MemoryGuard.h"

#include <js/HeapAPI.h>
#include <js/MemoryMetrics.h>
#include <js/PropertyAndElement.h>
#include <js/String.h>
#include <jsfriendapi.h>

#include <algorithm>

#include "platform/HeapUsage.h"

namespace {

// `now` less `before`, never below nothing: what a figure grew by, a fall
// counting for nothing.
std::size_t Growth(std::size_t now, std::size_t before) { return now > before ? now - before : 0; }

// The machine code compiled in a zone, and the room left in its code pages.
std::size_t CodeBytes(const JS::CodeSizes& code) {
  return code.ion + code.baseline + code.regexp + code.other + code.unused;
}

// What the engine's memory reporter gives of its zones, realms and runtime.
// Each zone's sizes are marked with the zone, so that one zone's can be found.
class EngineSizes : public JS::RuntimeStats {
 public:
  EngineSizes() : JS::RuntimeStats(platform::BlockSize) {}

  // Walks the whole heap; false when that fails. Asked for anonymous sizes,
  // the reporter does not hash the characters of every string, which takes
  // time without bound (a rope may repeat a string a billion times).
  bool Read(JSContext* cx) { return JS::CollectRuntimeStats(cx, this, nullptr, true); }

  // What the zone's things hold, with the realms' (the engine has one realm,
  // in the global's zone), and the zone's machine code; false when the zone
  // was not walked.
  bool OfZone(JS::Zone* zone, std::size_t* things, std::size_t* code) const {
    for (const JS::ZoneStats& walked : zoneStatsVector) {
      if (walked.extra != zone) continue;
      JS::ZoneStats totals;  // the reporter adds its figures up only as totals
      totals.addSizes(walked);
      JS::TabSizes sizes;
      totals.addToTabSizes(&sizes);
      realmTotals.addToTabSizes(&sizes);
      *things = sizes.objects_ + sizes.strings_ + sizes.private_ + sizes.other_;
      *code = CodeBytes(walked.code);
      return true;
    }
    return false;
  }

  void initExtraRealmStats(JS::Realm*, JS::RealmStats*, const JS::AutoRequireNoGC&) override {}
  void initExtraZoneStats(JS::Zone* zone, JS::ZoneStats* stats,
                          const JS::AutoRequireNoGC&) override {
    stats->extra = zone;
  }
};

// What the runtime keeps for every zone's scripts and functions: their texts
// (compressed or not, and those it uncompressed again), their ScriptSource
// records, their bytecode and other shared data.
std::size_t ScriptBytes(const JS::RuntimeSizes& runtime) {
  // The records are counted by file name; those of a name that has many are
  // listed apart.
  std::size_t records = runtime.scriptSourceInfo.misc;
  for (const JS::NotableScriptSourceInfo& file : runtime.notableScriptSources) {
    records += file.misc;
  }
  return runtime.sharedImmutableStringsCache + runtime.uncompressedSourceCache + records +
         runtime.scriptData;
}

}  // namespace

std::unique_ptr<MemoryGuard> MemoryGuard::Start(JSContext* cx, std::size_t limit,
                                                std::function<void()> release) {
  JS::RootedObject counters(cx, js::gc::NewMemoryInfoObject(cx));
  JSString* name = JS_AtomizeAndPinString(cx, "mallocBytes");
  EngineSizes sizes;
  if (!counters || !name || !sizes.Read(cx)) return nullptr;
  std::unique_ptr<MemoryGuard> guard(new MemoryGuard(
      cx, counters, JS::PropertyKey::fromPinnedString(name), limit, std::move(release)));
  guard->scriptsAtStart_ = ScriptBytes(sizes.runtime);
  const Collected collected = guard->ReadCollector();
  guard->walked_ = TakeSample(collected);
  guard->Rebase(collected, guard->walked_);
  return guard;
}

// The collector's heap and what the things of every zone own outside it.
// Only the engine changes these figures, so their change between runs (what
// the collector's helper threads free) counts with the next run's.
MemoryGuard::Collected MemoryGuard::ReadCollector() {
  Collected collected;
  Counter(counters_, ownedName_, &collected.owned);
  collected.heap = JS_GetGCParameter(cx_, JSGC_BYTES);
  return collected;
}

// A number figure of the collector's (a property of a MemoryInfo object).
bool MemoryGuard::Counter(JS::HandleObject counters, jsid name, std::size_t* bytes) {
  JS::RootedId id(cx_, name);
  JS::RootedValue value(cx_);
  if (!JS_GetPropertyById(cx_, counters, id, &value) || !value.isNumber()) return false;
  *bytes = static_cast<std::size_t>(value.toNumber());
  return true;
}

MemoryGuard::Sample MemoryGuard::TakeSample(const Collected& now) {
  return {platform::HeapBytesInUse(), now.owned};
}

// What the collector records of what things own outside the heap went
// through the allocator too: taken off, it leaves what the allocator handed
// out besides.
std::size_t MemoryGuard::TakenBesides(const Sample& now, const Sample& before) {
  return Growth(now.allocator + before.owned, before.allocator + now.owned);
}

void MemoryGuard::ReadGrowth() {
  const Collected collected = ReadCollector();
  grown_ += Growth(collected.Total(), collectedSeen_);
  collectedSeen_ = collected.Total();
  const auto start = std::chrono::steady_clock::now();
  if (start - sampleTime_ < sampleInterval_) return;
  const Sample sample = TakeSample(collected);
  grown_ += TakenBesides(sample, sample_);
  sample_ = sample;
  sampleTime_ = std::chrono::steady_clock::now();
  sampleInterval_ = std::max<std::chrono::steady_clock::duration>(
      kSampleEvery, (sampleTime_ - start) * kSampleCostShare);
}

void MemoryGuard::Rebase(const Collected& collected, const Sample& sample) {
  grown_ = 0;
  collectedSeen_ = collected.Total();
  sample_ = sample;
  sampleTime_ = std::chrono::steady_clock::now();
}

bool MemoryGuard::Over(JS::HandleObject global, bool now) {
  ReadGrowth();
  if (!now && (grown_ < kRemeasureAfter || measured_ + grown_ <= limit_)) return false;
  // After one collection the texts of the scripts it freed are still
  // counted, which can only make the measure too high.
  Collect(cx_, JS::GCOptions::Normal);
  measured_ = Measure(global);
  if (measured_ > limit_) {
    release_();
    CollectAll(cx_, JS::GCOptions::Shrink);
    measured_ = Measure(global);
  }
  return measured_ > limit_;
}

void MemoryGuard::CollectAll(JSContext* cx, JS::GCOptions options) {
  Collect(cx, JS::GCOptions::Normal);
  Collect(cx, options);
}

void MemoryGuard::Collect(JSContext* cx, JS::GCOptions options) {
  JS::PrepareForFullGC(cx);
  JS::NonIncrementalGC(cx, options, JS::GCReason::API);
}

std::size_t MemoryGuard::Measure(JS::HandleObject global) {
  const Collected collected = ReadCollector();
  const Sample sample = TakeSample(collected);
  Rebase(collected, sample);
  if (collected.Total() > limit_) return collected.Total();
  const std::size_t bound = collected.Total() + walkedAbove_ + TakenBesides(sample, walked_);
  if (bound <= limit_) return bound;
  return Walk(global, collected, sample);
}

// The global's zone and realm thing by thing, with the zone's machine code and
// what the runtime keeps for scripts; the other zones by the collector's
// counts: their cells, and what those own outside the heap. The greater of
// that heap and the collector's counts.
std::size_t MemoryGuard::Walk(JS::HandleObject global, const Collected& collected,
                              const Sample& sample) {
  EngineSizes sizes;
  JS::RootedValue zone(cx_);
  std::size_t things = 0;
  std::size_t code = 0;
  std::size_t ownedByZone = 0;
  if (!sizes.Read(cx_) || !sizes.OfZone(JS::GetObjectZone(global), &things, &code) ||
      !JS_GetProperty(cx_, counters_, "zone", &zone) || !zone.isObject()) {
    return limit_ + 1;
  }
  JS::RootedObject zoneCounters(cx_, &zone.toObject());
  if (!Counter(zoneCounters, ownedName_, &ownedByZone)) return limit_ + 1;
  // Differences of figures read apart, so never taken below nothing.
  const std::size_t otherZones =
      Growth(collected.heap, js::GetGCHeapUsageForObjectZone(global)) +
      Growth(collected.owned, ownedByZone);
  const std::size_t measured = std::max(collected.Total(), things + otherZones) + code +
                               Growth(ScriptBytes(sizes.runtime), scriptsAtStart_);
  walkedAbove_ = measured - collected.Total();
  walked_ = sample;
  return measured;
}

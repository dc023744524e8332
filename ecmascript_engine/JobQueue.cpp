#include "ecmascript_engine/JobQueue.h"

#include <js/CallAndConstruct.h>
#include <jsapi.h>

#include <utility>

JobQueue::JobQueue(JSContext* cx, AfterJob afterJob)
    : afterJob_(std::move(afterJob)), jobs_(cx) {
  JS::SetJobQueue(cx, this);
}

// The jobs run are taken off the front once they are at least half the
// queue, so a job that queues the next one for ever keeps it short, and a
// long queue is moved only as often as it is halved.
void JobQueue::runJobs(JSContext* cx) {
  JS::RootedObject job(cx);
  JS::RootedValue ignored(cx);
  std::size_t next = 0;
  while (next < jobs_.length()) {
    job = jobs_[next++];
    if (!afterJob_(
            JS::Call(cx, JS::UndefinedHandleValue, job, JS::HandleValueArray::empty(), &ignored))) {
      jobs_.clear();
      return;
    }
    if (2 * next >= jobs_.length()) {
      jobs_.erase(jobs_.begin(), jobs_.begin() + next);
      next = 0;
    }
  }
}

JSObject* JobQueue::getIncumbentGlobal(JSContext* cx) { return JS::CurrentGlobalOrNull(cx); }

bool JobQueue::enqueuePromiseJob(JSContext* cx, JS::HandleObject, JS::HandleObject job,
                                 JS::HandleObject, JS::HandleObject) {
  if (jobs_.append(job)) return true;
  JS_ReportOutOfMemory(cx);
  return false;
}

js::UniquePtr<JS::JobQueue::SavedJobQueue> JobQueue::saveJobQueue(JSContext* cx) {
  JS_ReportOutOfMemory(cx);
  return nullptr;
}

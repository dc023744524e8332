// The jobs that promises and async functions queue (reactions to settled
// promises, the rest of an async function after an await), kept in order
// until the engine runs them: after each command, before it returns.
//
// The queue is the context's for as long as it lives (destroy it before the
// context). Its jobs are rooted. Engine thread only.
#pragma once

#include <js/GCVector.h>
#include <js/Promise.h>
#include <js/RootingAPI.h>
#include <js/TypeDecls.h>

#include <functional>

class JobQueue : public JS::JobQueue {
 public:
  // Called after each job with whether it ran to its end (a job that failed
  // has its exception, if any, still pending); true lets the queue run on,
  // false empties it.
  using AfterJob = std::function<bool(bool ran)>;

  // Becomes the context's job queue.
  JobQueue(JSContext* cx, AfterJob afterJob);
  JobQueue(const JobQueue&) = delete;
  JobQueue& operator=(const JobQueue&) = delete;

  // Runs the jobs in the order they were queued, those queued meanwhile
  // included, until none is left or the check after a job says to stop.
  void runJobs(JSContext* cx) override;
  bool empty() const override { return jobs_.empty(); }
  // Drops every job not yet run.
  void Clear() { jobs_.clear(); }

  JSObject* getIncumbentGlobal(JSContext* cx) override;
  bool enqueuePromiseJob(JSContext* cx, JS::HandleObject promise, JS::HandleObject job,
                         JS::HandleObject allocationSite,
                         JS::HandleObject incumbentGlobal) override;

 private:
  // Only a debugger saves a queue, and the scripts have none.
  js::UniquePtr<SavedJobQueue> saveJobQueue(JSContext* cx) override;

  AfterJob afterJob_;
  JS::PersistentRooted<JS::GCVector<JSObject*, 0, js::SystemAllocPolicy>> jobs_;
};

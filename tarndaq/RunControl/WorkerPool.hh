// WorkerPool: the threads that serve the run-control server's connections,
// a fixed number of them, each with a stack of a fixed size. The size is
// chosen, not inherited from the process's stack limit, because the work done
// on these threads (the XML parser's tree, the configuration parser) recurses
// as deep as its own limits allow, and those limits are set to fit it.
//
// One connection occupies one worker until it is closed, so the number of
// workers is the number of clients served at once; further connections wait
// in the queue for a free worker.
#ifndef tarndaq_RunControl_WorkerPool_hh
#define tarndaq_RunControl_WorkerPool_hh

#include <httplib.h>

#include <pthread.h>

#include <condition_variable>
#include <cstddef>
#include <deque>
#include <functional>
#include <mutex>
#include <vector>

namespace tarn {

class WorkerPool : public httplib::TaskQueue {
 public:
  // Starts `workers` threads of `stackBytes` each. Throws std::system_error
  // when a thread cannot be started (the ones already started are stopped).
  WorkerPool(std::size_t workers, std::size_t stackBytes);
  ~WorkerPool() override;

  // Runs `fn` on the next free worker.
  void enqueue(std::function<void()> fn) override;
  // Lets the workers finish every queued job, then joins them. Idempotent.
  void shutdown() override;

 private:
  static void* workerMain(void* self);
  void work();

  std::mutex mutex_;
  std::condition_variable wake_;
  std::deque<std::function<void()>> jobs_;
  bool stopping_ = false;
  std::vector<pthread_t> threads_;
};

}  // namespace tarn

#endif

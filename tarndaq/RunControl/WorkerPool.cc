/*
 * Runs queued connection jobs on a fixed set of pthreads. enqueue() appends to a deque that the
 * workers empty from the front, and one mutex guards both the deque and the stopping flag.
 * shutdown() raises that flag, and each worker keeps taking jobs until the deque is empty, then
 * exits and is joined.
 */
#include "tarndaq/RunControl/WorkerPool.hh"

#include "messagefacility/MessageLogger/MessageLogger.h"

#include <exception>
#include <system_error>

namespace tarn {

WorkerPool::WorkerPool(std::size_t workers, std::size_t stackBytes) {
  pthread_attr_t attr;
  pthread_attr_init(&attr);
  pthread_attr_setstacksize(&attr, stackBytes);
  for (std::size_t i = 0; i < workers; ++i) {
    pthread_t t;
    int const rc = pthread_create(&t, &attr, &WorkerPool::workerMain, this);
    if (rc != 0) {
      pthread_attr_destroy(&attr);
      // The destructor does not run when a constructor throws, so the threads already started are
      // joined here.
      shutdown();
      throw std::system_error(rc, std::generic_category(), "cannot start a run-control worker");
    }
    threads_.push_back(t);
  }
  pthread_attr_destroy(&attr);
}

WorkerPool::~WorkerPool() {
  shutdown();
}

void WorkerPool::enqueue(std::function<void()> fn) {
  {
    std::lock_guard<std::mutex> lock(mutex_);
    jobs_.push_back(std::move(fn));
  }
  wake_.notify_one();
}

void WorkerPool::shutdown() {
  {
    std::lock_guard<std::mutex> lock(mutex_);
    // Set under the mutex, so that no worker can test the flag and then sleep through the
    // notification.
    stopping_ = true;
  }
  wake_.notify_all();
  for (pthread_t t : threads_) pthread_join(t, nullptr);
  threads_.clear();
}

void* WorkerPool::workerMain(void* self) {
  static_cast<WorkerPool*>(self)->work();
  return nullptr;
}

void WorkerPool::work() {
  for (;;) {
    std::function<void()> job;
    {
      std::unique_lock<std::mutex> lock(mutex_);
      wake_.wait(lock, [this] { return stopping_ || !jobs_.empty(); });
      if (jobs_.empty()) return;  // stopping, nothing left
      job = std::move(jobs_.front());
      jobs_.pop_front();
    }
    // A job that throws must not end the process through its worker.
    try {
      // Runs without the mutex, so other workers can take jobs meanwhile.
      job();
    } catch (std::exception const& e) {
      mf::LogError("xmlrpc_commander") << "a connection ended with an error: " << e.what();
    } catch (...) {
      mf::LogError("xmlrpc_commander") << "a connection ended with an unknown error";
    }
  }
}

}  // namespace tarn

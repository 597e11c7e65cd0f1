#pragma once

#include <condition_variable>
#include <functional>
#include <mutex>
#include <queue>
#include <thread>

namespace ge {

// Three worker threads for background tasks. Nothing in the game uses it; the
// director's reset ends it (a no-op when it was never created).
class AsyncTaskPool {
  public:
    enum class TaskType { IO = 0, Network = 1, Other = 2 };

    // One worker: a thread running queued tasks in order.
    class Worker {
      public:
        Worker();
        // Stops the thread: queued tasks and callbacks are dropped without running.
        ~Worker();

        void enqueue(std::function<void()> task);
        bool isStopping();

      private:
        void run();

        std::thread _thread;
        std::queue<std::function<void()>> _tasks;
        std::queue<std::pair<std::function<void(void*)>, void*>> _callbacks;
        std::mutex _queueMutex;
        std::condition_variable _condition;
        bool _stop = false;
    };

    static AsyncTaskPool* getInstance();
    static void destroyInstance();

    void enqueue(TaskType type, std::function<void()> task);
    Worker& worker(TaskType type) { return _workers[static_cast<int>(type)]; }

  private:
    AsyncTaskPool() = default;
    // Ends the workers from the last slot to the first.
    ~AsyncTaskPool();

    Worker _workers[3];
};

}  // namespace ge

#include "foundation/AsyncTaskPool.h"

#include <new>

namespace ge {

namespace {
AsyncTaskPool* asyncTaskPool = nullptr;
}

// The thread starts only once the queues, mutex and condition variable exist.
AsyncTaskPool::Worker::Worker() {
    _thread = std::thread([this] { run(); });
}

AsyncTaskPool::Worker::~Worker() {
    {
        std::lock_guard<std::mutex> lock(_queueMutex);
        _stop = true;
        _tasks = {};
        _callbacks = {};
    }
    _condition.notify_all();
    if (_thread.joinable()) _thread.join();
}

void AsyncTaskPool::Worker::enqueue(std::function<void()> task) {
    {
        std::lock_guard<std::mutex> lock(_queueMutex);
        if (_stop) return;
        _tasks.push(std::move(task));
    }
    _condition.notify_one();
}

bool AsyncTaskPool::Worker::isStopping() {
    std::lock_guard<std::mutex> lock(_queueMutex);
    return _stop;
}

void AsyncTaskPool::Worker::run() {
    for (;;) {
        std::function<void()> task;
        {
            std::unique_lock<std::mutex> lock(_queueMutex);
            _condition.wait(lock, [this] { return _stop || !_tasks.empty(); });
            if (_stop) return;
            task = std::move(_tasks.front());
            _tasks.pop();
        }
        task();
    }
}

AsyncTaskPool* AsyncTaskPool::getInstance() {
    if (!asyncTaskPool) asyncTaskPool = new (std::nothrow) AsyncTaskPool();
    return asyncTaskPool;
}

void AsyncTaskPool::destroyInstance() {
    delete asyncTaskPool;
    asyncTaskPool = nullptr;
}

AsyncTaskPool::~AsyncTaskPool() {
    // Members end in reverse order of declaration, so the array's elements go from the
    // last slot to the first.
}

void AsyncTaskPool::enqueue(TaskType type, std::function<void()> task) {
    worker(type).enqueue(std::move(task));
}

}  // namespace ge

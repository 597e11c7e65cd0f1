#pragma once

#include "network/HttpRequest.h"
#include "network/HttpResponse.h"

#include <atomic>
#include <condition_variable>
#include <deque>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

namespace ge {
class Scheduler;
}

namespace ge::network {

class CookieJar;

// Performs HTTP requests without blocking the main loop. Requests wait in one
// first-in, first-out queue and are performed one at a time on one worker
// thread; each response reaches its request's callback on the main thread,
// through the scheduler's main-thread queue, during the next frame's update.
class HttpClient {
  public:
    static HttpClient* getInstance();
    // Stops the worker (an exchange in flight is cut short) and destroys the
    // client; responses not yet delivered are dropped without their callbacks.
    static void destroyInstance();

    // Queues the request; the client holds it until its callback has returned.
    // Main thread only.
    void send(HttpRequest* request);

    // Seconds that one whole exchange may take (default 30).
    void setTimeoutForConnect(int seconds) { _timeoutForConnect = seconds; }
    int getTimeoutForConnect() const { return _timeoutForConnect; }
    // Kept for callers; the transport applies only the connect timeout to the
    // whole exchange.
    void setTimeoutForRead(int seconds) { _timeoutForRead = seconds; }
    int getTimeoutForRead() const { return _timeoutForRead; }

    // The scheduler that runs the callbacks (retained); by default the
    // director's, taken when the worker starts. Test and tool option: set before
    // the first send.
    void setScheduler(Scheduler* scheduler);

    virtual ~HttpClient();

  protected:
    HttpClient();

    // A reply as the worker produced it; it becomes an HttpResponse on the main
    // thread, where all reference counting happens.
    struct Outcome {
        HttpRequest* request = nullptr;  // carries the reference the request queue held
        bool succeeded = false;
        std::vector<char> data;
        std::vector<char> header;
        long code = 0;
        std::string error;
    };

    bool lazyInitThread();
    void networkThread();
    void processResponse(Outcome& outcome, char* errorBuffer);
    void dispatchResponseCallbacks();

  private:
    static constexpr size_t kErrorBufferSize = 256;

    std::atomic<int> _timeoutForConnect{30};
    std::atomic<int> _timeoutForRead{60};
    Scheduler* _scheduler = nullptr;

    std::mutex _requestQueueMutex;
    std::mutex _responseQueueMutex;
    std::condition_variable _sleepCondition;
    std::deque<HttpRequest*> _requestQueue;  // guarded by _requestQueueMutex
    std::deque<Outcome> _responseQueue;      // guarded by _responseQueueMutex
    bool _stopping = false;                  // guarded by _requestQueueMutex
    std::atomic<bool> _cancel{false};
    std::thread _worker;

    char _errorBuffer[kErrorBufferSize] = {0};  // the worker's
    // Cookies and certificate pinning stay off while these names are empty.
    std::string _cookieFilename;
    std::string _sslFilename;
    std::unique_ptr<CookieJar> _cookieJar;  // the worker's
};

}  // namespace ge::network

/*
 * Runs HTTP requests on one worker thread and hands their results back on the main thread. send
 * takes two references on the request and queues it. The worker waits on the condition variable
 * and pops one request at a time. It builds a URL request from the request's type, headers, body
 * and cookie, runs it through the connection, and pushes the result as an Outcome onto the
 * response queue. For each outcome it posts one function to the scheduler; on the main thread that
 * function wraps the outcome in an HttpResponse, calls the request's callback and drops both
 * references. The scheduler must be settled before the first send, since the worker copies it once
 * when it starts.
 */
#include "network/HttpClient.h"

#include "foundation/DirectorServices.h"
#include "foundation/Log.h"
#include "foundation/Scheduler.h"
#include "network/CookieJar.h"
#include "platform/ios/HttpAsynConnection.h"

#include <strings.h>

#include <cstdio>
#include <cstring>
#include <new>

namespace ge::network {

namespace {

// The process-wide client. destroyInstance and the destructor clear it, and the worker and the
// posted functions read it to tell whether this client is still the live one.
std::atomic<HttpClient*> gInstance{nullptr};

const char* methodFor(HttpRequest::Type type) {
    switch (type) {
        case HttpRequest::Type::POST:
            return "POST";
        case HttpRequest::Type::PUT:
            return "PUT";
        case HttpRequest::Type::DELETE:
            return "DELETE";
        // A request whose type names no method goes out as the transport's
        // default, GET.
        default:
            return "GET";
    }
}

// Sets a header field the way a URL request does: names compare without case,
// and a later value replaces an earlier one in its place.
void setHeaderField(host::UrlRequest& request, const std::string& name, const std::string& value) {
    // A linear scan: the first field whose name matches takes the value, and the name keeps its
    // first spelling. For example, "content-type" sent after "Content-Type" leaves the field named
    // "Content-Type".
    for (auto& field : request.headers) {
        if (strcasecmp(field.first.c_str(), name.c_str()) == 0) {
            field.second = value;
            return;
        }
    }
    request.headers.emplace_back(name, value);
}

// Drops the last extension: "certs/pin.der" gives "certs/pin", and a name with no dot comes back
// whole.
std::string baseName(const std::string& fileName) {
    size_t dot = fileName.rfind('.');
    return dot == std::string::npos ? fileName : fileName.substr(0, dot);
}

}  // namespace

// Creates the client on first use. If allocation fails the result is null, the singleton stays
// null, and the next call tries again.
HttpClient* HttpClient::getInstance() {
    HttpClient* client = gInstance.load();
    if (!client) {
        client = new (std::nothrow) HttpClient();
        gInstance = client;
    }
    return client;
}

void HttpClient::destroyInstance() {
    // Clearing the singleton before deleting means posted functions that run later find null and
    // do nothing.
    HttpClient* client = gInstance.exchange(nullptr);
    delete client;
}

HttpClient::HttpClient() = default;

void HttpClient::setScheduler(Scheduler* scheduler) {
    if (_worker.joinable()) {
        log("HttpClient: set scheduler: the worker has started; keeping the scheduler it uses");
        return;
    }
    // Held so that the worker never posts to a scheduler that is gone.
    if (scheduler) scheduler->retain();
    if (_scheduler) _scheduler->release();
    _scheduler = scheduler;
}

HttpClient::~HttpClient() {
    // Clearing the singleton first stops the worker from posting any more functions for this
    // client.
    if (gInstance.load() == this) gInstance = nullptr;
    {
        std::lock_guard<std::mutex> lock(_requestQueueMutex);
        // The flag is set under the request mutex so the worker cannot miss the change between
        // testing its wait predicate and going to sleep.
        _stopping = true;
    }
    // _cancel reaches the transport through urlRequest.cancel, so a running exchange ends early
    // instead of holding up the join.
    _cancel = true;
    _sleepCondition.notify_one();
    // The worker must be gone before the queues, the mutexes and the condition
    // variable it uses are destroyed.
    if (_worker.joinable()) _worker.join();

    // Saves the cookies gathered during the session. The worker is joined, so no other thread
    // touches the jar now.
    if (!_cookieFilename.empty() && _cookieJar) _cookieJar->writeCookieFile();

    // Everything undelivered is dropped here, on the main thread: each request
    // still carries the queue's reference and the one the send took for delivery.
    for (HttpRequest* request : _requestQueue) {
        request->release();
        request->release();
    }
    _requestQueue.clear();
    for (Outcome& outcome : _responseQueue) {
        outcome.request->release();
        outcome.request->release();
    }
    _responseQueue.clear();
    if (_scheduler) _scheduler->release();
}

void HttpClient::send(HttpRequest* request) {
    // Starts the worker on first use, even when the request is null.
    lazyInitThread();
    if (!request) return;
    request->retain();  // dropped after the callback
    {
        std::lock_guard<std::mutex> lock(_requestQueueMutex);
        request->retain();  // the queue's; travels with the request to the worker and back
        _requestQueue.push_back(request);
    }
    _sleepCondition.notify_one();
}

bool HttpClient::lazyInitThread() {
    // The worker starts once; later calls return at once. Every path returns true.
    if (_worker.joinable()) return true;
    if (!_scheduler) {
        DirectorServices* director = DirectorServices::get();
        if (director) setScheduler(director->getScheduler());
    }
    if (!_scheduler) log("HttpClient: start: no scheduler; responses will not be delivered");
    _worker = std::thread([this] { networkThread(); });
    return true;
}

void HttpClient::networkThread() {
    // Copied once: setScheduler refuses changes after the worker starts, so this stays the
    // scheduler in use.
    Scheduler* scheduler = _scheduler;
    for (;;) {
        HttpRequest* request = nullptr;
        {
            std::unique_lock<std::mutex> lock(_requestQueueMutex);
            _sleepCondition.wait(lock, [this] { return _stopping || !_requestQueue.empty(); });
            // Stopping wins over queued work, and requests still queued are left for the
            // destructor to release.
            if (_stopping) break;
            request = _requestQueue.front();
            _requestQueue.pop_front();
        }

        Outcome outcome;
        outcome.request = request;
        // Blocks the worker for the whole exchange. _errorBuffer is written only here, on this
        // thread.
        processResponse(outcome, _errorBuffer);

        {
            std::lock_guard<std::mutex> lock(_responseQueueMutex);
            _responseQueue.push_back(std::move(outcome));
        }
        // With no scheduler, outcomes pile up in the response queue until the destructor drops
        // them.
        if (gInstance.load() == this && scheduler) {
            // One post per response. The posted function finds the client again
            // through the singleton, so it is harmless after the client is gone.
            scheduler->performFunctionInMainThread([] {
                if (HttpClient* client = gInstance.load()) client->dispatchResponseCallbacks();
            });
        }
    }
}

// Runs one exchange synchronously. It fills outcome with either an error (code -1, succeeded
// false) or the status code, the header text and the body.
void HttpClient::processResponse(Outcome& outcome, char* errorBuffer) {
    HttpRequest* request = outcome.request;
    HttpRequest::Type type = request->getRequestType();

    host::UrlRequest urlRequest;
    urlRequest.method = methodFor(type);
    urlRequest.url = request->getUrl();
    // The connect timeout covers the whole exchange; _timeoutForRead is not read here.
    urlRequest.timeoutSeconds = _timeoutForConnect.load();
    urlRequest.maxBodyBytes = request->getMaxResponseDataSize();

    std::string refusal;
    for (const std::string& entry : request->getHeaders()) {
        // A line break inside an entry would let it smuggle further header lines
        // or a second request onto the wire.
        if (entry.find_first_of("\r\n") != std::string::npos) {
            refusal = "header entry holds a line break: request not sent";
            break;
        }
        // "Accept:text/html" gives the name "Accept" and the value "text/html", and any space
        // after the colon stays in the value. An entry with no colon serves as both name and
        // value.
        size_t colon = entry.find(':');
        if (colon == std::string::npos) {
            setHeaderField(urlRequest, entry, entry);
        } else {
            setHeaderField(urlRequest, entry.substr(0, colon), entry.substr(colon + 1));
        }
    }
    // Only POST and PUT carry a body, and an empty body is not sent. PUT always gets the form
    // content type, replacing any the caller set; POST keeps the caller's.
    if (type == HttpRequest::Type::POST || type == HttpRequest::Type::PUT) {
        if (type == HttpRequest::Type::PUT) {
            setHeaderField(urlRequest, "Content-Type", "application/x-www-form-urlencoded");
        }
        if (!request->getRequestData().empty()) {
            urlRequest.body = request->getRequestData();
            urlRequest.sendBody = true;
        }
    }

    if (!_cookieFilename.empty()) {
        // The jar is created on the first request that needs it and then lives on the worker.
        if (!_cookieJar) {
            _cookieJar.reset(new CookieJar());
            _cookieJar->setCookieFilename(_cookieFilename);
        }
        if (const CookieRecord* cookie = _cookieJar->findCookieForUrl(urlRequest.url)) {
            // Sends only the one cookie the jar finds for this URL, as "name=value".
            setHeaderField(urlRequest, "Cookie", cookie->name + "=" + cookie->value);
        }
    }

    HttpAsynConnection connection;
    connection.setSrcURL(urlRequest.url);
    if (!_sslFilename.empty()) connection.setSslFile(baseName(_sslFilename));
    // Shares the client's cancel flag, so the destructor can stop this exchange.
    urlRequest.cancel = &_cancel;
    if (refusal.empty()) {
        connection.startRequest(urlRequest);
    } else {
        // A refused request takes the failure path, so the caller sees a failed response that
        // carries the refusal text.
        connection.connectionDidFailWithError({"GEConnectionDomain", -1, refusal});
    }

    if (const HttpAsynConnection::Error* error = connection.getConnError()) {
        // The message is cut to the 255 characters the buffer holds plus its terminator.
        // outcome.error copies it, so the next request may reuse the buffer.
        snprintf(errorBuffer, kErrorBufferSize, "%s", error->localizedDescription.c_str());
        outcome.code = -1;
        outcome.succeeded = false;
        outcome.error = errorBuffer;
        log("HttpClient: %s: %s", urlRequest.url.c_str(), errorBuffer);
        return;
    }

    outcome.code = connection.getResponseCode();
    if (!_cookieFilename.empty() && _cookieJar) {
        for (const host::UrlCookie& cookie : connection.getResponseCookies()) {
            CookieRecord record;
            record.domain = cookie.domain;
            record.tailmatch = true;
            record.path = cookie.path;
            record.secure = cookie.secure;
            record.name = cookie.name;
            record.value = cookie.value;
            // The expiry is stored as decimal text; every response cookie is stored with tailmatch
            // set.
            record.expires = std::to_string(cookie.expires);
            _cookieJar->addOrReplaceCookie(record);
        }
    }
    // Code 200 with status text "OK" and one field gives "HTTP/1.1 200 OK\nContent-Type:
    // text/html". The string is never empty, so pop_back always removes the final newline.
    std::string header = "HTTP/1.1 " + std::to_string(outcome.code) + " " + connection.getStatusString() + "\n";
    for (const auto& [name, value] : connection.getResponseHeader()) header += name + ": " + value + "\n";
    if (!header.empty()) header.pop_back();
    outcome.header.assign(header.begin(), header.end());
    outcome.data = connection.getResponseData();
    outcome.succeeded = true;
}

// Delivers one outcome per call, matching the one post per response; this runs on the main thread.
void HttpClient::dispatchResponseCallbacks() {
    Outcome outcome;
    {
        std::lock_guard<std::mutex> lock(_responseQueueMutex);
        if (_responseQueue.empty()) return;
        outcome = std::move(_responseQueue.front());
        _responseQueue.pop_front();
    }
    HttpRequest* request = outcome.request;
    HttpResponse* response = new (std::nothrow) HttpResponse(request);
    // The request now holds the send's reference and the response's.
    request->release();  // the queue's reference; the response now holds one
    if (!response) {
        log("HttpClient: deliver: out of memory for the response to %s", request->getUrl().c_str());
        // Drops the send's reference, since no callback will run.
        request->release();
        return;
    }
    response->setSucceed(outcome.succeeded);
    response->setResponseCode(outcome.code);
    response->setResponseData(outcome.data);
    response->setResponseHeader(outcome.header);
    response->setErrorBuffer(outcome.error.c_str());

    // The std::function wins over target and selector. With neither set, the response is built and
    // dropped unseen.
    if (request->getCallback()) {
        request->getCallback()(this, response);
    } else if (request->getTarget() && request->getSelector()) {
        (request->getTarget()->*request->getSelector())(this, response);
    }
    // Releasing the response drops its hold on the request. The last release then drops the send's
    // reference, which destroys the request unless the caller kept one of its own.
    response->release();
    request->release();
}

}  // namespace ge::network

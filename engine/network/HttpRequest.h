#pragma once

#include "foundation/Ref.h"

#include <cstddef>
#include <functional>
#include <string>
#include <vector>

namespace ge::network {

class HttpClient;
class HttpResponse;

using SEL_HttpResponse = void (Ref::*)(HttpClient* client, HttpResponse* response);
#define httpresponse_selector(_SELECTOR) (ge::network::SEL_HttpResponse)(&_SELECTOR)

// One HTTP request. Made with new (count 1, not autoreleased); the client keeps
// it alive until its callback has returned, so the caller may release it right
// after sending.
class HttpRequest : public Ref {
  public:
    enum class Type { GET = 0, POST = 1, PUT = 2, DELETE = 3, UNKNOWN = 4 };
    using Callback = std::function<void(HttpClient* client, HttpResponse* response)>;

    HttpRequest() = default;
    ~HttpRequest() override;

    void setRequestType(Type type) { _requestType = type; }
    Type getRequestType() const { return _requestType; }

    // Absolute URL, UTF-8.
    void setUrl(const std::string& url) { _url = url; }
    const std::string& getUrl() const { return _url; }

    // The body; sent only with POST and PUT.
    void setRequestData(const char* buffer, size_t length) { _requestData.assign(buffer, buffer + length); }
    const std::vector<char>& getRequestData() const { return _requestData; }
    size_t getRequestDataSize() const { return _requestData.size(); }

    void setTag(const std::string& tag) { _tag = tag; }
    const std::string& getTag() const { return _tag; }

    // Member-function callback on a target, which the request retains.
    void setResponseCallback(Ref* target, SEL_HttpResponse selector);
    Ref* getTarget() const { return _target; }
    SEL_HttpResponse getSelector() const { return _selector; }

    // Preferred over target and selector when both are set.
    void setResponseCallback(const Callback& callback) { _callback = callback; }
    const Callback& getCallback() const { return _callback; }

    void setUserData(void* userData) { _userData = userData; }
    void* getUserData() const { return _userData; }

    // One entry per header: name, ':', value.
    void setHeaders(const std::vector<std::string>& headers) { _headers = headers; }
    const std::vector<std::string>& getHeaders() const { return _headers; }

    // The longest response body taken, in bytes (default 64 MiB). A response that
    // declares a longer body, or whose body grows past it, fails as soon as that is
    // known: nothing more of it is read, and the response carries no data.
    void setMaxResponseDataSize(size_t bytes) { _maxResponseDataSize = bytes; }
    size_t getMaxResponseDataSize() const { return _maxResponseDataSize; }

  protected:
    Type _requestType = Type::UNKNOWN;
    std::string _url;
    std::vector<char> _requestData;
    std::string _tag;
    Ref* _target = nullptr;
    SEL_HttpResponse _selector = nullptr;
    Callback _callback;
    void* _userData = nullptr;
    std::vector<std::string> _headers;
    size_t _maxResponseDataSize = 64u * 1024u * 1024u;
};

// A value for a URL query or a form body: letters, digits and "-._~" as they
// are, every other byte as %XX, so the value can add no field or part of its own.
std::string percentEncode(const std::string& text);

}  // namespace ge::network

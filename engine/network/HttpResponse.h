#pragma once

#include "foundation/Ref.h"
#include "network/HttpRequest.h"

#include <string>
#include <vector>

namespace ge::network {

// The answer to one request, handed to the request's callback on the main
// thread. succeeded is false only when no reply arrived; any HTTP status is a
// success whose code tells the rest.
class HttpResponse : public Ref {
  public:
    // Retains the request; the response's destruction releases it.
    explicit HttpResponse(HttpRequest* request);
    ~HttpResponse() override;

    HttpRequest* getHttpRequest() const { return _pHttpRequest; }

    void setSucceed(bool succeeded) { _succeed = succeeded; }
    bool isSucceed() const { return _succeed; }

    void setResponseData(const std::vector<char>& data) { _responseData = data; }
    std::vector<char>* getResponseData() { return &_responseData; }

    // The header text: a status line "HTTP/1.1 <code> <text>", then one
    // "Name: value" line per field, lines joined by '\n', UTF-8.
    void setResponseHeader(const std::vector<char>& header) { _responseHeader = header; }
    std::vector<char>* getResponseHeader() { return &_responseHeader; }

    // The HTTP status code, or -1 when the connection failed.
    void setResponseCode(long code) { _responseCode = code; }
    long getResponseCode() const { return _responseCode; }

    void setErrorBuffer(const char* text) { _errorBuffer = text ? text : ""; }
    const char* getErrorBuffer() const { return _errorBuffer.c_str(); }

  protected:
    HttpRequest* _pHttpRequest = nullptr;
    bool _succeed = false;
    std::vector<char> _responseData;
    std::vector<char> _responseHeader;
    long _responseCode = 0;
    std::string _errorBuffer;
};

}  // namespace ge::network

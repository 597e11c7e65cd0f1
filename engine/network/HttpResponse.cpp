/*
 * Holds a reference to its request for the response's whole life.
 */
#include "network/HttpResponse.h"

namespace ge::network {

HttpResponse::HttpResponse(HttpRequest* request) : _pHttpRequest(request) {
    if (_pHttpRequest) _pHttpRequest->retain();
}

HttpResponse::~HttpResponse() {
    if (_pHttpRequest) _pHttpRequest->release();
}

}  // namespace ge::network

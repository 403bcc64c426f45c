// An HTTP/1.1 request: what a client writes for the wire and what a server
// parses back from received text. Every member uses the request's allocator.
#pragma once

#include "Os/QelAllocator.h"
#include "Os/QelString.h"
#include "Os/QelStringPair.h"
#include "Types/QelTypes.h"
#include "Utils/QelUri.h"

struct QelHttpRequest {
  QelAllocator* allocator;
  QelString method;                                // "GET", "POST", ...
  QelString target;                                // the URI text the request was made for
  QelString version;                               // "1.1" after construction
  QelVector_QelPair_QelString__QelString headers;  // insertion order, duplicates allowed
  QelString body;
  QelUri uri;  // scheme, host and port say where to connect; the rest forms the request line
};

// Null, with nothing left built, when memory runs out or the URI text does
// not parse.
QelHttpRequest* QelHttpRequestConstruct(QelHttpRequest* request, const char* uri, const char* method,
                                        QelAllocator* allocator);
QelHttpRequest* QelHttpRequestConstructCopy(QelHttpRequest* request, const QelHttpRequest* other);
// Parses a received request head and body; null when the request line lacks
// a token, or when memory runs out.
QelHttpRequest* QelHttpRequestConstructFromText(QelHttpRequest* request, const char* text, QelSizeT length,
                                                QelAllocator* allocator);
void QelHttpRequestDestruct(QelHttpRequest* request);
// Null, request unchanged, when memory runs out.
QelHttpRequest* QelHttpRequestAssign(QelHttpRequest* request, const QelHttpRequest* other);

QelUri* QelHttpRequestGetUri(QelHttpRequest* request);
QelAllocator* QelHttpRequestGetAllocator(const QelHttpRequest* request);

// Appends a header; null when memory runs out.
QelHttpRequest* QelHttpRequestAddHeader(QelHttpRequest* request, const char* name, const char* value);
// The value of the first header of that name (ASCII case ignored), or null.
const char* QelHttpRequestGetHeader(const QelHttpRequest* request, const char* name);
QelHttpRequest* QelHttpRequestSetBody(QelHttpRequest* request, const QelString* body);

// Appends the request text to `out`; false at the first append that fails
// (out then holds a partial text).
QelBool QelHttpRequestFormat(const QelHttpRequest* request, QelString* out);

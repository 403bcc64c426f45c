// An HTTP/1.1 response: parsed from a received head by a client (the body is
// appended by the connection), written for the wire by a server.
#pragma once

#include "Os/QelAllocator.h"
#include "Os/QelDataBuffer.h"
#include "Os/QelString.h"
#include "Os/QelStringPair.h"
#include "Types/QelTypes.h"

struct QelHttpResponse {
  QelAllocator* allocator;
  QelInt statusCode;      // 0 after construction
  QelString contentType;  // "text/html" after construction
  QelInt contentLength;   // from "Content-Length", or the sum of the chunk sizes
  QelDataBuffer body;
  QelVector_QelPair_QelString__QelString headers;  // insertion order
};

QelHttpResponse* QelHttpResponseConstruct(QelHttpResponse* response, QelAllocator* allocator);
void QelHttpResponseDestruct(QelHttpResponse* response);

QelInt QelHttpResponseGetStatusCode(const QelHttpResponse* response);
void QelHttpResponseSetStatusCode(QelHttpResponse* response, QelInt code);

QelBool QelHttpResponseAddHeader(QelHttpResponse* response, const char* name, const char* value);
// The value of the first header of that name (ASCII case ignored), or null.
const char* QelHttpResponseGetHeader(const QelHttpResponse* response, const char* name);

const QelUint8* QelHttpResponseGetBody(const QelHttpResponse* response);
QelSizeT QelHttpResponseGetBodySize(const QelHttpResponse* response);
// Replaces the content type and the body; the content length is left alone.
QelBool QelHttpResponseSetBody(QelHttpResponse* response, const char* contentType, const QelString* body);
// Appends `contentLength` bytes of text, or the C text when that is 0.
QelBool QelHttpResponseAppendBody(QelHttpResponse* response, const char* text);

// Reads the status line and the headers of a received head (the text up to
// its first blank line); true when the status line parsed.
QelBool QelHttpResponseParseHead(QelHttpResponse* response, const char* text, QelSizeT length);
// Writes status line, headers, content type, length and body into `out`;
// false, out unchanged, when it cannot be reserved.
QelBool QelHttpResponseFormat(const QelHttpResponse* response, QelDataBuffer* out);

// The reason phrase of a status code, its class name, or null.
const char* QelHttpStatusGetReason(QelInt code);

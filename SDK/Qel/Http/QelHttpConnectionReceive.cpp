// Assembling received bytes into one message: the head, then a body framed by
// "Content-Length" or decoded in place from chunked coding; delivery of the
// finished exchange.
#include "Http/Private/QelHttpConnectionPrivate.h"
#include "Http/Private/QelHttpHeadText.h"
#include "Http/Private/QelHttpLog.h"
#include "Http/Private/QelHttpResponseBody.h"

#include <string_view>

namespace {

using qel::http::kHeadEnd;

std::string_view BufferOf(const QelHttpConnection* connection) {
  return std::string_view(QelStringCStr(&connection->receiveBuffer), QelStringLength(&connection->receiveBuffer));
}

int HexDigit(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  return -1;
}

// A chunk size line's number: hexadecimal digits, then only blanks. False
// for anything else and for a size the message limit could never hold, so
// that no later offset arithmetic can wrap.
bool ParseChunkSize(std::string_view text, QelSizeT* size) {
  QelSizeT digits = 0;
  QelSizeT value = 0;
  for (; digits < text.size() && HexDigit(text[digits]) >= 0; ++digits) {
    value = value * 16 + static_cast<QelSizeT>(HexDigit(text[digits]));
    if (value > QEL_HTTP_MAX_MESSAGE_SIZE) return false;
  }
  if (digits == 0) return false;
  for (QelSizeT i = digits; i < text.size(); ++i) {
    if (text[i] != ' ' && text[i] != '\t') return false;
  }
  *size = value;
  return true;
}

enum class Decoded { Waiting, Complete, Malformed };

// The last chunk's line, the trailer fields and the empty line that ends them
// are taken off together, and only once all of them are in: bytes after them
// belong to the next message.
Decoded ReadLastChunk(QelHttpConnection* connection) {
  const std::string_view bytes = BufferOf(connection);
  const QelSizeT lineEnd = bytes.find("\r\n", connection->chunkPosition);
  if (lineEnd == std::string_view::npos) return Decoded::Waiting;
  // Without trailers the empty line follows the last chunk's line at once.
  const QelSizeT trailerEnd = bytes.find(kHeadEnd, lineEnd);
  if (trailerEnd == std::string_view::npos) return Decoded::Waiting;
  QelStringErase(&connection->receiveBuffer, connection->chunkPosition,
                 trailerEnd + kHeadEnd.size() - connection->chunkPosition);
  if (connection->role == QEL_HTTPCONNECTION_ROLE_Client) {
    connection->response->contentLength = static_cast<QelInt>(connection->contentLength);
  }
  connection->state = QEL_HTTPMESSAGE_STATE_Complete;
  return Decoded::Complete;
}

// Works in place: size lines, the line breaks after chunk data and the
// trailer are erased, so the body lies contiguous right after the head.
// Extensions after ";" and trailer fields are ignored.
Decoded ReadChunks(QelHttpConnection* connection) {
  QelString* buffer = &connection->receiveBuffer;
  for (;;) {
    const std::string_view bytes = BufferOf(connection);
    switch (connection->chunkState) {
      case QEL_HTTPCHUNK_STATE_SizeLine: {
        const QelSizeT end = bytes.find_first_of(";\r", connection->chunkPosition);
        if (end == std::string_view::npos) return Decoded::Waiting;
        QelSizeT size = 0;
        if (!ParseChunkSize(bytes.substr(connection->chunkPosition, end - connection->chunkPosition), &size) ||
            connection->contentLength + size > QEL_HTTP_MAX_MESSAGE_SIZE) {
          return Decoded::Malformed;
        }
        connection->chunkSize = size;
        connection->chunkState = QEL_HTTPCHUNK_STATE_SkipSizeLine;
        break;
      }
      case QEL_HTTPCHUNK_STATE_SkipSizeLine: {
        if (connection->chunkSize == 0) return ReadLastChunk(connection);
        const QelSizeT lineEnd = bytes.find("\r\n", connection->chunkPosition);
        if (lineEnd == std::string_view::npos) return Decoded::Waiting;
        QelStringErase(buffer, connection->chunkPosition, lineEnd + 2 - connection->chunkPosition);
        connection->chunkState = QEL_HTTPCHUNK_STATE_Data;
        break;
      }
      case QEL_HTTPCHUNK_STATE_Data: {
        // Both terms are below the message limit, so the sum cannot wrap.
        const QelSizeT dataEnd = connection->chunkPosition + connection->chunkSize;
        if (bytes.size() < dataEnd + 2) return Decoded::Waiting;
        if (bytes.substr(dataEnd, 2) != "\r\n") return Decoded::Malformed;
        connection->contentLength += connection->chunkSize;
        connection->chunkPosition = dataEnd;
        QelStringErase(buffer, dataEnd, 2);
        connection->chunkState = QEL_HTTPCHUNK_STATE_SizeLine;
        connection->chunkSize = 0;
        break;
      }
      default: return Decoded::Malformed;
    }
  }
}

// Content-Length framing: complete once the body bytes reach the length. A
// body that ends with the connection is complete only then.
void CountBody(QelHttpConnection* connection) {
  connection->bodyReceived = QelStringLength(&connection->receiveBuffer) - connection->bodyStart;
  if (connection->bodyUntilClose) return;
  if (connection->bodyReceived >= connection->contentLength) connection->state = QEL_HTTPMESSAGE_STATE_Complete;
}

Decoded ReadBody(QelHttpConnection* connection) {
  if (connection->chunked) return ReadChunks(connection);
  CountBody(connection);
  return Decoded::Waiting;
}

// A server connection gets its own request and response records, the
// request from the head alone: its body is framed afterwards.
bool ParseRequestHead(QelHttpConnection* connection) {
  QelAllocator* allocator = connection->allocator;
  auto* request = static_cast<QelHttpRequest*>(QelAllocatorAllocate(allocator, sizeof(QelHttpRequest)));
  auto* response = static_cast<QelHttpResponse*>(QelAllocatorAllocate(allocator, sizeof(QelHttpResponse)));
  const std::string_view head = BufferOf(connection).substr(0, connection->bodyStart);
  const bool requestBuilt =
      request != nullptr && QelHttpRequestConstructFromText(request, head.data(), head.size(), allocator) != nullptr;
  const bool responseBuilt = response != nullptr && QelHttpResponseConstruct(response, allocator) != nullptr;
  if (requestBuilt && responseBuilt) {
    connection->request = request;
    connection->response = response;
    connection->state = QEL_HTTPMESSAGE_STATE_ReadingRequestBody;
    return true;
  }
  if (requestBuilt) QelHttpRequestDestruct(request);
  if (responseBuilt) QelHttpResponseDestruct(response);
  if (request != nullptr) QelAllocatorDeallocate(allocator, request, sizeof(QelHttpRequest));
  if (response != nullptr) QelAllocatorDeallocate(allocator, response, sizeof(QelHttpResponse));
  return false;
}

enum class Head { Parsed, Interim, Unparseable };

// An informational answer the client did not ask to end its exchange with:
// every 1xx except a switch of protocols it asked for.
bool IsInterim(const QelHttpConnection* connection, QelInt status) {
  if (status < 100 || status > 199) return false;
  return status != 101 || QelHttpRequestGetHeader(connection->request, "Upgrade") == nullptr;
}

// Answers that never carry a body, whatever their head announces.
bool HasNoBody(const QelHttpConnection* connection, QelInt status) {
  return status == 101 || status == 204 || status == 304 || QelStringEqualCStr(&connection->request->method, "HEAD");
}

// The status code of the head at the start of the buffer.
bool PeekStatus(const QelHttpConnection* connection, QelInt* status) {
  QelString scratch;
  QelStringConstructDefault(&scratch, connection->allocator);
  const std::string_view bytes = BufferOf(connection);
  qel::http::HeadLines lines(qel::http::HeadOf(bytes.data(), bytes.size()));
  std::string_view statusLine;
  const bool read = lines.Next(&statusLine) && qel::http::ReadStatusLine(statusLine, status, &scratch);
  QelStringDestruct(&scratch);
  return read;
}

bool IsChunked(const char* transferEncoding) {
  return transferEncoding != nullptr && std::string_view(transferEncoding) == "chunked";
}

// Reads the head at the start of the buffer and decides how its body is
// framed: chunks, a length, the end of the connection (answers only), or no
// body at all.
Head ParseHead(QelHttpConnection* connection, QelSizeT headEnd) {
  connection->bodyStart = headEnd + kHeadEnd.size();
  const char* contentLength;
  const char* transferEncoding;
  if (connection->state == QEL_HTTPMESSAGE_STATE_RequestSent) {
    QelInt status = 0;
    if (!PeekStatus(connection, &status)) return Head::Unparseable;
    if (IsInterim(connection, status)) return Head::Interim;
    const std::string_view bytes = BufferOf(connection);
    if (!QelHttpResponseParseHead(connection->response, bytes.data(), bytes.size())) return Head::Unparseable;
    connection->state = QEL_HTTPMESSAGE_STATE_ReadingResponseBody;
    if (HasNoBody(connection, status)) {
      connection->state = QEL_HTTPMESSAGE_STATE_Complete;
      return Head::Parsed;
    }
    contentLength = QelHttpResponseGetHeader(connection->response, "Content-Length");
    transferEncoding = QelHttpResponseGetHeader(connection->response, "Transfer-Encoding");
  } else {
    if (!ParseRequestHead(connection)) return Head::Unparseable;
    contentLength = QelHttpRequestGetHeader(connection->request, "Content-Length");
    transferEncoding = QelHttpRequestGetHeader(connection->request, "Transfer-Encoding");
  }
  if (IsChunked(transferEncoding)) {
    connection->chunked = true;
    return Head::Parsed;
  }
  if (contentLength == nullptr) {
    // A request without a length has no body; an answer without one ends
    // when the server closes the connection.
    if (connection->role == QEL_HTTPCONNECTION_ROLE_Server) {
      connection->state = QEL_HTTPMESSAGE_STATE_Complete;
    } else {
      connection->bodyUntilClose = true;
    }
    return Head::Parsed;
  }
  QelInt length = 0;
  if (!qel::http::ParseDecimal(contentLength, &length)) return Head::Unparseable;
  connection->contentLength = static_cast<QelSizeT>(length);
  if (length == 0) connection->state = QEL_HTTPMESSAGE_STATE_Complete;
  return Head::Parsed;
}

// The body goes to the response on a client, to the request on a server;
// framing leaves exactly its bytes right after the head.
void AppendBody(QelHttpConnection* connection) {
  const std::string_view body = BufferOf(connection).substr(connection->bodyStart, connection->contentLength);
  if (connection->role == QEL_HTTPCONNECTION_ROLE_Server) {
    QelStringAssignCStrLen(&connection->request->body, body.data(), body.size());
    return;
  }
  qel::http::AppendResponseBody(connection->response, body.data(), body.size());
}

// A client connection is ready for its next exchange before the callback
// runs, so that the woken caller may send again at once; a server
// connection's records live until its handler has answered. True when a
// server connection holds bytes of a next (pipelined) request.
bool Deliver(QelHttpConnection* connection) {
  QelHttpRequest* request = connection->request;
  QelHttpResponse* response = connection->response;
  if (connection->role == QEL_HTTPCONNECTION_ROLE_Client) {
    {
      qel::MutexLock lock(&connection->lock);
      QelHttpConnectionReset_(connection);
    }
    connection->callback(request, response, connection->owner, connection);
    return false;
  }
  const QelSizeT messageEnd = connection->bodyStart + connection->contentLength;
  connection->callback(request, response, connection->owner, connection);
  if (connection->state == QEL_HTTPMESSAGE_STATE_Closing) return false;
  QelHttpConnectionResetKeeping_(connection, messageEnd);
  return !QelStringIsEmpty(&connection->receiveBuffer);
}

// A message that cannot be framed: a server closes the connection, a client
// forgets the exchange as it does after an unparseable head.
void RefuseMalformed(QelHttpConnection* connection) {
  QEL_HTTP_LOG(QEL_LOGLEVEL_Warning, ConnectionCategory, "Message of %zu bytes cannot be framed; refused.",
               static_cast<size_t>(QelStringLength(&connection->receiveBuffer)));
  QelHttpConnectionReset_(connection);
  if (connection->role == QEL_HTTPCONNECTION_ROLE_Server) connection->state = QEL_HTTPMESSAGE_STATE_Closing;
}

bool ReadingBody(QelInt state) {
  return state == QEL_HTTPMESSAGE_STATE_ReadingRequestBody || state == QEL_HTTPMESSAGE_STATE_ReadingResponseBody;
}

// A finished message to its owner, or a warning when there is none.
bool Finish(QelHttpConnection* connection) {
  if (connection->request == nullptr) {
    QEL_HTTP_LOG(QEL_LOGLEVEL_Warning, ConnectionCategory,
                 "Request received message cannot be parsed. Message of size %zu bytes.",
                 static_cast<size_t>(QelStringLength(&connection->receiveBuffer)));
    QelHttpConnectionReset_(connection);
    return false;
  }
  AppendBody(connection);
  return Deliver(connection);
}

// One step over the received bytes. True when the buffer is to be read again
// at once: after an interim answer, or when a pipelined request follows the
// one just delivered.
bool Assemble(QelHttpConnection* connection) {
  if (!ReadingBody(connection->state)) {
    const QelSizeT headEnd = BufferOf(connection).find(kHeadEnd);
    if (headEnd != std::string_view::npos) {
      switch (ParseHead(connection, headEnd)) {
        case Head::Unparseable:
          QEL_HTTP_LOG(QEL_LOGLEVEL_Warning, ConnectionCategory, "Message head of %zu bytes cannot be parsed; dropped.",
                       static_cast<size_t>(headEnd));
          QelHttpConnectionReset_(connection);
          return false;
        case Head::Interim:
          // The exchange waits on for its final answer, which may already be here.
          QelStringErase(&connection->receiveBuffer, 0, connection->bodyStart);
          connection->bodyStart = 0;
          return true;
        case Head::Parsed: break;
      }
      if (connection->chunked) {
        connection->chunkState = QEL_HTTPCHUNK_STATE_SizeLine;
        connection->chunkPosition = connection->bodyStart;
        connection->chunkSize = 0;
      }
    }
  }
  const Decoded decoded = ReadingBody(connection->state) ? ReadBody(connection) : Decoded::Waiting;
  if (decoded == Decoded::Malformed) {
    RefuseMalformed(connection);
    return false;
  }
  const QelSizeT size = QelStringLength(&connection->receiveBuffer);
  if (size > QEL_HTTP_MAX_MESSAGE_SIZE) {
    QEL_HTTP_LOG(QEL_LOGLEVEL_Warning, ConnectionCategory, "Message of size %zu bytes exceeded maximum size",
                 static_cast<size_t>(size));
    // Dropped: a server lets the connection go; a client keeps its exchange,
    // so that the connection takes no further message and refuses new ones.
    if (connection->role == QEL_HTTPCONNECTION_ROLE_Server) {
      QelHttpConnectionReset_(connection);
      connection->state = QEL_HTTPMESSAGE_STATE_Closing;
    } else {
      QelStringClear(&connection->receiveBuffer);
      connection->state = QEL_HTTPMESSAGE_STATE_Complete;
    }
    return false;
  }
  if (connection->state != QEL_HTTPMESSAGE_STATE_Complete) return false;
  return Finish(connection);
}

}  // namespace

void QelHttpConnectionDataReceived(QelHttpConnection* connection, const void* data, QelSizeT length) {
  // Nothing is taken after a dropped message or once closing, and a client
  // takes nothing it did not ask for.
  if (connection->state == QEL_HTTPMESSAGE_STATE_Complete || connection->state == QEL_HTTPMESSAGE_STATE_Closing ||
      (connection->role == QEL_HTTPCONNECTION_ROLE_Client && connection->state == QEL_HTTPMESSAGE_STATE_Idle)) {
    return;
  }
  if (QelStringAppendCStrLen(&connection->receiveBuffer, static_cast<const char*>(data), length) == nullptr) {
    QEL_HTTP_LOG(QEL_LOGLEVEL_Error, ConnectionCategory, "No memory for %zu received bytes.",
                 static_cast<size_t>(length));
    RefuseMalformed(connection);
    return;
  }
  while (Assemble(connection)) {
  }
}

QelBool QelHttpConnectionFinishAtClose_(QelHttpConnection* connection) {
  if (connection->state != QEL_HTTPMESSAGE_STATE_ReadingResponseBody || !connection->bodyUntilClose) return false;
  connection->contentLength = connection->bodyReceived;
  connection->response->contentLength = static_cast<QelInt>(connection->bodyReceived);
  connection->state = QEL_HTTPMESSAGE_STATE_Complete;
  Finish(connection);
  return true;
}

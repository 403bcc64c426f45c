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

// Works in place: size lines and the line breaks after chunk data are erased,
// so the body lies contiguous right after the head. Extensions after ";" and
// trailers after the last chunk are ignored.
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
        if (connection->chunkSize == 0) {
          if (connection->response != nullptr) {
            connection->response->contentLength = static_cast<QelInt>(connection->contentLength);
          }
          connection->state = QEL_HTTPMESSAGE_STATE_Complete;
          return Decoded::Complete;
        }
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

// Content-Length framing: complete once the body bytes reach the length.
void CountBody(QelHttpConnection* connection) {
  connection->bodyReceived = QelStringLength(&connection->receiveBuffer) - connection->bodyStart;
  if (connection->bodyReceived >= connection->contentLength) connection->state = QEL_HTTPMESSAGE_STATE_Complete;
}

// A server connection gets its own request and response records.
bool ParseRequestHead(QelHttpConnection* connection) {
  QelAllocator* allocator = connection->allocator;
  auto* request = static_cast<QelHttpRequest*>(QelAllocatorAllocate(allocator, sizeof(QelHttpRequest)));
  auto* response = static_cast<QelHttpResponse*>(QelAllocatorAllocate(allocator, sizeof(QelHttpResponse)));
  const std::string_view bytes = BufferOf(connection);
  const bool requestBuilt =
      request != nullptr && QelHttpRequestConstructFromText(request, bytes.data(), bytes.size(), allocator) != nullptr;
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

// Reads the head at the start of the buffer; false when it does not parse
// (the connection is then reset).
bool ParseHead(QelHttpConnection* connection, QelSizeT headEnd) {
  connection->bodyStart = headEnd + kHeadEnd.size();
  const char* contentLength;
  if (connection->state == QEL_HTTPMESSAGE_STATE_RequestSent) {
    const std::string_view bytes = BufferOf(connection);
    if (!QelHttpResponseParseHead(connection->response, bytes.data(), bytes.size())) return false;
    contentLength = QelHttpResponseGetHeader(connection->response, "Content-Length");
    const char* transferEncoding = QelHttpResponseGetHeader(connection->response, "Transfer-Encoding");
    connection->state = QEL_HTTPMESSAGE_STATE_ReadingResponseBody;
    if (transferEncoding != nullptr && std::string_view(transferEncoding) == "chunked") {
      connection->chunked = true;
      return true;
    }
  } else {
    if (!ParseRequestHead(connection)) return false;
    contentLength = QelHttpRequestGetHeader(connection->request, "Content-Length");
  }
  QelInt length = 0;
  if (contentLength != nullptr && qel::http::ParseDecimal(contentLength, &length) && length > 0) {
    connection->contentLength = static_cast<QelSizeT>(length);
  } else {
    connection->state = QEL_HTTPMESSAGE_STATE_Complete;
  }
  return true;
}

// The body goes to the response on a client, to the request on a server.
void AppendBody(QelHttpConnection* connection) {
  const std::string_view bytes = BufferOf(connection);
  const std::string_view received = bytes.substr(connection->bodyStart);
  if (connection->role == QEL_HTTPCONNECTION_ROLE_Server) {
    // Without a length, the body is what arrived together with the head.
    const std::string_view body =
        connection->contentLength != 0 ? received.substr(0, connection->contentLength) : received;
    QelStringAssignCStrLen(&connection->request->body, body.data(), body.size());
    return;
  }
  QelHttpResponse* response = connection->response;
  if (response == nullptr) return;
  // The decoded chunks, the length, or the text up to its first NUL; never
  // beyond what arrived.
  QelSizeT wanted = received.substr(0, received.find('\0')).size();
  if (connection->chunked) {
    wanted = connection->contentLength;
  } else if (response->contentLength > 0) {
    wanted = static_cast<QelSizeT>(response->contentLength);
  }
  const QelSizeT count = wanted < received.size() ? wanted : received.size();
  qel::http::AppendResponseBody(response, received.data(), count);
}

// A client connection is ready for its next exchange before the callback
// runs, so that the woken caller may send again at once; a server
// connection's records live until its handler has answered.
void Deliver(QelHttpConnection* connection) {
  QelHttpRequest* request = connection->request;
  QelHttpResponse* response = connection->response;
  if (connection->role == QEL_HTTPCONNECTION_ROLE_Client) {
    {
      qel::MutexLock lock(&connection->lock);
      QelHttpConnectionReset_(connection);
    }
    connection->callback(request, response, connection->owner, connection);
    return;
  }
  connection->callback(request, response, connection->owner, connection);
  if (connection->state != QEL_HTTPMESSAGE_STATE_Closing) QelHttpConnectionReset_(connection);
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
  Decoded decoded = Decoded::Waiting;
  if (ReadingBody(connection->state)) {
    if (connection->chunked) {
      decoded = ReadChunks(connection);
    } else {
      CountBody(connection);
    }
  } else {
    const QelSizeT headEnd = BufferOf(connection).find(kHeadEnd);
    if (headEnd != std::string_view::npos) {
      if (!ParseHead(connection, headEnd)) {
        QEL_HTTP_LOG(QEL_LOGLEVEL_Warning, ConnectionCategory, "Message head of %zu bytes cannot be parsed; dropped.",
                     static_cast<size_t>(headEnd));
        QelHttpConnectionReset_(connection);
        return;
      }
      if (connection->chunked) {
        connection->chunkState = QEL_HTTPCHUNK_STATE_SizeLine;
        connection->chunkPosition = connection->bodyStart;
        connection->chunkSize = 0;
        decoded = ReadChunks(connection);
      } else if (ReadingBody(connection->state)) {
        CountBody(connection);
      }
    }
  }
  if (decoded == Decoded::Malformed) {
    RefuseMalformed(connection);
    return;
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
    return;
  }
  if (connection->state != QEL_HTTPMESSAGE_STATE_Complete) return;
  if (connection->request == nullptr) {
    QEL_HTTP_LOG(QEL_LOGLEVEL_Warning, ConnectionCategory,
                 "Request received message cannot be parsed. Message of size %zu bytes.", static_cast<size_t>(size));
    QelHttpConnectionReset_(connection);
    return;
  }
  AppendBody(connection);
  Deliver(connection);
}

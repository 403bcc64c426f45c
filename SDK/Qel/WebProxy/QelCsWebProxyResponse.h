// The proxy's answer to CONNECT: finding it in the carrier's byte stream and
// reading what it asks for.
#pragma once

#include "Os/QelString.h"

// Status codes of the web-proxy client.
enum : QelInt {
  QEL_CSWEBPROXY_STATUS_StringFailed = 0x1000001,
  QEL_CSWEBPROXY_STATUS_AllocationFailed = 0x1000002,
  QEL_CSWEBPROXY_STATUS_SocketBaseFailed = 0x1000003,
  QEL_CSWEBPROXY_STATUS_SendFailed = 0x1000004,
  QEL_CSWEBPROXY_STATUS_ForeignAddress = 0x1000005,
  QEL_CSWEBPROXY_STATUS_AddressMismatch = 0x1000006,
  QEL_CSWEBPROXY_STATUS_AddressCopyFailed = 0x1000007,
  QEL_CSWEBPROXY_STATUS_ResponseNotReceived = 0x1000008,
  QEL_CSWEBPROXY_STATUS_MalformedResponse = 0x1000009,
  QEL_CSWEBPROXY_STATUS_UnexpectedStatus = 0x100000a,
  QEL_CSWEBPROXY_STATUS_NtlmFailed = 0x100000b,
  QEL_CSWEBPROXY_STATUS_NegotiateFailed = 0x100000c,
  QEL_CSWEBPROXY_STATUS_AuthorizationRequired = 0x100000d,
  QEL_CSWEBPROXY_STATUS_AuthenticationRefused = 0x100000e,
  QEL_CSWEBPROXY_STATUS_UnsupportedScheme = 0x100000f,
};

// Authentication schemes.
enum : QelInt {
  QEL_CSWEBPROXY_AUTH_None = 1,
  QEL_CSWEBPROXY_AUTH_Basic = 2,
  QEL_CSWEBPROXY_AUTH_Ntlm = 3,
  QEL_CSWEBPROXY_AUTH_Negotiate = 4,
};

// Which schemes a transport may answer with.
struct QelCsWebProxySchemePermissions {
  QelUint8 basic;
  QelUint8 ntlm;
  QelUint8 negotiate;
};

// Finds an answer's header in the stream: bytes up to "HTTP" are skipped,
// then kept through the blank line that ends the header. At most 65536 bytes
// are scanned per answer.
struct QelCsWebProxyResponseScanner {
  QelUint httpMatched;        // 0 to 4
  QelUint terminatorMatched;  // 0 to 4
  QelSizeT scanned;
  QelSizeT bodyToSkip;  // body bytes of the previous answer still to come
  QelString saved;      // header bytes of earlier chunks, behind "HTTP"
};

void QelCsWebProxyResponseScannerConstruct(QelCsWebProxyResponseScanner* scanner, QelAllocator* allocator);
void QelCsWebProxyResponseScannerDestruct(QelCsWebProxyResponseScanner* scanner);
// Starts on a new answer; `bodyToSkip` bytes of the last answer's body are
// still to come and are passed over first.
void QelCsWebProxyResponseScannerReset(QelCsWebProxyResponseScanner* scanner, QelSizeT bodyToSkip);

enum QelCsWebProxyResponseResult : QelInt {
  QEL_CSWEBPROXY_RESPONSE_Failed = -1,  // too long or out of memory
  QEL_CSWEBPROXY_RESPONSE_Incomplete = 0,
  QEL_CSWEBPROXY_RESPONSE_Complete = 1,
};

// Scans a chunk. Complete: response is the whole header ("HTTP" through the
// blank line) and *consumed the chunk's bytes up to its end; the rest of the
// chunk follows the answer.
QelCsWebProxyResponseResult QelCsWebProxyTransportRecvConnectResponse(QelCsWebProxyResponseScanner* scanner,
                                                                      const char* data, QelSizeT length,
                                                                      QelString* response, QelSizeT* consumed);

// What an answer says.
struct QelCsWebProxyConnectAnswer {
  QelBool success;      // a 2xx: the tunnel is open
  QelInt scheme;        // for a 407: the scheme to answer with, else none
  QelInt status;        // why it failed
  QelSizeT bodyLength;  // the body that follows the header (Content-Length), 0 when none
};

// Reads the status code behind the HTTP version and, for a 407, the first
// Proxy-Authenticate header whose scheme is allowed (the proxy's order
// decides); an NTLM or Negotiate challenge is decoded into `challenge`.
// False with answer->status on failure.
QelBool QelCsWebProxyTransportParseConnectResponse(const QelString* response,
                                                   const QelCsWebProxySchemePermissions* permissions,
                                                   QelCsWebProxyConnectAnswer* answer, QelString* challenge);

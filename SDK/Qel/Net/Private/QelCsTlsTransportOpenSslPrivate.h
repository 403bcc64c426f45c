// Helpers shared by the OpenSSL files of the TLS transport.
#pragma once

#include "Net/QelCsTlsModule.h"
#include "Net/QelCsTlsTransportConnection.h"
#include "Os/QelLog.h"

#include <openssl/ssl.h>

// The text of the last entry of OpenSSL's error queue, which is emptied;
// "" when it was empty.
struct QelCsTlsOpenSslErrorText {
  char text[256];
};
QelCsTlsOpenSslErrorText QelCsTlsOpenSslTakeErrorText(void);

// The connection a session belongs to; null when none is attached.
QelCsTlsTransportConnection* QelCsTlsOpenSslGetConnection(const SSL* session);
// The process-wide ex-data index; -1 when OpenSSL gave none.
int QelCsTlsOpenSslGetConnectionIndex(void);

#define QEL_CSTLS_LOG(level, ...) QEL_LOG((level), QelCsTlsGetLogCategory(), __VA_ARGS__)

// Start-up of the conference-server TLS layer: the utilities, the
// foundation, the transport module and QelCsUtils (OpenSSL), then its
// "QelCsTls" log category.
#pragma once

#include "Types/QelTypes.h"

// Use-counted.
QelBool QelCsTlsInitialize(void);
void QelCsTlsUninitialize(void);
// -1 until the first start.
QelInt QelCsTlsGetLogCategory(void);

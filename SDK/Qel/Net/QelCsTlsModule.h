// Start-up of the conference-server TLS layer: the foundation, the
// utilities and QelCsUtils (OpenSSL), then its "QelCsTls" log category.
#pragma once

#include "Os/QelTypes.h"

// Use-counted.
QelBool QelCsTlsInitialize(void);
void QelCsTlsUninitialize(void);
// -1 until the first start.
QelInt QelCsTlsGetLogCategory(void);

// Conference-server utilities: OpenSSL prepared for a multi-threaded process,
// its FIPS mode and version text, the build tag of this module and the
// component watchdog (QelCsWatchdog.h). The TLS engine and proxy
// authentication start this module before they touch OpenSSL.
#pragma once

#include "Os/QelString.h"
#include "Types/QelTypes.h"

// Use-counted start of the utilities, the foundation, the transport module,
// OpenSSL and the watchdog, in that order; the first start also fills the build tag and
// registers the "QelCsUtils" log category.
QelBool QelCsUtilsInitialize(void);
void QelCsUtilsUninitialize(void);
QelInt QelCsUtilsGetLogCategory(void);

// Use-counted OpenSSL set-up (an entry of the table above).
QelBool QelCsUtilsOpenSslInitialize(void);
void QelCsUtilsOpenSslUninitialize(void);

// Whether OpenSSL fetches algorithms from its FIPS provider by default.
QelBool QelCsUtilsIsFipsMode(void);
// Enters or leaves FIPS mode; false, mode unchanged, when OpenSSL refuses
// (entering needs a FIPS provider that can be loaded).
QelBool QelCsUtilsSetFipsMode(QelBool enabled);
// OpenSSL's own version text ("OpenSSL 3.0.x ...").
const char* QelCsUtilsGetOpenSslVersion(void);
// The release tag of this module; "" before the first start.
const char* QelCsUtilsGetBuildTag(void);

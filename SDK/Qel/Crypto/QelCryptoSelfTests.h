// The known-answer tests crypto start-up and the self-test run. Each also
// checks that the contexts it used read back as wiped after destruction.
#pragma once

#include "Types/QelTypes.h"

QelBool QelCryptoTestAesBlocks_(void);
QelBool QelCryptoTestAesCounterMode_(void);
QelBool QelCryptoTestSha1_(void);
QelBool QelCryptoTestHmacSha1_(void);
QelBool QelCryptoTestCtrDrbg_(void);

enum class QelCryptoKnownAnswer_ { None, AesBlocks, AesCounterMode, Sha1, HmacSha1, CtrDrbg };

// Test hook: the named test compares against a deliberately wrong expected
// value from now on (None restores every test).
void QelCryptoAlterKnownAnswer_(QelCryptoKnownAnswer_ test);
// Whether `actual` equals `expected` for `test`, honouring the hook above.
QelBool QelCryptoMatchesKnownAnswer_(QelCryptoKnownAnswer_ test, const QelUint8* actual, const QelUint8* expected,
                                     QelSizeT length);

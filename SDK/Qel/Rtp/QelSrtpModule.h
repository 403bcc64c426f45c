// Start-up of the SRTP plug-in module: its log category, the statistics and
// libsrtp with our own AES counter mode and HMAC-SHA1 put in place of the
// library's. The replacement is process-wide: while the module runs, every
// libsrtp user in the process encrypts and authenticates with our code.
#pragma once

#include "Types/QelTypes.h"

// Use-counted (module table).
QelBool SrtpPlugInInitialize(void);
void SrtpPlugInUninitialize(void);

// The module's steps, in order.
QelBool SrtpPlugInInitializeCategory(void);
QelBool SrtpPlugInInitializeTables(void);
// srtp_init, then our cipher types for ids 1, 4 and 5 and our HMAC-SHA1 for
// id 3; the library tests each type when it installs it.
QelBool LibSrtpInit(void);
void LibSrtpUninit(void);

// The "SrtpPlugIn" category; -1 while the module is not started.
QelInt SrtpPlugInLogCategory(void);

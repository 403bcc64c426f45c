// Start and stop of the XMPP client: the transaction stack, the address
// module, then the log category it shares with the stack ("QelSignaling").
#pragma once

#include "Types/QelTypes.h"

// Use-counted; start-up and shut-down run on one thread.
QelBool QelXmppInitialize(void);
void QelXmppUninitialize(void);

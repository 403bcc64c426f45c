// The commands of a camera-control message, read through the message.
#pragma once

#include "Xmpp/Bindings/QelXmppFecc.h"

// The commands when the message holds them; null otherwise, and for a
// handle without a record.
const QelXmppFeccCommands* QelXmppFeccMessageGetCmds(const QelXmppFeccMessage* message);

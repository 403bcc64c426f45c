// The XMPP client's records that other subsystems share: the component
// registry at the core of its component management and its service-discovery
// entries.
#pragma once

#include "Xmpp/QelXmppComponentManagement.h"
#include "Xmpp/QelXmppServiceInfo.h"

// The XMPP client's records and helpers that other subsystems share:
// addresses, xmpp URIs and date-times, presence show conversion, the
// component registry at the core of its component management and its
// service-discovery entries.
#pragma once

#include "Xmpp/QelPbkdf2.h"
#include "Xmpp/QelXmppComponentManagement.h"
#include "Xmpp/QelXmppConnectivityMonitor.h"
#include "Xmpp/QelXmppDateTime.h"
#include "Xmpp/QelXmppJid.h"
#include "Xmpp/QelXmppModule.h"
#include "Xmpp/QelXmppServiceInfo.h"
#include "Xmpp/QelXmppShow.h"
#include "Xmpp/QelXmppUri.h"

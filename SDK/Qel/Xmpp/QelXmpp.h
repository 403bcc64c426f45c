// The XMPP client's records and helpers that other subsystems share:
// addresses, xmpp URIs and date-times, presence show conversion, the
// component registry at the core of its component management, its
// service-discovery entries, contacts read from cards, the connection to
// the server (the stream on the transaction stack, the signalling connection
// and stack), the service's log-in sub-interface for the client user and
// its directory-search manager with the conversion of search records.
#pragma once

#include "Xmpp/QelPbkdf2.h"
#include "Xmpp/QelXmppComponentManagement.h"
#include "Xmpp/QelXmppConnectivityMonitor.h"
#include "Xmpp/QelXmppContactCard.h"
#include "Xmpp/QelXmppDateTime.h"
#include "Xmpp/QelXmppIqMessage.h"
#include "Xmpp/QelXmppJid.h"
#include "Xmpp/QelXmppModule.h"
#include "Xmpp/QelXmppProtocol.h"
#include "Xmpp/QelXmppSearchConversion.h"
#include "Xmpp/QelXmppSearchManagement.h"
#include "Xmpp/QelXmppService.h"
#include "Xmpp/QelXmppServiceInfo.h"
#include "Xmpp/QelXmppServiceLogin.h"
#include "Xmpp/QelXmppServiceRegistry.h"
#include "Xmpp/QelXmppServiceRole.h"
#include "Xmpp/QelXmppShow.h"
#include "Xmpp/QelXmppSignalingConnection.h"
#include "Xmpp/QelXmppSignalingStack.h"
#include "Xmpp/QelXmppUri.h"

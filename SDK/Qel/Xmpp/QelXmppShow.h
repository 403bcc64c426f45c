// Presence "show" values to and from the signalling-neutral presence state of
// a contact. Available and Unavailable have no show: an available presence
// simply omits it and an unavailable one is a presence type instead.
#pragma once

#include "Client/Model/QelContactPresence.h"
#include "Xmpp/Bindings/QelXmppStanza.h"

// True, with the show stored, for DoNotDisturb, ExtendedAway, Away and
// InterestedInChat; false, nothing stored, for any other state.
QelBool QelXmppShowFromPresenceState(QelInt state, QelXmppShow* show);
// dnd, xa, away and chat to their states; any other value reads as Away.
QelInt QelXmppShowToPresenceState(QelXmppShow show);

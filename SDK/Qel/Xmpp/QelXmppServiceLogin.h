// The service's log-in sub-interface for the client user: the connection's
// log-in and log-out under the client user's names and results, and the
// connection's listener turned into the client user's log-in listener.
//
// The two sets of result codes share their values (log-in: 0 started,
// 1 busy; log-out: 0 started, 1 cancelling a log-in not yet done, 2 nothing
// to close), so they pass through unchanged. Tokens reach the listener as
// their secret text. The connection reports no status changes of its own:
// listener slot 4 is never raised.
//
// Threads: the listener is installed on the connection only while a client
// listener is set, through the connection's listener lock, which is held
// while a slot runs; so once the setter returns with null no slot runs.
#pragma once

#include "Client/Conference/QelUserSignalingInterface.h"
#include "Os/QelAllocator.h"
#include "Os/QelMutex.h"
#include "Os/QelString.h"
#include "Types/QelTypes.h"
#include "Xmpp/QelXmppSignalingConnection.h"

struct QelXmppServiceLogin {
  QelUserLoginInterface login;  // context: this record
  QelXmppSignalingConnection* connection;
  QelUserLoginListener* listener;
  QelMutex addressLock;  // guards ownAddress only; never held while a slot runs
  QelString ownAddress;
};

QelXmppServiceLogin* QelXmppServiceLoginConstruct(QelXmppServiceLogin* login, QelXmppSignalingConnection* connection,
                                                  QelAllocator* allocator);
// Detaches from the connection first: no slot runs afterwards.
void QelXmppServiceLoginDestruct(QelXmppServiceLogin* login);

// The interface handed to the client user; it lives as long as the record.
// Its own-address text stays valid until the next call of that slot.
QelUserLoginInterface* QelXmppServiceLoginGetInterface(QelXmppServiceLogin* login);

// What a Jingle session needs of the XMPP service that owns it: sending an
// iq with a jingle element and hearing its result, the account's address,
// leaving the service's session map and offering a new incoming call. The
// service fills the table; the tests fill it with a fake.
#pragma once

#include "Client/Conference/QelCallSignalingInterface.h"
#include "Session/QelSessionReasons.h"
#include "Xmpp/Bindings/QelJingle.h"

struct QelJingleSessionHost;

enum QelJingleResultKind : QelInt {
  QEL_JINGLERESULTKIND_NoResponse = 0,  // the stack's transaction time-out
  QEL_JINGLERESULTKIND_Ack = 1,
  QEL_JINGLERESULTKIND_Error = 2,
};

// Heard once per request sent with it, on the stack's thread; the stanza
// error condition ("forbidden", ...) with an error result, else null.
typedef void (*QelJingleResultHandler)(void* context, QelJingleResultKind kind, const char* errorCondition);

struct QelJingleSessionHostFunctions {
  // An iq set carrying the jingle element, from `from` (null: the account's
  // own address) to `to`. False, and no handler call, when not connected.
  QelBool (*sendIq)(QelJingleSessionHost* host, const QelString* from, const QelString* to, const QelJingle* jingle,
                    QelJingleResultHandler handler, void* context);
  // The account's full address; false before it is bound.
  QelBool (*getLocalAddress)(QelJingleSessionHost* host, QelString* address);
  // Drops the service's reference to the session of that sid.
  void (*unregisterCall)(QelJingleSessionHost* host, const QelString* sid);
  // Offers a new incoming call to the user; the session stays waiting on Ok.
  QelSessionResponse (*callInitiated)(QelJingleSessionHost* host, QelCallSignalingInterface* call, QelBool focus);
  QelUserSignalingInterface* (*getUserSignalingInterface)(QelJingleSessionHost* host);
};

struct QelJingleSessionHost {
  const QelJingleSessionHostFunctions* functions;
};

// How the service answers an incoming jingle request: a plain result while
// `condition` is null, else an error of type cancel with that stanza
// condition and, when set, the jingle condition ("unknown-session", ...).
struct QelJingleSessionReply {
  const char* condition;
  const char* jingleCondition;
};

// The negotiation of one XMPP stream up to resource binding, on the client
// or component side: the stream opening, STARTTLS, the SASL exchange and its
// outcome, the component handshake. It reads the stream's events and
// answers through its sink; the connection owns the transport, the
// transactions and the log-in state.
//
// A negotiation that cannot go on ends at once: the stream's closing is sent
// and the sink hears the log-in result (TLS refused: misc error; SASL
// refused by either side: the result the failure maps to). No exchange is
// left waiting for the watchdog.
//
// The "auth" and "response" texts go out through the sink's secret send, so
// that no log shows them.
#pragma once

#include "Client/Model/QelLoginCredentials.h"
#include "Os/QelAllocator.h"
#include "Os/QelString.h"
#include "Types/QelTypes.h"
#include "Xmpp/Private/QelXmppSasl.h"

// The log-in results a negotiation ends with.
enum : QelInt {
  QEL_XMPPLOGINRESULT_Ok = 0,
  QEL_XMPPLOGINRESULT_MiscAuthError = 8,
  QEL_XMPPLOGINRESULT_MiscError = 10,
};

struct QelXmppNegotiationSinkOps {
  QelBool (*send)(void* sink, const QelString* text);
  // `text` carries a secret in the `length` bytes from `at`.
  QelBool (*sendSecret)(void* sink, const QelString* text, QelSizeT at, QelSizeT length);
  // TLS is in force on the transport.
  QelBool (*isSecure)(void* sink);
  // The transport can start TLS inside the stream. Without that STARTTLS is
  // passed over, and only mechanisms that keep the secret go on.
  QelBool (*canStartTls)(void* sink);
  // The client may bind its resource; `session` when the server asks for the
  // (legacy) session establishment too.
  void (*bind)(void* sink, QelBool session);
  // The component's handshake was accepted.
  void (*handshakeAccepted)(void* sink);
  // The negotiation ended without success; the closing was sent.
  void (*failed)(void* sink, QelInt result);
};

struct QelXmppNegotiation {
  const QelXmppNegotiationSinkOps* ops;
  void* sink;
  const QelLoginCredentials* credentials;  // the connection's
  QelString identity;                      // bare address, or the component's name
  QelString domain;
  QelBool component;
  QelBool framed;  // WebSocket framing: "open" and "close" elements
  QelBool over;    // failed: nothing more is answered
  QelXmppSasl sasl;
  QelAllocator* allocator;
};

QelXmppNegotiation* QelXmppNegotiationConstruct(QelXmppNegotiation* negotiation, const QelXmppNegotiationSinkOps* ops,
                                                void* sink, const QelLoginCredentials* credentials,
                                                const char* identity, const char* domain, QelBool component,
                                                QelBool framed, QelAllocator* allocator);
void QelXmppNegotiationDestruct(QelXmppNegotiation* negotiation);

// Sends the opening of a (new) stream.
QelBool QelXmppNegotiationSendStreamOpen(QelXmppNegotiation* negotiation);
// Sends the stream's closing.
QelBool QelXmppNegotiationSendStreamClose(QelXmppNegotiation* negotiation);
// The stream-level events of QelXmppStreamReader (header, open, features,
// proceed, TLS failure, challenge, success, SASL failure, handshake); others
// are ignored.
void QelXmppNegotiationOnEvent(QelXmppNegotiation* negotiation, QelInt event, void* value);

// The SASL steps, as the connection's handlers of the same names.
void SendSaslAuth(QelXmppNegotiation* negotiation, const char* const* offered, QelSizeT count);
void QelXmppSignalingConnectionProcessSaslChallenge(QelXmppNegotiation* negotiation, const QelString* text);
void QelXmppSignalingConnectionProcessSaslSuccess(QelXmppNegotiation* negotiation, const QelString* text);
// `condition` as the SASL failure's member index (0 none); `text` may be null.
void QelXmppSignalingConnectionProcessSaslFailure(QelXmppNegotiation* negotiation, QelInt condition, const char* text);

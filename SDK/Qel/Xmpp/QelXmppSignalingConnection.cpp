#include "Xmpp/QelXmppSignalingConnection.h"

#include "Os/QelLog.h"
#include "Xml/QelXsdWriter.h"
#include "Xmpp/Bindings/QelXmppBind.h"
#include "Xmpp/Bindings/QelXmppClient.h"
#include "Xmpp/Bindings/QelXmppComponentAccept.h"
#include "Xmpp/Bindings/QelXmppTokenAuth.h"
#include "Xmpp/Private/QelXmppLog.h"
#include "Xmpp/QelXmppIqMessage.h"
#include "Xmpp/QelXmppJid.h"

#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cstdio>
#include <cstdlib>
#include <string>

namespace {

using qel::xmpp::SignalingCategory;

using Connection = QelXmppSignalingConnection;

QelInt ConnectionState(Connection* c) {
  QelMutexLock(&c->stateLock);
  const QelInt state = c->state;
  QelMutexUnlock(&c->stateLock);
  return state;
}

// Moves from `from` to `to`; false when the state was another.
bool ConnectionMove(Connection* c, QelInt from, QelInt to) {
  QelMutexLock(&c->stateLock);
  const bool moved = c->state == from;
  if (moved) c->state = to;
  QelMutexUnlock(&c->stateLock);
  return moved;
}

void ConnectionLoginCompleted(Connection* c, QelInt result) {
  QelMutexLock(&c->listenerLock);
  if (c->listenerOps != nullptr) c->listenerOps->loginCompleted(c->listener, c, result);
  QelMutexUnlock(&c->listenerLock);
}

void ConnectionStopTimers(Connection* c) {
  QelTimerStop(&c->watchdogTimer);
  QelTimerStop(&c->pingTimer);
  QelTimerStop(&c->keepAliveTimer);
}

void ConnectionLogoutCompleted(Connection* c, QelInt reason) {
  QelMutexLock(&c->listenerLock);
  if (c->listenerOps != nullptr) c->listenerOps->logoutCompleted(c->listener, c, reason);
  QelMutexUnlock(&c->listenerLock);
  ConnectionStopTimers(c);
}

void ConnectionSendText(Connection* c, const char* text) {
  QelString string;
  QelStringConstructCStr(&string, text, c->allocator);
  QelRemoteEntitySendData(c->entity, &string);
  QelStringDestruct(&string);
}

// Sends an iq built from text as a request, in any state; the transaction's
// reference is the caller's.
QelTransaction* ConnectionSendRequest(Connection* c, QelXmppIq* iq, QelTransactionResponseCallback callback,
                                      void* data) {
  QelXmppIqRequestMessage message;
  QelXmppIqRequestMessageConstruct(&message, iq, &c->factory->ids, 0, c->component);
  QelTransaction* transaction = QelRemoteEntitySendRequestHeld(c->entity, &message.base, callback, data);
  QelXmppIqRequestMessageDestruct(&message);
  return transaction;
}

bool ConnectionSendRequestText(Connection* c, const char* xml, QelTransactionResponseCallback callback, void* data) {
  QelXmppIq* iq = QelXmppClientIqCreateFromXmlString(xml, c->allocator);
  if (iq == nullptr) return false;
  QelTransaction* transaction = ConnectionSendRequest(c, iq, callback, data);
  QelXmppClientIqDelete(iq);
  if (transaction == nullptr) return false;
  QelTransactionRemoveReference(transaction);
  return true;
}

const QelXmppIq* ConnectionAnswer(void* response) {
  return response != nullptr ? &static_cast<QelXmppIqResponseMessage*>(response)->iq : nullptr;
}

bool ConnectionIsResult(const QelXmppIq* iq) {
  const QelXmppIqAttrsType* type = iq != nullptr ? QelXmppIqGetType(iq) : nullptr;
  return type != nullptr && *type == QEL_XMPPIQATTRSTYPE_result;
}

void ConnectionTokenReceived(Connection* c, QelInt kind, const QelString* token) {
  QelLoginCredentials credentials;
  if (QelLoginCredentialsConstruct(&credentials, QelStringCStr(&c->identity), QelStringCStr(token),
                                   static_cast<QelLoginCredentialsType>(kind), "", c->allocator) == nullptr) {
    return;
  }
  QelMutexLock(&c->listenerLock);
  if (c->listenerOps != nullptr) c->listenerOps->tokenReceived(c->listener, c, &credentials);
  QelMutexUnlock(&c->listenerLock);
  QelLoginCredentialsDestruct(&credentials);
}

// The server's answer to the token query: the access token, then the
// refresh token, each to the listener; other answers say nothing.
void ConnectionOnTokenResult(QelTransaction*, void* response, void* data) {
  auto* c = static_cast<Connection*>(data);
  const QelXmppIq* iq = ConnectionAnswer(response);
  const QelXmppIqPayload* payload = ConnectionIsResult(iq) ? QelXmppIqGetPayload(iq) : nullptr;
  const QelXmppTokenAuthItems* items = payload != nullptr ? QelXmppIqPayloadGetItems(payload) : nullptr;
  const QelXmppTokenAuthItemsSequence* tokens = items != nullptr ? QelXmppTokenAuthItemsGetContent(items) : nullptr;
  if (tokens == nullptr) return;
  const QelString* access = QelXmppTokenAuthItemsSequenceGetAccessToken(tokens);
  const QelString* refresh = QelXmppTokenAuthItemsSequenceGetRefreshToken(tokens);
  if (access != nullptr) ConnectionTokenReceived(c, QEL_LOGINCREDENTIALSTYPE_AccessToken, access);
  if (refresh != nullptr) ConnectionTokenReceived(c, QEL_LOGINCREDENTIALSTYPE_RefreshToken, refresh);
}

// The file's text with the blanks of every BINVAL's Base64 removed, as
// servers take the photo only without them.
bool ConnectionReadVCard(Connection* c, QelString* text) {
  FILE* file = std::fopen(QelStringCStr(&c->vcardPath), "rb");
  if (file == nullptr) {
    QEL_LOG(QEL_LOGLEVEL_Error, SignalingCategory(), "Could not open file: %s\n", QelStringCStr(&c->vcardPath));
    return false;
  }
  char buffer[4096];
  bool ok = true;
  for (std::size_t got; ok && (got = std::fread(buffer, 1, sizeof buffer, file)) != 0;) {
    ok = QelStringAppendCStrLen(text, buffer, got) != nullptr;
  }
  ok = ok && !std::ferror(file);
  std::fclose(file);
  std::string whole(QelStringCStr(text), QelStringLength(text));
  for (std::size_t at = whole.find("<BINVAL>"); ok && at != std::string::npos; at = whole.find("<BINVAL>", at)) {
    at += 8;
    const std::size_t end = whole.find("</BINVAL>", at);
    if (end == std::string::npos) break;
    std::string value = whole.substr(at, end - at);
    value.erase(std::remove_if(value.begin(), value.end(),
                               [](char ch) { return ch == ' ' || ch == '\t' || ch == '\r' || ch == '\n'; }),
                value.end());
    whole.replace(at, end - at, value);
  }
  return ok && QelStringAssignCStrLen(text, whole.data(), whole.size()) != nullptr;
}

// Publishes the own vCard; a file that cannot be read or is no vCard is skipped.
void ConnectionPublishVCard(Connection* c) {
  if (c->component || QelStringIsEmpty(&c->vcardPath)) return;
  QelString text;
  QelStringConstructCStr(&text, "<iq xmlns='jabber:client' type='set' id='1'>", c->allocator);
  QelString file;
  QelStringConstructDefault(&file, c->allocator);
  QelXmppIq* iq = nullptr;
  if (ConnectionReadVCard(c, &file) && QelStringAppend(&text, &file) != nullptr &&
      QelStringAppendCStr(&text, "</iq>") != nullptr) {
    iq = QelXmppClientIqCreateFromXmlString(QelStringCStr(&text), c->allocator);
  }
  const QelXmppIqPayload* payload = iq != nullptr ? QelXmppIqGetPayload(iq) : nullptr;
  if (payload == nullptr || QelXmppIqPayloadGetVCard(payload) == nullptr) {
    QEL_LOG(QEL_LOGLEVEL_Warning, SignalingCategory(), "Own vCard %s not published: no vCard read",
            QelStringCStr(&c->vcardPath));
  } else {
    QelTransaction* transaction = QelXmppSignalingConnectionSendIq(c, iq, nullptr, nullptr);
    if (transaction != nullptr) QelTransactionRemoveReference(transaction);
  }
  if (iq != nullptr) QelXmppClientIqDelete(iq);
  QelStringDestruct(&file);
  QelStringDestruct(&text);
}

// Asks the user's own account for tokens; a guest without an address has none.
void ConnectionSendTokenQuery(Connection* c) {
  if (c->component || QelStringIsEmpty(&c->identity)) return;
  QelXmppIq* iq = QelXmppClientIqCreateFromXmlString(
      "<iq xmlns='jabber:client' type='get' id='1'><query xmlns='http://www.zoket.com/ns/token-auth'/></iq>",
      c->allocator);
  if (iq == nullptr) return;
  QelTransaction* transaction = nullptr;
  if (QelXmppIqSetTo(iq, &c->identity) != nullptr) {
    transaction = QelXmppSignalingConnectionSendIq(c, iq, ConnectionOnTokenResult, c);
  }
  if (transaction != nullptr) QelTransactionRemoveReference(transaction);
  QelXmppClientIqDelete(iq);
}

void ConnectionEstablished(Connection* c, const QelString* address) {
  QelMutexLock(&c->stateLock);
  const bool negotiating = c->state == QEL_XMPPCONNECTIONSTATE_Negotiating;
  if (negotiating) {
    c->state = QEL_XMPPCONNECTIONSTATE_Established;
    QelStringAssign(&c->bound, address);
    c->answered = true;
  }
  QelMutexUnlock(&c->stateLock);
  if (!negotiating) return;
  ConnectionLoginCompleted(c, QEL_XMPPLOGINRESULT_Ok);
  ConnectionPublishVCard(c);
  ConnectionSendTokenQuery(c);
  if (c->handlerOps != nullptr) c->handlerOps->established(c->handler);
  // A blank between stanzas keeps NATs open on a plain stream; on a framed
  // one it would be a message that is no XML (RFC 7395 3.3.3): the ping does.
  if (!c->framed) QelTimerStart(&c->keepAliveTimer, QEL_XMPP_KEEPALIVE_PERIOD);
  QelTimerStart(&c->pingTimer, QEL_XMPP_PING_PERIOD);
  QelTimerStart(&c->watchdogTimer, QEL_XMPP_WATCHDOG_PERIOD);
}

// A log-in that cannot complete ends at once rather than waiting for the
// caller: the stream is closed and the result reported.
void ConnectionAbandon(Connection* c, QelInt result) {
  if (!ConnectionMove(c, QEL_XMPPCONNECTIONSTATE_Negotiating, QEL_XMPPCONNECTIONSTATE_Idle)) return;
  QelXmppNegotiationSendStreamClose(&c->negotiation);
  ConnectionLoginCompleted(c, result);
}

void ConnectionOnBindResult(QelTransaction*, void* response, void* data) {
  auto* c = static_cast<Connection*>(data);
  const QelXmppIq* iq = ConnectionAnswer(response);
  const QelXmppIqPayload* payload = ConnectionIsResult(iq) ? QelXmppIqGetPayload(iq) : nullptr;
  const QelXmppBindMessage* bind = payload != nullptr ? QelXmppIqPayloadGetBind(payload) : nullptr;
  const QelXmppBindMessageContent* content = bind != nullptr ? QelXmppBindMessageGetContent(bind) : nullptr;
  const QelString* jid = content != nullptr ? QelXmppBindMessageContentGetJid(content) : nullptr;
  if (jid == nullptr || QelStringIsEmpty(jid)) {
    QEL_LOG(QEL_LOGLEVEL_Error, SignalingCategory(), "Resource binding failed");
    ConnectionAbandon(c, QEL_XMPPLOGINRESULT_MiscError);
    return;
  }
  ConnectionEstablished(c, jid);
}

QelBool SinkSend(void* sink, const QelString* text) {
  QelRemoteEntitySendData(static_cast<Connection*>(sink)->entity, text);
  return true;
}

QelBool SinkSendSecret(void* sink, const QelString* text, QelSizeT at, QelSizeT length) {
  auto* c = static_cast<Connection*>(sink);
  return c->protocol != nullptr && QelXmppProtocolSendSecret(c->protocol, text, at, length);
}

QelBool SinkIsSecure(void* sink) { return QelXmppSignalingConnectionIsSecure(static_cast<Connection*>(sink)); }

QelBool SinkCanStartTls(void* sink) {
  QelXmppProtocol* protocol = static_cast<Connection*>(sink)->protocol;
  QelTransportConnection* transport = protocol != nullptr ? protocol->connection->connection : nullptr;
  return transport != nullptr && transport->table->SetSecure != nullptr;
}

// The resource we ask for, when one is set; servers keep it unless it is
// taken, and pick one of their own without it.
bool ConnectionBindText(Connection* c, QelString* text) {
  QelMutexLock(&c->stateLock);
  bool built = QelStringAssignCStr(text,
                                   "<iq xmlns='jabber:client' type='set' id='1'>"
                                   "<bind xmlns='urn:ietf:params:xml:ns:xmpp-bind'>") != nullptr;
  if (built && !QelStringIsEmpty(&c->resource)) {
    built = QelStringAppendCStr(text, "<resource>") != nullptr && QelXsdAppendEscaped(&c->resource, text) &&
            QelStringAppendCStr(text, "</resource>") != nullptr;
  }
  QelMutexUnlock(&c->stateLock);
  return built && QelStringAppendCStr(text, "</bind></iq>") != nullptr;
}

void SinkBind(void* sink, QelBool session) {
  auto* c = static_cast<Connection*>(sink);
  QelString text;
  QelStringConstructDefault(&text, c->allocator);
  const bool sent =
      ConnectionBindText(c, &text) && ConnectionSendRequestText(c, QelStringCStr(&text), ConnectionOnBindResult, c);
  QelStringDestruct(&text);
  if (!sent) {
    ConnectionAbandon(c, QEL_XMPPLOGINRESULT_MiscError);
    return;
  }
  if (session) {
    ConnectionSendRequestText(c,
                              "<iq xmlns='jabber:client' type='set' id='1'>"
                              "<session xmlns='urn:ietf:params:xml:ns:xmpp-session'/></iq>",
                              nullptr, nullptr);
  }
}

void SinkHandshakeAccepted(void* sink) {
  auto* c = static_cast<Connection*>(sink);
  ConnectionEstablished(c, &c->identity);
}

void SinkFailed(void* sink, QelInt result) {
  auto* c = static_cast<Connection*>(sink);
  if (ConnectionMove(c, QEL_XMPPCONNECTIONSTATE_Negotiating, QEL_XMPPCONNECTIONSTATE_Idle)) {
    ConnectionLoginCompleted(c, result);
  }
}

const QelXmppNegotiationSinkOps kConnectionSinkOps = {SinkSend, SinkSendSecret,        SinkIsSecure, SinkCanStartTls,
                                                      SinkBind, SinkHandshakeAccepted, SinkFailed};

void ConnectionOnEvent(void* handler, QelXmppProtocol* protocol, QelInt event, void* value) {
  auto* c = static_cast<Connection*>(handler);
  c->protocol = protocol;
  const QelInt state = ConnectionState(c);
  switch (event) {
    case QEL_XMPPSTREAMEVENT_StreamEnd:
    case QEL_XMPPSTREAMEVENT_Close: QelXmppSignalingConnectionOnStreamClosed(c); return;
    case QEL_XMPPSTREAMEVENT_StreamError:
      // The server ends the stream next; that ends the log-in or session.
      QEL_LOG(QEL_LOGLEVEL_Error, SignalingCategory(), "XMPP stream error");
      return;
    case QEL_XMPPSTREAMEVENT_Presence:
      if (state == QEL_XMPPCONNECTIONSTATE_Established && c->handlerOps != nullptr) {
        c->handlerOps->presenceReceived(c->handler, static_cast<const QelXmppPresence*>(value));
      }
      return;
    case QEL_XMPPSTREAMEVENT_Message:
      if (state == QEL_XMPPCONNECTIONSTATE_Established && c->handlerOps != nullptr) {
        c->handlerOps->messageReceived(c->handler, static_cast<const QelXmppMessage*>(value));
      }
      return;
    default:
      if (state == QEL_XMPPCONNECTIONSTATE_Negotiating) QelXmppNegotiationOnEvent(&c->negotiation, event, value);
      return;
  }
}

// The stack closes a stream it cannot read; the loss is reported then.
void ConnectionOnFault(void*, QelXmppProtocol*, QelInt) {}

void ConnectionOnLost(void* handler, QelXmppProtocol* protocol) {
  auto* c = static_cast<Connection*>(handler);
  if (c->protocol == protocol) c->protocol = nullptr;
  QelXmppSignalingConnectionOnConnectionLost(c);
}

void ConnectionOnPingResponse(QelTransaction*, void* response, void* data) {
  auto* c = static_cast<Connection*>(data);
  if (response != nullptr) {
    QelMutexLock(&c->stateLock);
    c->answered = true;
    QelMutexUnlock(&c->stateLock);
    return;
  }
  QEL_LOG(QEL_LOGLEVEL_Warning, SignalingCategory(), "Ping timed-out from client/component: %s to component: %s",
          QelStringCStr(&c->bound), QelStringCStr(&c->domain));
}

QelTransaction* ConnectionSendPing(Connection* c, const QelString* target, QelTransactionResponseCallback callback,
                                   void* data) {
  QelXmppIq* iq = QelXmppClientIqCreateFromXmlString(
      "<iq xmlns='jabber:client' type='get' id='1'><ping xmlns='urn:xmpp:ping'/></iq>", c->allocator);
  if (iq == nullptr) return nullptr;
  QelTransaction* transaction = nullptr;
  if (QelXmppIqSetTo(iq, target) != nullptr) {
    transaction = QelXmppSignalingConnectionSendIq(c, iq, callback, data);
  }
  QelXmppClientIqDelete(iq);
  return transaction;
}

void ConnectionOnPingTimer(QelTimer* timer, void* data) {
  auto* c = static_cast<Connection*>(data);
  QelMutexLock(&c->stateLock);
  const QelInt state = c->state;
  const bool answered = c->answered;
  c->answered = false;
  QelMutexUnlock(&c->stateLock);
  if (state == QEL_XMPPCONNECTIONSTATE_Established) {
    if (answered) QelTimerStart(&c->watchdogTimer, QEL_XMPP_WATCHDOG_PERIOD);
    QelTransaction* transaction = ConnectionSendPing(c, &c->domain, ConnectionOnPingResponse, c);
    if (transaction != nullptr) {
      QelTransactionRemoveReference(transaction);
    } else {
      QEL_LOG(QEL_LOGLEVEL_Error, SignalingCategory(),
              "Sending ping message from client/component: %s to server: %s failed.", QelStringCStr(&c->bound),
              QelStringCStr(&c->domain));
    }
  }
  QelTimerStart(timer, QEL_XMPP_PING_PERIOD);
}

void ConnectionOnWatchdogTimer(QelTimer* timer, void* data) {
  auto* c = static_cast<Connection*>(data);
  QEL_LOG(QEL_LOGLEVEL_Warning, SignalingCategory(), "Watchdog expired on %s", QelStringCStr(&c->domain));
  QelMutexLock(&c->listenerLock);
  if (c->listenerOps != nullptr) c->listenerOps->watchdogExpired(c->listener, c);
  QelMutexUnlock(&c->listenerLock);
  if (ConnectionState(c) == QEL_XMPPCONNECTIONSTATE_Established) QelTimerStart(timer, QEL_XMPP_WATCHDOG_PERIOD);
}

void ConnectionOnKeepAliveTimer(QelTimer* timer, void* data) {
  auto* c = static_cast<Connection*>(data);
  if (ConnectionState(c) != QEL_XMPPCONNECTIONSTATE_Established) return;
  ConnectionSendText(c, " ");
  QelTimerStart(timer, QEL_XMPP_KEEPALIVE_PERIOD);
}

// One ping of the connectivity monitor: its outcome runs once, or the send
// reports false when it fails. A server that answers while the send is
// still returning (fast on loopback) has answered: the sender reports it,
// without the monitor's lock held.
struct ConnectionPing {
  QelXmppPingOutcome outcome;
  void* data;
  QelAllocator* allocator;
  std::atomic<int> stage;  // 0 sending, 1 sent, 2 answered during the send
  bool answered;           // what the early answer said, read once stage is 2
  bool error;
};

void ConnectionOnMonitorPing(QelTransaction*, void* response, void* data) {
  auto* ping = static_cast<ConnectionPing*>(data);
  const QelXmppIq* iq = ConnectionAnswer(response);
  const QelXmppIqAttrsType* type = iq != nullptr ? QelXmppIqGetType(iq) : nullptr;
  ping->answered = response != nullptr;
  ping->error = type != nullptr && *type == QEL_XMPPIQATTRSTYPE_error;
  if (ping->stage.exchange(2) == 0) return;  // the sender reports and cleans up
  ping->outcome(ping->data, ping->answered, ping->error);
  QelAllocator* allocator = ping->allocator;
  ping->~ConnectionPing();
  QelAllocatorDeallocate(allocator, ping, sizeof *ping);
}

QelBool ConnectionMonitorSendPing(void* channel, const QelString* target, QelXmppPingOutcome outcome,
                                  void* outcomeData) {
  auto* c = static_cast<Connection*>(channel);
  void* memory = QelAllocatorAllocate(c->allocator, sizeof(ConnectionPing));
  if (memory == nullptr) return false;
  auto* ping = new (memory) ConnectionPing{outcome, outcomeData, c->allocator, {0}, false, false};
  QelTransaction* transaction = ConnectionSendPing(c, target, ConnectionOnMonitorPing, ping);
  if (transaction != nullptr) QelTransactionRemoveReference(transaction);
  if (transaction != nullptr && ping->stage.exchange(1) == 0) return true;
  // Answered before the send returned: a real answer is reported as usual.
  const bool sent = transaction != nullptr && ping->answered;
  if (sent) outcome(outcomeData, true, ping->error);
  ping->~ConnectionPing();
  QelAllocatorDeallocate(c->allocator, ping, sizeof *ping);
  return sent;
}

void ConnectionMonitorGetAddresses(void* channel, QelString* bound, QelString* domain) {
  auto* c = static_cast<Connection*>(channel);
  QelMutexLock(&c->stateLock);
  QelStringAssign(bound, &c->bound);
  QelStringAssign(domain, &c->domain);
  QelMutexUnlock(&c->stateLock);
}

const QelXmppPingChannelOps kConnectionPingOps = {ConnectionMonitorSendPing, ConnectionMonitorGetAddresses};

// A message or presence, with our address as "from" when it has none,
// written in the namespace of the connection's kind.
template <class Stanza>
bool ConnectionSendStanza(Connection* c, Stanza* stanza, const QelString* (*getFrom)(const Stanza*),
                          QelString* (*setFrom)(Stanza*, const QelString*),
                          QelBool (*writeClient)(const Stanza*, QelUint, QelString*),
                          QelBool (*writeComponent)(const Stanza*, QelUint, QelString*)) {
  QelString text;
  QelStringConstructDefault(&text, c->allocator);
  QelMutexLock(&c->stateLock);
  const bool established = c->state == QEL_XMPPCONNECTIONSTATE_Established;
  if (established && getFrom(stanza) == nullptr) setFrom(stanza, &c->bound);
  QelMutexUnlock(&c->stateLock);
  const bool written = established && (c->component ? writeComponent : writeClient)(stanza, 0, &text);
  if (written) QelRemoteEntitySendData(c->entity, &text);
  QelStringDestruct(&text);
  return written;
}

// Identity and domain from the credentials' user name, or the server host.
bool ConnectionDeriveNames(Connection* c, const char* serverHost) {
  if (QelStringIsEmpty(&c->credentials.userName)) {
    QelString host;
    QelStringConstructCStr(&host, serverHost != nullptr ? serverHost : "", c->allocator);
    const bool ok = QelXmppJidConstructPrepared(&c->domain, &host) != nullptr;
    QelStringDestruct(&host);
    if (!ok) QelStringConstructDefault(&c->domain, c->allocator);
    QelStringConstructDefault(&c->identity, c->allocator);
    return ok && !QelStringIsEmpty(&c->domain);
  }
  QelString node;
  QelStringConstructDefault(&node, c->allocator);
  QelStringConstructDefault(&c->identity, c->allocator);
  QelStringConstructDefault(&c->domain, c->allocator);
  bool ok = QelXmppJidSplit(&c->credentials.userName, &c->identity, &node, &c->domain, nullptr);
  c->component = QelStringIsEmpty(&node);
  QelStringDestruct(&node);
  if (ok && c->component) {
    // conf.host serves the domain host.
    const QelSizeT dot = QelStringFindChar(&c->domain, 0, '.');
    ok = dot != QEL_STRING_NOT_FOUND && QelStringErase(&c->domain, 0, dot + 1) != nullptr;
  }
  return ok && !QelStringIsEmpty(&c->domain);
}

// A fresh exchange for each log-in: nothing of an earlier one carries over.
void ConnectionOpenStream(Connection* c) {
  QelXmppNegotiationDestruct(&c->negotiation);
  QelXmppNegotiationConstruct(&c->negotiation, &kConnectionSinkOps, c, &c->credentials, QelStringCStr(&c->identity),
                              QelStringCStr(&c->domain), c->component, c->framed, c->allocator);
  QelXmppNegotiationSendStreamOpen(&c->negotiation);
}

bool ConnectionIsWebSocketUri(const QelUri* uri) {
  return QelStringEqualCStr(&uri->scheme, "wss") || QelStringEqualCStr(&uri->scheme, "ws");
}

bool ConnectionStopped(Connection* c) {
  QelMutexLock(&c->stateLock);
  const bool stopped = c->stopped;
  QelMutexUnlock(&c->stateLock);
  return stopped;
}

}  // namespace

const QelXmppProtocolHandlerOps QelXmppSignalingConnectionProtocolOps = {ConnectionOnEvent, ConnectionOnFault,
                                                                         ConnectionOnLost};

QelXmppSignalingConnection* QelXmppSignalingConnectionConstruct(
    QelXmppSignalingConnection* c, const QelXmppStanzaHandlerOps* handlerOps, void* handler,
    QelXmppProtocolFactory* factory, QelRemoteEntity* entity, const char* serverHost, QelBool framed,
    const QelLoginCredentials* credentials, QelTimerManager* timerManager, QelAllocator* allocator) {
  c->allocator = allocator;
  c->component = false;
  if (credentials != nullptr ? QelLoginCredentialsConstructCopy(&c->credentials, credentials) == nullptr
                             : QelLoginCredentialsConstructDefault(&c->credentials, allocator) == nullptr) {
    return nullptr;
  }
  if (!ConnectionDeriveNames(c, serverHost) ||
      !QelXmppIqIdsSetAccount(&factory->ids, QelStringCStr(&c->identity), QelStringCStr(&c->domain))) {
    QelStringDestruct(&c->domain);
    QelStringDestruct(&c->identity);
    QelLoginCredentialsDestruct(&c->credentials);
    return nullptr;
  }
  QelMutexConstruct(&c->stateLock);
  QelMutexConstruct(&c->listenerLock);
  QelStringConstructDefault(&c->bound, allocator);
  QelStringConstructDefault(&c->vcardPath, allocator);
  QelStringConstructDefault(&c->resource, allocator);
  c->framed = framed && !c->component;
  if (entity != nullptr) QelRemoteEntityAddReference(entity);
  c->entity = entity;
  c->discovery = nullptr;
  c->endpointOps = nullptr;
  c->endpointData = nullptr;
  c->stopped = false;
  c->factory = factory;
  c->protocol = nullptr;
  QelXmppNegotiationConstruct(&c->negotiation, &kConnectionSinkOps, c, &c->credentials, QelStringCStr(&c->identity),
                              QelStringCStr(&c->domain), c->component, c->framed, allocator);
  QelTimerConstruct(&c->keepAliveTimer, ConnectionOnKeepAliveTimer, c, timerManager);
  QelTimerConstruct(&c->pingTimer, ConnectionOnPingTimer, c, timerManager);
  QelTimerConstruct(&c->watchdogTimer, ConnectionOnWatchdogTimer, c, timerManager);
  c->answered = false;
  c->state = QEL_XMPPCONNECTIONSTATE_Idle;
  c->listenerOps = nullptr;
  c->listener = nullptr;
  c->handlerOps = handlerOps;
  c->handler = handler;
  return c;
}

void QelXmppSignalingConnectionDestruct(QelXmppSignalingConnection* c) {
  if (c->discovery != nullptr) {
    QelXmppHostMetaDiscoveryDestruct(c->discovery);
    QelAllocatorDeallocate(c->allocator, c->discovery, sizeof *c->discovery);
  }
  QelXmppProtocolFactoryDetachHandler(c->factory);
  QelTimerDestruct(&c->watchdogTimer);
  QelTimerDestruct(&c->pingTimer);
  QelTimerDestruct(&c->keepAliveTimer);
  if (c->entity != nullptr) QelRemoteEntityRelease(c->entity);
  QelXmppNegotiationDestruct(&c->negotiation);
  QelStringDestruct(&c->resource);
  QelStringDestruct(&c->vcardPath);
  QelStringDestruct(&c->bound);
  QelStringDestruct(&c->domain);
  QelStringDestruct(&c->identity);
  QelLoginCredentialsDestruct(&c->credentials);
  QelMutexDestruct(&c->listenerLock);
  QelMutexDestruct(&c->stateLock);
}

// A log-in still waiting goes on over the endpoint's entity, or ends; an
// entity that comes after the wait ended, or once the owner stopped, is let go.
void QelXmppSignalingConnectionOnHostMetaResponse(void* connection, const QelUri* endpoint, QelBool lost) {
  auto* c = static_cast<Connection*>(connection);
  if (ConnectionStopped(c)) return;
  QelRemoteEntity* entity = endpoint != nullptr ? c->endpointOps->getRemote(c->endpointData, endpoint) : nullptr;
  QelMutexLock(&c->stateLock);
  const bool waiting = !c->stopped && c->state == QEL_XMPPCONNECTIONSTATE_Discovering;
  if (waiting && entity != nullptr) {
    c->entity = entity;
    c->framed = ConnectionIsWebSocketUri(endpoint) && !c->component;
    c->state = QEL_XMPPCONNECTIONSTATE_Negotiating;
  } else if (waiting) {
    c->state = QEL_XMPPCONNECTIONSTATE_Idle;
  }
  QelMutexUnlock(&c->stateLock);
  if (!waiting) {
    if (entity != nullptr) QelRemoteEntityRelease(entity);
  } else if (entity != nullptr) {
    ConnectionOpenStream(c);
  } else {
    ConnectionLoginCompleted(c, lost ? QEL_XMPPLOGINRESULT_ConnectionLost : QEL_XMPPLOGINRESULT_MiscError);
  }
}

QelBool QelXmppSignalingConnectionSetDiscovery(QelXmppSignalingConnection* c, const QelUri* server,
                                               QelTransport* transport, const QelTransportAddress* local,
                                               const QelXmppEndpointOps* ops, void* data) {
  if (c->entity != nullptr || c->discovery != nullptr || ops == nullptr) return false;
  void* memory = QelAllocatorAllocate(c->allocator, sizeof(QelXmppHostMetaDiscovery));
  auto* discovery = static_cast<QelXmppHostMetaDiscovery*>(memory);
  if (memory == nullptr ||
      QelXmppHostMetaDiscoveryConstruct(discovery, server, transport, local,
                                        QelXmppSignalingConnectionOnHostMetaResponse, c, c->allocator) == nullptr) {
    if (memory != nullptr) QelAllocatorDeallocate(c->allocator, memory, sizeof(QelXmppHostMetaDiscovery));
    return false;
  }
  c->endpointOps = ops;
  c->endpointData = data;
  c->discovery = discovery;
  return true;
}

void QelXmppSignalingConnectionStopTimers(QelXmppSignalingConnection* c) {
  QelMutexLock(&c->stateLock);
  c->stopped = true;
  QelMutexUnlock(&c->stateLock);
  ConnectionStopTimers(c);
}

QelBool QelXmppSignalingConnectionSetOwnVCard(QelXmppSignalingConnection* c, const char* path) {
  return QelStringAssignCStr(&c->vcardPath, path != nullptr ? path : "") != nullptr;
}

QelBool QelXmppReadOwnVCardPath(QelString* path) {
  QelStringClear(path);
  const char* value = std::getenv("QEL_XMPP_MYVCARD");
  if (value == nullptr || *value == '\0') return true;
  if (*value != '/') {
    char folder[4096];
    if (getcwd(folder, sizeof folder) == nullptr) return false;
    if (QelStringAppendCStr(path, folder) == nullptr || QelStringAppendChar(path, '/') == nullptr) return false;
  }
  return QelStringAppendCStr(path, value) != nullptr;
}

void QelXmppSignalingConnectionSetListener(QelXmppSignalingConnection* c,
                                           const QelXmppSignalingConnectionListenerOps* ops, void* listener) {
  QelMutexLock(&c->listenerLock);
  c->listenerOps = ops;
  c->listener = listener;
  QelMutexUnlock(&c->listenerLock);
}

QelInt QelXmppSignalingConnectionLogin(QelXmppSignalingConnection* c) {
  QelMutexLock(&c->stateLock);
  const bool idle = c->state == QEL_XMPPCONNECTIONSTATE_Idle;
  const bool discover = c->entity == nullptr;
  if (idle && (!discover || c->discovery != nullptr)) {
    c->state = discover ? QEL_XMPPCONNECTIONSTATE_Discovering : QEL_XMPPCONNECTIONSTATE_Negotiating;
  }
  QelMutexUnlock(&c->stateLock);
  if (!idle) return QEL_XMPPLOGIN_Busy;
  if (!discover) {
    ConnectionOpenStream(c);
    return QEL_XMPPLOGIN_Started;
  }
  if (c->discovery != nullptr && QelXmppHostMetaDiscoveryStart(c->discovery)) return QEL_XMPPLOGIN_Started;
  // Nothing will end this log-in: the caller may try again.
  ConnectionMove(c, QEL_XMPPCONNECTIONSTATE_Discovering, QEL_XMPPCONNECTIONSTATE_Idle);
  return QEL_XMPPLOGIN_DiscoveryNotStarted;
}

QelInt QelXmppSignalingConnectionLogout(QelXmppSignalingConnection* c) {
  QelInt result = QEL_XMPPLOGIN_NothingToClose;
  QelMutexLock(&c->stateLock);
  if (c->state == QEL_XMPPCONNECTIONSTATE_Negotiating) {
    c->state = QEL_XMPPCONNECTIONSTATE_Cancelling;
    result = QEL_XMPPLOGIN_Busy;
  } else if (c->state == QEL_XMPPCONNECTIONSTATE_Established) {
    c->state = QEL_XMPPCONNECTIONSTATE_LoggingOut;
    result = QEL_XMPPLOGIN_Started;
  }
  QelMutexUnlock(&c->stateLock);
  if (result != QEL_XMPPLOGIN_NothingToClose) QelXmppNegotiationSendStreamClose(&c->negotiation);
  return result;
}

QelBool QelXmppSignalingConnectionGetUserId(QelXmppSignalingConnection* c, QelString* out) {
  QelMutexLock(&c->stateLock);
  const bool established = c->state == QEL_XMPPCONNECTIONSTATE_Established;
  const bool copied = established && QelStringAssign(out, &c->bound) != nullptr;
  QelMutexUnlock(&c->stateLock);
  return copied;
}

QelBool QelXmppSignalingConnectionIsSecure(QelXmppSignalingConnection* c) {
  QelMutexLock(&c->stateLock);
  QelRemoteEntity* entity = c->entity;
  QelMutexUnlock(&c->stateLock);
  return entity != nullptr && QelRemoteEntityIsSecure(entity);
}

QelTransaction* QelXmppSignalingConnectionSendIq(QelXmppSignalingConnection* c, QelXmppIq* iq,
                                                 QelTransactionResponseCallback callback, void* data) {
  QelMutexLock(&c->stateLock);
  const bool established = c->state == QEL_XMPPCONNECTIONSTATE_Established;
  if (established && QelXmppIqGetFrom(iq) == nullptr) QelXmppIqSetFrom(iq, &c->bound);
  QelMutexUnlock(&c->stateLock);
  return established ? ConnectionSendRequest(c, iq, callback, data) : nullptr;
}

QelBool QelXmppSignalingConnectionSendIqResponse(QelXmppSignalingConnection* c, QelXmppIq* response,
                                                 QelTransaction* transaction) {
  QelMutexLock(&c->stateLock);
  const bool established = c->state == QEL_XMPPCONNECTIONSTATE_Established;
  if (established && QelXmppIqGetFrom(response) == nullptr) QelXmppIqSetFrom(response, &c->bound);
  QelMutexUnlock(&c->stateLock);
  if (!established) {
    QelRemoteEntitySendResponse(c->entity, nullptr, transaction);
    return false;
  }
  QelXmppIqResponseMessage message;
  QelXmppIqResponseMessageConstruct(&message, response, nullptr, c->component);
  const QelBool sent = QelRemoteEntitySendResponse(c->entity, &message.base, transaction);
  QelXmppIqResponseMessageDestruct(&message);
  return sent;
}

QelBool QelXmppSignalingConnectionSendMessage(QelXmppSignalingConnection* c, QelXmppMessage* message) {
  return ConnectionSendStanza(c, message, QelXmppMessageGetFrom, QelXmppMessageSetFrom,
                              QelXmppClientMessageSerializeElement, QelXmppComponentAcceptMessageSerializeElement);
}

QelBool QelXmppSignalingConnectionSendPresence(QelXmppSignalingConnection* c, QelXmppPresence* presence) {
  return ConnectionSendStanza(c, presence, QelXmppPresenceGetFrom, QelXmppPresenceSetFrom,
                              QelXmppClientPresenceSerializeElement, QelXmppComponentAcceptPresenceSerializeElement);
}

QelXmppPingChannel QelXmppSignalingConnectionGetPingChannel(QelXmppSignalingConnection* c) {
  return QelXmppPingChannel{&kConnectionPingOps, c};
}

void QelXmppSignalingConnectionOnStreamClosed(QelXmppSignalingConnection* c) {
  QelMutexLock(&c->stateLock);
  const QelInt state = c->state;
  switch (state) {
    case QEL_XMPPCONNECTIONSTATE_Negotiating:
    case QEL_XMPPCONNECTIONSTATE_Established: c->state = QEL_XMPPCONNECTIONSTATE_PeerClosed; break;
    case QEL_XMPPCONNECTIONSTATE_Cancelling:
    case QEL_XMPPCONNECTIONSTATE_LoggingOut: c->state = QEL_XMPPCONNECTIONSTATE_Idle; break;
    default: break;
  }
  QelMutexUnlock(&c->stateLock);
  switch (state) {
    case QEL_XMPPCONNECTIONSTATE_Negotiating:
      QelXmppNegotiationSendStreamClose(&c->negotiation);
      ConnectionLoginCompleted(c, QEL_XMPPLOGINRESULT_Terminated);
      break;
    case QEL_XMPPCONNECTIONSTATE_Established:
      QelXmppNegotiationSendStreamClose(&c->negotiation);
      ConnectionLogoutCompleted(c, QEL_XMPPLOGOUTREASON_Terminated);
      break;
    case QEL_XMPPCONNECTIONSTATE_Cancelling: ConnectionLoginCompleted(c, QEL_XMPPLOGINRESULT_Cancelled); break;
    case QEL_XMPPCONNECTIONSTATE_LoggingOut: ConnectionLogoutCompleted(c, QEL_XMPPLOGOUTREASON_LoggedOut); break;
    default: QEL_LOG(QEL_LOGLEVEL_Warning, SignalingCategory(), "?: %d", state); break;
  }
}

void QelXmppSignalingConnectionOnConnectionLost(QelXmppSignalingConnection* c) {
  QelMutexLock(&c->stateLock);
  const QelInt state = c->state;
  c->state = QEL_XMPPCONNECTIONSTATE_Idle;
  QelMutexUnlock(&c->stateLock);
  switch (state) {
    case QEL_XMPPCONNECTIONSTATE_Discovering:
    case QEL_XMPPCONNECTIONSTATE_Negotiating: ConnectionLoginCompleted(c, QEL_XMPPLOGINRESULT_ConnectionLost); break;
    case QEL_XMPPCONNECTIONSTATE_Cancelling: ConnectionLoginCompleted(c, QEL_XMPPLOGINRESULT_Cancelled); break;
    case QEL_XMPPCONNECTIONSTATE_Established:
      QEL_LOG(QEL_LOGLEVEL_Error, SignalingCategory(), "Transport connection closed");
      ConnectionLogoutCompleted(c, QEL_XMPPLOGOUTREASON_ConnectionLost);
      break;
    case QEL_XMPPCONNECTIONSTATE_LoggingOut: ConnectionLogoutCompleted(c, QEL_XMPPLOGOUTREASON_LoggedOut); break;
    default: break;
  }
}

QelBool QelXmppSignalingConnectionSetResource(QelXmppSignalingConnection* connection, const QelString* resource) {
  QelMutexLock(&connection->stateLock);
  const bool set = QelStringAssign(&connection->resource, resource) != nullptr;
  QelMutexUnlock(&connection->stateLock);
  return set;
}

#include "Xmpp/Private/QelXmppNegotiation.h"

#include "Crypto/QelSha1.h"
#include "Os/QelLog.h"
#include "Xml/QelXsdWriter.h"
#include "Xmpp/Bindings/QelXmppFraming.h"
#include "Xmpp/Bindings/QelXmppSasl.h"
#include "Xmpp/Bindings/QelXmppStreams.h"
#include "Xmpp/Private/QelXmppLog.h"
#include "Xmpp/Private/QelXmppSecretStrings.h"
#include "Xmpp/Private/QelXmppStreamReader.h"

#include <iterator>
#include <vector>

namespace {

using qel::xmpp::SignalingCategory;

constexpr const char kNegotiationSaslNs[] = "urn:ietf:params:xml:ns:xmpp-sasl";

// The SASL failure conditions by member index, as RFC 6120 spells them.
constexpr const char* kNegotiationConditions[] = {"unknown error",       "aborted",
                                                  "account-disabled",    "credentials-expired",
                                                  "encryption-required", "incorrect-encoding",
                                                  "invalid-authzid",     "invalid-mechanism",
                                                  "malformed-request",   "mechanism-too-weak",
                                                  "not-authorized",      "temporary-auth-failure",
                                                  "transition-needed"};

bool NegotiationSend(QelXmppNegotiation* negotiation, const char* text) {
  QelString string;
  QelStringConstructCStr(&string, text, negotiation->allocator);
  const bool sent = negotiation->ops->send(negotiation->sink, &string);
  QelStringDestruct(&string);
  return sent;
}

void NegotiationFail(QelXmppNegotiation* negotiation, QelInt result) {
  if (negotiation->over) return;
  negotiation->over = true;
  QelXmppNegotiationSendStreamClose(negotiation);
  negotiation->ops->failed(negotiation->sink, result);
}

// Writes the element `name` of `ns` (with its mechanism when given) around
// the text, and sends it with the text kept out of the log.
void NegotiationSendSecretElement(QelXmppNegotiation* negotiation, const char* name, const char* ns,
                                  const char* mechanism, const QelString* text) {
  qel::xmpp::SecretStrings<1> scratch(negotiation->allocator);
  QelString* element = scratch.get();
  bool ok = QelStringAppendPrintf(element, "<%s xmlns=\"%s\"", name, ns) != nullptr &&
            (mechanism == nullptr || QelStringAppendPrintf(element, " mechanism=\"%s\"", mechanism) != nullptr) &&
            QelStringAppendChar(element, '>') != nullptr;
  const QelSizeT at = QelStringLength(element);
  ok = ok && QelXsdAppendEscaped(text, element);
  const QelSizeT length = QelStringLength(element) - at;
  ok = ok && QelStringAppendPrintf(element, "</%s>", name) != nullptr &&
       negotiation->ops->sendSecret(negotiation->sink, element, at, length);
  if (!ok) NegotiationFail(negotiation, QEL_XMPPLOGINRESULT_MiscAuthError);
}

void NegotiationRefused(QelXmppNegotiation* negotiation) {
  QEL_LOG(QEL_LOGLEVEL_Error, SignalingCategory(), "Login failed: %s",
          negotiation->sasl.error != nullptr ? negotiation->sasl.error : "authentication refused");
  NegotiationFail(negotiation, QEL_XMPPLOGINRESULT_MiscAuthError);
}

void NegotiationOnFeatures(QelXmppNegotiation* negotiation, const QelXmppStreamsFeatures* features) {
  const QelVector_QelXmppStreamsFeature* list = QelXmppStreamsFeaturesGetFeature(features);
  bool bind = false;
  bool session = false;
  for (const QelXmppStreamsFeature* feature = list != nullptr ? list->begin : nullptr;
       list != nullptr && feature != list->end; ++feature) {
    switch (QelXmppStreamsFeatureGetMemberIndex(feature)) {
      case 1:  // starttls
        if (negotiation->ops->isSecure(negotiation->sink)) break;
        // Going on in clear when the server offers TLS would hand the
        // credentials and every stanza to whoever sits on the path.
        if (!negotiation->ops->canStartTls(negotiation->sink)) {
          QEL_LOG(QEL_LOGLEVEL_Error, SignalingCategory(), "Login failed: the transport cannot start TLS");
          NegotiationFail(negotiation, QEL_XMPPLOGINRESULT_MiscError);
          return;
        }
        NegotiationSend(negotiation, "<starttls xmlns=\"urn:ietf:params:xml:ns:xmpp-tls\"/>");
        return;
      case 2: {  // mechanisms
        const QelXmppSaslMechanisms* mechanisms = QelXmppStreamsFeatureGetMechanisms(feature);
        const QelVector_QelString* names =
            mechanisms != nullptr
                ? QelXmppSaslMechanismsSequenceGetMechanism(QelXmppSaslMechanismsGetSequence(mechanisms))
                : nullptr;
        std::vector<const char*> offered;
        for (const QelString* name = names != nullptr ? names->begin : nullptr; names != nullptr && name != names->end;
             ++name) {
          offered.push_back(QelStringCStr(name));
        }
        SendSaslAuth(negotiation, offered.data(), offered.size());
        return;
      }
      case 3: bind = true; break;
      case 4: session = true; break;
      default: break;
    }
  }
  if (bind) negotiation->ops->bind(negotiation->sink, session);
}

// XEP-0114: SHA-1 over the stream id and the secret, in lower-case hex.
void NegotiationSendHandshake(QelXmppNegotiation* negotiation, const QelString* id) {
  if (!negotiation->component || id == nullptr) return;
  const QelString* secret = &negotiation->credentials->secret;
  QelSha1 sha1;
  QelSha1Construct(&sha1);
  QelUint8 digest[20];
  bool ok = QelSha1Update(&sha1, QelStringCStr(id), QelStringLength(id)) &&
            QelSha1Update(&sha1, QelStringCStr(secret), QelStringLength(secret)) && QelSha1Final(&sha1, digest);
  qel::xmpp::SecretStrings<1> scratch(negotiation->allocator);
  QelString* hex = scratch.get();
  for (QelSizeT i = 0; ok && i < sizeof digest; ++i) ok = QelStringAppendPrintf(hex, "%02x", digest[i]) != nullptr;
  if (!ok) {
    NegotiationFail(negotiation, QEL_XMPPLOGINRESULT_MiscAuthError);
    return;
  }
  NegotiationSendSecretElement(negotiation, "handshake", "jabber:component:accept", nullptr, hex);
}

}  // namespace

QelXmppNegotiation* QelXmppNegotiationConstruct(QelXmppNegotiation* negotiation, const QelXmppNegotiationSinkOps* ops,
                                                void* sink, const QelLoginCredentials* credentials,
                                                const char* identity, const char* domain, QelBool component,
                                                QelBool framed, QelAllocator* allocator) {
  negotiation->ops = ops;
  negotiation->sink = sink;
  negotiation->credentials = credentials;
  negotiation->component = component;
  negotiation->framed = framed;
  negotiation->over = false;
  negotiation->allocator = allocator;
  QelStringConstructCStr(&negotiation->identity, identity != nullptr ? identity : "", allocator);
  QelStringConstructCStr(&negotiation->domain, domain != nullptr ? domain : "", allocator);
  QelXmppSaslConstruct(&negotiation->sasl, allocator);
  return negotiation;
}

void QelXmppNegotiationDestruct(QelXmppNegotiation* negotiation) {
  QelXmppSaslDestruct(&negotiation->sasl);
  QelStringDestruct(&negotiation->domain);
  QelStringDestruct(&negotiation->identity);
}

QelBool QelXmppNegotiationSendStreamOpen(QelXmppNegotiation* negotiation) {
  QelString text;
  QelStringConstructDefault(&text, negotiation->allocator);
  const char* identity = QelStringCStr(&negotiation->identity);
  const char* domain = QelStringCStr(&negotiation->domain);
  const bool hasIdentity = !QelStringIsEmpty(&negotiation->identity);
  bool ok;
  if (negotiation->framed) {
    ok = QelStringAppendCStr(&text, "<open xmlns=\"urn:ietf:params:xml:ns:xmpp-framing\" ") != nullptr &&
         (negotiation->component ? QelStringAppendPrintf(&text, "to=\"%s\" ", identity) != nullptr
                                 : ((!hasIdentity || QelStringAppendPrintf(&text, "from=\"%s\" ", identity)) &&
                                    QelStringAppendPrintf(&text, "to=\"%s\" ", domain))) &&
         QelStringAppendCStr(&text, "version=\"1.0\"/>") != nullptr;
  } else {
    ok = QelStringAppendCStr(&text, "<stream:stream xmlns:stream=\"http://etherx.jabber.org/streams\" ") != nullptr &&
         (negotiation->component
              ? QelStringAppendPrintf(&text, "xmlns=\"jabber:component:accept\" to=\"%s\" ", identity) != nullptr
              : (QelStringAppendCStr(&text, "xmlns=\"jabber:client\" ") &&
                 (!hasIdentity || QelStringAppendPrintf(&text, "from=\"%s\" ", identity)) &&
                 QelStringAppendPrintf(&text, "to=\"%s\" ", domain))) &&
         QelStringAppendCStr(&text, "version=\"1.0\">") != nullptr;
  }
  ok = ok && negotiation->ops->send(negotiation->sink, &text);
  QelStringDestruct(&text);
  return ok;
}

QelBool QelXmppNegotiationSendStreamClose(QelXmppNegotiation* negotiation) {
  return NegotiationSend(
      negotiation, negotiation->framed ? "<close xmlns=\"urn:ietf:params:xml:ns:xmpp-framing\"/>" : "</stream:stream>");
}

void QelXmppNegotiationOnEvent(QelXmppNegotiation* negotiation, QelInt event, void* value) {
  if (negotiation->over) return;
  switch (event) {
    case QEL_XMPPSTREAMEVENT_StreamHeader: {
      const auto* header = static_cast<const QelXmppStreamsMessage*>(value);
      const QelXmppStreamsMessageAttrs* attrs = QelXmppStreamsMessageGetAttrs(header);
      NegotiationSendHandshake(negotiation, attrs != nullptr ? QelXmppStreamsMessageAttrsGetId(attrs) : nullptr);
      break;
    }
    case QEL_XMPPSTREAMEVENT_Open: {
      const auto* open = static_cast<const QelXmppFramingOpen*>(value);
      const QelXmppFramingOpenAttrs* attrs = QelXmppFramingOpenGetAttrs(open);
      NegotiationSendHandshake(negotiation, attrs != nullptr ? QelXmppFramingOpenAttrsGetId(attrs) : nullptr);
      break;
    }
    case QEL_XMPPSTREAMEVENT_Features:
      NegotiationOnFeatures(negotiation, static_cast<const QelXmppStreamsFeatures*>(value));
      break;
    case QEL_XMPPSTREAMEVENT_Proceed: QelXmppNegotiationSendStreamOpen(negotiation); break;
    case QEL_XMPPSTREAMEVENT_TlsFailure:
      QEL_LOG(QEL_LOGLEVEL_Error, SignalingCategory(), "Login failed: TLS refused");
      NegotiationFail(negotiation, QEL_XMPPLOGINRESULT_MiscError);
      break;
    case QEL_XMPPSTREAMEVENT_Challenge:
      QelXmppSignalingConnectionProcessSaslChallenge(negotiation, static_cast<const QelString*>(value));
      break;
    case QEL_XMPPSTREAMEVENT_Success:
      QelXmppSignalingConnectionProcessSaslSuccess(negotiation, static_cast<const QelString*>(value));
      break;
    case QEL_XMPPSTREAMEVENT_SaslFailure: {
      const auto* failure = static_cast<const QelXmppSaslFailure*>(value);
      const QelXmppSaslFailureSequence* sequence = QelXmppSaslFailureGetSequence(failure);
      const QelXmppSaslFailureCondition* condition =
          sequence != nullptr ? QelXmppSaslFailureSequenceGetCondition(sequence) : nullptr;
      const QelXmppSaslText* text = sequence != nullptr ? QelXmppSaslFailureSequenceGetText(sequence) : nullptr;
      const QelString* words = text != nullptr ? QelXmppSaslTextGetValue(text) : nullptr;
      QelXmppSignalingConnectionProcessSaslFailure(
          negotiation,
          condition != nullptr ? static_cast<QelInt>(QelXmppSaslFailureConditionGetMemberIndex(condition)) : 0,
          words != nullptr && !QelStringIsEmpty(words) ? QelStringCStr(words) : nullptr);
      break;
    }
    case QEL_XMPPSTREAMEVENT_Handshake:
      if (negotiation->component) negotiation->ops->handshakeAccepted(negotiation->sink);
      break;
    default: break;
  }
}

void SendSaslAuth(QelXmppNegotiation* negotiation, const char* const* offered, QelSizeT count) {
  qel::xmpp::SecretStrings<1> scratch(negotiation->allocator);
  const QelXmppSaslStep step = QelXmppSaslStart(&negotiation->sasl, negotiation->credentials, offered, count,
                                                negotiation->ops->isSecure(negotiation->sink), scratch.get());
  if (step != QEL_XMPPSASLSTEP_Send) {
    NegotiationRefused(negotiation);
    return;
  }
  // An empty initial response is spelled "=" (RFC 6120 6.4.2); DIGEST-MD5
  // and X-FACEBOOK-PLATFORM have none and wait for the server's challenge.
  if (negotiation->sasl.mechanism == QelXmppSaslAnonymous && !QelStringAssignCStr(scratch.get(), "=")) {
    NegotiationFail(negotiation, QEL_XMPPLOGINRESULT_MiscAuthError);
    return;
  }
  NegotiationSendSecretElement(negotiation, "auth", kNegotiationSaslNs, negotiation->sasl.mechanism, scratch.get());
}

void QelXmppSignalingConnectionProcessSaslChallenge(QelXmppNegotiation* negotiation, const QelString* text) {
  if (negotiation->over) return;
  qel::xmpp::SecretStrings<1> scratch(negotiation->allocator);
  const QelXmppSaslStep step = QelXmppSaslChallenge(&negotiation->sasl, QelStringCStr(text), scratch.get());
  if (step == QEL_XMPPSASLSTEP_Send) {
    NegotiationSendSecretElement(negotiation, "response", kNegotiationSaslNs, nullptr, scratch.get());
  } else if (step == QEL_XMPPSASLSTEP_Refused) {
    NegotiationRefused(negotiation);
  }
}

void QelXmppSignalingConnectionProcessSaslSuccess(QelXmppNegotiation* negotiation, const QelString* text) {
  if (negotiation->over) return;
  if (QelXmppSaslSuccess(&negotiation->sasl, QelStringCStr(text)) != QEL_XMPPSASLSTEP_Accepted) {
    NegotiationRefused(negotiation);
    return;
  }
  QelXmppNegotiationSendStreamOpen(negotiation);
}

void QelXmppSignalingConnectionProcessSaslFailure(QelXmppNegotiation* negotiation, QelInt condition, const char* text) {
  if (negotiation->over) return;
  const bool known = condition >= 0 && condition < static_cast<QelInt>(std::size(kNegotiationConditions));
  QEL_LOG(QEL_LOGLEVEL_Error, SignalingCategory(), "Login failed: %s",
          text != nullptr ? text : kNegotiationConditions[known ? condition : 0]);
  NegotiationFail(negotiation, QelXmppSaslFailureResult(condition));
}

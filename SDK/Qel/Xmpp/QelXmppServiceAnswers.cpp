// What the service says of itself when asked: its identities and features by
// role (and those registered with the component management), and an empty
// item list.
#include "Os/QelPair.h"
#include "Os/QelStringPair.h"
#include "Xml/QelXsdWriter.h"
#include "Xmpp/Bindings/QelXmppClient.h"
#include "Xmpp/Bindings/QelXmppNamespaces.h"
#include "Xmpp/Private/QelXmppServiceRecord.h"
#include "Xmpp/QelXmppJid.h"

#include <iterator>

namespace {

#define QEL_XMPP_ANSWERS_VUDU "http://www.zoket.com/ns/QelVudu.xsd"

constexpr const char* kQelXmppAnswersInfoNs = "http://jabber.org/protocol/disco#info";

struct QelXmppAnswersIdentity {
  const char* category;
  const char* type;
};

struct QelXmppAnswersTable {
  const QelXmppAnswersIdentity* identities;
  QelSizeT identityCount;
  const char* const* features;
  QelSizeT featureCount;
  bool registeredIdentities;
};

constexpr QelXmppAnswersIdentity kQelXmppAnswersClientIds[] = {{"client", "pc"}};
constexpr const char* kQelXmppAnswersClientFeatures[] = {kQelXmppAnswersInfoNs,
                                                         "vcard-temp",
                                                         "urn:xmpp:jingle:apps:rtp:audio",
                                                         "urn:xmpp:jingle:apps:rtp:video",
                                                         "http://jabber.org/protocol/muc",
                                                         "urn:xmpp:ping",
                                                         QEL_XMPP_ANSWERS_VUDU,
                                                         "urn:xmpp:receipts",
                                                         "http://jabber.org/protocol/chatstates",
                                                         QEL_XMPP_NAMESPACE_MESSAGE_CURSOR,
                                                         QEL_XMPP_NAMESPACE_HELLO};

constexpr QelXmppAnswersIdentity kQelXmppAnswersMucIds[] = {{"conference", "text"},   {"conference", "multimedia"},
                                                            {"component", "generic"}, {"directory", "chatroom"},
                                                            {"directory", "message"}, {"zoket", "muc"}};
constexpr const char* kQelXmppAnswersMucFeatures[] = {kQelXmppAnswersInfoNs,
                                                      "http://jabber.org/protocol/muc",
                                                      "http://jabber.org/protocol/muc#unique",
                                                      "urn:xmpp:ping",
                                                      QEL_XMPP_ANSWERS_VUDU,
                                                      "jabber:iq:search",
                                                      QEL_XMPP_NAMESPACE_ADVANCED_SEARCH,
                                                      QEL_XMPP_NAMESPACE_MUC_HISTORY,
                                                      "urn:xmpp:receipts",
                                                      "http://jabber.org/protocol/chatstates",
                                                      QEL_XMPP_NAMESPACE_MESSAGE_CURSOR,
                                                      QEL_XMPP_NAMESPACE_HELLO,
                                                      QEL_XMPP_NAMESPACE_UPDATE_DISCO,
                                                      QEL_XMPP_NAMESPACE_COMPONENT_MESSAGE};

constexpr QelXmppAnswersIdentity kQelXmppAnswersSvcsIds[] = {{"component", "generic"}, {"zoket", "svcs"}};
constexpr const char* kQelXmppAnswersSvcsFeatures[] = {kQelXmppAnswersInfoNs,
                                                       "urn:xmpp:jingle:apps:rtp:audio",
                                                       "urn:xmpp:jingle:apps:rtp:video",
                                                       "urn:xmpp:ping",
                                                       QEL_XMPP_ANSWERS_VUDU,
                                                       QEL_XMPP_NAMESPACE_HELLO,
                                                       QEL_XMPP_NAMESPACE_UPDATE_DISCO,
                                                       QEL_XMPP_NAMESPACE_COMPONENT_MESSAGE};

constexpr QelXmppAnswersIdentity kQelXmppAnswersAdminIds[] = {{"component", "generic"}, {"zoket", "admin"}};
constexpr const char* kQelXmppAnswersAdminFeatures[] = {
    kQelXmppAnswersInfoNs,    "http://jabber.org/protocol/disco#items", "urn:xmpp:ping",
    QEL_XMPP_NAMESPACE_HELLO, QEL_XMPP_NAMESPACE_UPDATE_DISCO,          QEL_XMPP_NAMESPACE_COMPONENT_MESSAGE};

constexpr QelXmppAnswersIdentity kQelXmppAnswersGenericIds[] = {{"component", "generic"}};
constexpr const char* kQelXmppAnswersGenericFeatures[] = {kQelXmppAnswersInfoNs,
                                                          "http://jabber.org/protocol/disco#items", "urn:xmpp:ping"};

template <QelSizeT I, QelSizeT F>
constexpr QelXmppAnswersTable QelXmppAnswersMake(const QelXmppAnswersIdentity (&ids)[I],
                                                 const char* const (&features)[F], bool registered) {
  return {ids, I, features, F, registered};
}

constexpr QelXmppAnswersTable kQelXmppAnswersTables[] = {
    QelXmppAnswersMake(kQelXmppAnswersClientIds, kQelXmppAnswersClientFeatures, false),
    QelXmppAnswersMake(kQelXmppAnswersMucIds, kQelXmppAnswersMucFeatures, false),
    QelXmppAnswersMake(kQelXmppAnswersSvcsIds, kQelXmppAnswersSvcsFeatures, false),
    QelXmppAnswersMake(kQelXmppAnswersAdminIds, kQelXmppAnswersAdminFeatures, false),
    QelXmppAnswersMake(kQelXmppAnswersGenericIds, kQelXmppAnswersGenericFeatures, true),
};

bool QelXmppAnswersAppendIdentity(QelString* text, const char* category, const char* type, const QelString* name) {
  return QelStringAppendCStr(text, "<identity category='") != nullptr &&
         QelXsdAppendEscapedCStrLen(category, strlen(category), text) &&
         QelStringAppendCStr(text, "' type='") != nullptr && QelXsdAppendEscapedCStrLen(type, strlen(type), text) &&
         QelStringAppendCStr(text, "' name='") != nullptr && QelXsdAppendEscaped(name, text) &&
         QelStringAppendCStr(text, "'/>") != nullptr;
}

bool QelXmppAnswersAppendFeature(QelString* text, const char* var) {
  return QelStringAppendCStr(text, "<feature var='") != nullptr && QelXsdAppendEscapedCStrLen(var, strlen(var), text) &&
         QelStringAppendCStr(text, "'/>") != nullptr;
}

// The disco#info query of the table, the registered features (and, with
// the table's flag, identities) after its own; the reply's payload.
void QelXmppAnswersBuild(QelXmppService* service, QelXmppIq* reply, const QelXmppAnswersTable& table) {
  QelVector_QelPair_QelString__QelString identities;
  QelVector_QelString features;
  QelVector_QelPair_QelString__QelStringConstructDefault(&identities, service->allocator);
  QelVector_QelStringConstructDefault(&features, service->allocator);
  QelXmppComponentManagementGetLocalEntity(&service->components, &identities, &features);
  QelString text;
  QelStringConstructDefault(&text, service->allocator);
  bool built = QelStringAppendPrintf(&text, "<iq xmlns='jabber:client' type='result'><query xmlns='%s'>",
                                     kQelXmppAnswersInfoNs) != nullptr;
  for (QelSizeT i = 0; built && i < table.identityCount; ++i) {
    built = QelXmppAnswersAppendIdentity(&text, table.identities[i].category, table.identities[i].type,
                                         &service->identityName);
  }
  for (const QelPair_QelString__QelString* p = identities.begin;
       built && table.registeredIdentities && p != identities.end; ++p) {
    built = QelXmppAnswersAppendIdentity(&text, QelStringCStr(&p->first), QelStringCStr(&p->second),
                                         &service->identityName);
  }
  for (QelSizeT i = 0; built && i < table.featureCount; ++i)
    built = QelXmppAnswersAppendFeature(&text, table.features[i]);
  for (const QelString* f = features.begin; built && f != features.end; ++f) {
    built = QelXmppAnswersAppendFeature(&text, QelStringCStr(f));
  }
  built = built && QelStringAppendCStr(&text, "</query></iq>") != nullptr;
  QelXmppIq* carrier = built ? QelXmppClientIqCreateFromXmlString(QelStringCStr(&text), service->allocator) : nullptr;
  if (carrier != nullptr) {
    QelXmppIqSetPayload(reply, QelXmppIqGetPayload(carrier));
    QelXmppClientIqDelete(carrier);
  }
  QelStringDestruct(&text);
  QelVector_QelStringDestruct(&features);
  QelVector_QelPair_QelString__QelStringDestruct(&identities);
}

// A muc-role request to a room: rooms are hosted by the room service, which
// is not part of the service yet, so only the service itself answers.
bool QelXmppAnswersToRoom(const QelXmppIq* request) {
  const QelString* to = QelXmppIqGetTo(request);
  if (to == nullptr) return false;
  QelString node;
  QelStringConstructDefault(&node, to->allocator);
  const bool room = !QelXmppJidSplit(to, nullptr, &node, nullptr, nullptr) || !QelStringIsEmpty(&node);
  QelStringDestruct(&node);
  return room;
}

}  // namespace

void QelXmppServiceProcessDiscoInfo(QelXmppService* service, const QelXmppIq* request, QelXmppIq* reply) {
  const QelXmppServiceRole role = service->role;
  if (role < 0 || role >= static_cast<QelXmppServiceRole>(std::size(kQelXmppAnswersTables)) ||
      (role == QEL_XMPPSERVICEROLE_Muc && QelXmppAnswersToRoom(request))) {
    QelXmppIqSetErrorCondition(reply, 20, 1, service->allocator);  // service-unavailable, cancel
    return;
  }
  QelXmppAnswersBuild(service, reply, kQelXmppAnswersTables[role]);
}

void QelXmppServiceProcessDiscoItems(QelXmppService* service, const QelXmppIq*, QelXmppIq* reply) {
  QelXmppIq* carrier = QelXmppClientIqCreateFromXmlString(
      "<iq xmlns='jabber:client' type='result'><query xmlns='http://jabber.org/protocol/disco#items'/></iq>",
      service->allocator);
  if (carrier == nullptr) return;
  QelXmppIqSetPayload(reply, QelXmppIqGetPayload(carrier));
  QelXmppClientIqDelete(carrier);
}

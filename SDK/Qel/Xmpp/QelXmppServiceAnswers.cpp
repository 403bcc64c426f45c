// What the service says of itself when asked: its identities and features by
// role (and those registered with the component management), a hosted
// room's with its configuration, and an empty item list.
#include "Model/QelRoomProperties.h"
#include "Os/QelPair.h"
#include "Os/QelStringPair.h"
#include "Xml/QelXsdWriter.h"
#include "Xmpp/Bindings/QelXmppClient.h"
#include "Xmpp/Bindings/QelXmppNamespaces.h"
#include "Xmpp/Private/QelXmppServiceRecord.h"
#include "Xmpp/QelXmppJid.h"
#include "Xmpp/QelXmppRoomConfigForm.h"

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

constexpr QelXmppAnswersIdentity kQelXmppAnswersRoomIds[] = {{"conference", "text"}};
constexpr const char* kQelXmppAnswersRoomFeatures[] = {kQelXmppAnswersInfoNs, "http://jabber.org/protocol/muc"};

constexpr QelXmppAnswersIdentity kQelXmppAnswersGenericIds[] = {{"component", "generic"}};
constexpr const char* kQelXmppAnswersGenericFeatures[] = {kQelXmppAnswersInfoNs,
                                                          "http://jabber.org/protocol/disco#items", "urn:xmpp:ping"};

template <QelSizeT I, QelSizeT F>
constexpr QelXmppAnswersTable QelXmppAnswersMake(const QelXmppAnswersIdentity (&ids)[I],
                                                 const char* const (&features)[F], bool registered) {
  return {ids, I, features, F, registered};
}

constexpr QelXmppAnswersTable kQelXmppAnswersRoom =
    QelXmppAnswersMake(kQelXmppAnswersRoomIds, kQelXmppAnswersRoomFeatures, false);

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

// The full configuration form of a room, as a result.
bool QelXmppAnswersAppendRoomForm(QelString* text, const QelRoomProperties* properties, QelAllocator* allocator) {
  QelVector_QelXmppDataField fields;
  QelVector_QelXmppDataFieldConstructDefault(&fields, allocator);
  QelXmppRoomConfigFormFromRoomProperties(properties, &fields, true, nullptr, allocator);
  bool built = QelStringAppendCStr(text, "<x xmlns='jabber:x:data' type='result'>") != nullptr;
  for (const QelXmppDataField* f = fields.begin; built && f != fields.end; ++f) {
    built = QelXmppDataFieldSerialize(f, "field", nullptr, "jabber:x:data", "jabber:x:data", 0, text);
  }
  QelVector_QelXmppDataFieldDestruct(&fields);
  return built && QelStringAppendCStr(text, "</x>") != nullptr;
}

// The disco#info query of the table, named `name`, the registered features
// (and, with the table's flag, identities) after its own, and a room's
// configuration when `room` is given; the reply's payload.
void QelXmppAnswersBuild(QelXmppService* service, QelXmppIq* reply, const QelXmppAnswersTable& table,
                         const QelString* name, const QelRoomProperties* room) {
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
    built = QelXmppAnswersAppendIdentity(&text, table.identities[i].category, table.identities[i].type, name);
  }
  for (const QelPair_QelString__QelString* p = identities.begin;
       built && table.registeredIdentities && p != identities.end; ++p) {
    built = QelXmppAnswersAppendIdentity(&text, QelStringCStr(&p->first), QelStringCStr(&p->second), name);
  }
  for (QelSizeT i = 0; built && i < table.featureCount; ++i)
    built = QelXmppAnswersAppendFeature(&text, table.features[i]);
  for (const QelString* f = features.begin; built && f != features.end; ++f) {
    built = QelXmppAnswersAppendFeature(&text, QelStringCStr(f));
  }
  if (built && room != nullptr) built = QelXmppAnswersAppendRoomForm(&text, room, service->allocator);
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

// A muc-role request: the service itself, or a room the room service's
// listener knows (asked with the bare addresses, never with a resource).
bool QelXmppAnswersMuc(QelXmppService* service, const QelXmppIq* request, QelXmppIq* reply) {
  const QelString* to = QelXmppIqGetTo(request);
  const QelString* from = QelXmppIqGetFrom(request);
  QelString bare;
  QelString node;
  QelString resource;
  QelStringConstructDefault(&bare, service->allocator);
  QelStringConstructDefault(&node, service->allocator);
  QelStringConstructDefault(&resource, service->allocator);
  bool answered = false;
  if (to == nullptr || (QelXmppJidSplit(to, &bare, &node, nullptr, &resource) && QelStringIsEmpty(&node))) {
    QelXmppAnswersBuild(service, reply, kQelXmppAnswersTables[QEL_XMPPSERVICEROLE_Muc], &service->identityName,
                        nullptr);
    answered = true;
  } else if (!QelStringIsEmpty(&node) && QelStringIsEmpty(&resource) && from != nullptr) {
    QelString requester;
    QelRoomProperties properties;
    if (QelStringConstructCopy(&requester, from) != nullptr) {
      if (QelXmppJidMakeBare(&requester) && QelRoomPropertiesConstruct(&properties, service->allocator) != nullptr) {
        answered = QelXmppRoomServiceGetRoomProperties(&service->roomService, &bare, &requester, &properties);
        if (answered) QelXmppAnswersBuild(service, reply, kQelXmppAnswersRoom, &properties.name, &properties);
        QelRoomPropertiesDestruct(&properties);
      }
      QelStringDestruct(&requester);
    }
  }
  QelStringDestruct(&resource);
  QelStringDestruct(&node);
  QelStringDestruct(&bare);
  return answered;
}

}  // namespace

void QelXmppServiceProcessDiscoInfo(QelXmppService* service, const QelXmppIq* request, QelXmppIq* reply) {
  const QelXmppServiceRole role = service->role;
  const bool known = role >= 0 && role < static_cast<QelXmppServiceRole>(std::size(kQelXmppAnswersTables));
  if (known && role != QEL_XMPPSERVICEROLE_Muc) {
    QelXmppAnswersBuild(service, reply, kQelXmppAnswersTables[role], &service->identityName, nullptr);
  } else if (!known || !QelXmppAnswersMuc(service, request, reply)) {
    QelXmppIqSetErrorCondition(reply, 20, 1, service->allocator);  // service-unavailable, cancel
  }
}

void QelXmppServiceProcessDiscoItems(QelXmppService* service, const QelXmppIq*, QelXmppIq* reply) {
  QelXmppIq* carrier = QelXmppClientIqCreateFromXmlString(
      "<iq xmlns='jabber:client' type='result'><query xmlns='http://jabber.org/protocol/disco#items'/></iq>",
      service->allocator);
  if (carrier == nullptr) return;
  QelXmppIqSetPayload(reply, QelXmppIqGetPayload(carrier));
  QelXmppClientIqDelete(carrier);
}

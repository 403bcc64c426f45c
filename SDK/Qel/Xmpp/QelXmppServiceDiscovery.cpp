// Service discovery after log-in: information of the domain, the items of
// whoever offers them, the information of each item; what the answers say
// about conference, directory and product services is kept and announced.
//
// A walk that followed every item list would never end on an item cycle and
// would ask every room of a conference service for its information at each
// log-in, so a run asks each address once, walks item lists only up to
// QEL_XMPPDISCOVERY_MaxDepth from the domain and never those of conference
// services (their items are rooms), and sends at most
// QEL_XMPPDISCOVERY_MaxRequests requests.
#include "Os/QelElementTraits.h"
#include "Os/QelLog.h"
#include "Os/QelVectorDefine.h"
#include "Xml/QelXsdWriter.h"
#include "Xmpp/Bindings/QelXmppClient.h"
#include "Xmpp/Bindings/QelXmppDiscoInfo.h"
#include "Xmpp/Bindings/QelXmppDiscoItems.h"
#include "Xmpp/Bindings/QelXmppNamespaces.h"
#include "Xmpp/Private/QelXmppLog.h"
#include "Xmpp/Private/QelXmppServiceRecord.h"
#include "Xmpp/QelXmppRemoteComponent.h"

#include <cstring>

template <>
struct qel::ElementTraits<QelXmppServicesChangedEntry> {
  static constexpr bool kPlain = true;
  static bool ConstructCopy(QelXmppServicesChangedEntry* destination, const QelXmppServicesChangedEntry* source) {
    *destination = *source;
    return true;
  }
  static bool Assign(QelXmppServicesChangedEntry* destination, const QelXmppServicesChangedEntry* source) {
    *destination = *source;
    return true;
  }
  static void Destruct(QelXmppServicesChangedEntry*) {}
};

QEL_VECTOR_DEFINE(QelXmppServicesChangedEntry)

namespace {

using qel::xmpp::SignalingCategory;

constexpr const char* kQelXmppDiscoveryInfoNs = "http://jabber.org/protocol/disco#info";
constexpr const char* kQelXmppDiscoveryItemsNs = "http://jabber.org/protocol/disco#items";

struct QelXmppDiscoveryKind {
  const char* category;
  const char* type;
  QelSizeT bit;
};

constexpr QelXmppDiscoveryKind kQelXmppDiscoveryKinds[] = {
    {"conference", "text", QEL_SERVICEKIND_TextConference},
    {"conference", "multimedia", QEL_SERVICEKIND_MultimediaConference},
    {"directory", "user", QEL_SERVICEKIND_UserDirectory},
    {"directory", "chatroom", QEL_SERVICEKIND_RoomDirectory},
    {"directory", "message", QEL_SERVICEKIND_MessageDirectory},
    {"zoket", "muc", QEL_SERVICEKIND_MultimediaConference},
    {"zoket", "svcs", QEL_SERVICEKIND_ServicesComponent},
    {"zoket", "admin", QEL_SERVICEKIND_AdminComponent},
};

struct QelXmppDiscoveryFeature {
  const char* var;
  QelSizeT bit;
};

constexpr QelXmppDiscoveryFeature kQelXmppDiscoveryFeatures[] = {
    {QEL_XMPP_NAMESPACE_MUC_HISTORY, QEL_SERVICEFEATURE_MessageHistory},
    {"http://jabber.org/protocol/muc#unique", QEL_SERVICEFEATURE_UniqueRoomName},
    {"urn:xmpp:receipts", QEL_SERVICEFEATURE_Receipts},
    {QEL_XMPP_NAMESPACE_MESSAGE_CURSOR, QEL_SERVICEFEATURE_MessageCursor},
};

// One request in flight: whose answer it awaits and how far from the domain.
struct QelXmppDiscoveryRequest {
  QelXmppService* service;
  QelInt depth;
};

bool QelXmppDiscoveryLookupKind(const QelString* category, const QelString* type, QelSizeT* bit) {
  for (const QelXmppDiscoveryKind& kind : kQelXmppDiscoveryKinds) {
    if (QelStringEqualCStr(category, kind.category) && QelStringEqualCStr(type, kind.type)) {
      *bit = kind.bit;
      return true;
    }
  }
  return false;
}

QelDiscoveredService* QelXmppDiscoveryFind(QelXmppServiceDiscovery* d, const QelString* address) {
  for (QelDiscoveredService* e = d->entities.begin; e != d->entities.end; ++e) {
    if (QelStringEqual(&e->address, address)) return e;
  }
  return nullptr;
}

bool QelXmppDiscoveryVisited(QelXmppServiceDiscovery* d, const char* address) {
  for (const QelString* v = d->visited.begin; v != d->visited.end; ++v) {
    if (QelStringEqualCStr(v, address)) return true;
  }
  return false;
}

// Under the lock: whether one more request fits this run.
bool QelXmppDiscoveryTakeSlot(QelXmppServiceDiscovery* d, const char* address) {
  if (d->sent >= QEL_XMPPDISCOVERY_MaxRequests) {
    QEL_LOG(QEL_LOGLEVEL_Warning, SignalingCategory(), "Discovery request cap reached, not asking %s", address);
    return false;
  }
  ++d->sent;
  return true;
}

void QelXmppDiscoveryIncrement(QelXmppService* service) {
  QelXmppServiceDiscovery* d = &service->discovery;
  QelMutexLock(&d->lock);
  const QelInt old = d->pending++;
  QelMutexUnlock(&d->lock);
  if (old == 0 || !QelTimerIsPending(&d->timer)) QelTimerStart(&d->timer, QEL_XMPPDISCOVERY_Timeout);
}

void QelXmppDiscoveryNotify(QelXmppService* service, const QelDiscoveredService* entity, QelBool more);
void QelXmppDiscoverySendEmpty(QelXmppService* service, const char* address, const char* type, const char* name,
                               const char* ns);

void QelXmppDiscoveryDecrement(QelXmppService* service) {
  QelXmppServiceDiscovery* d = &service->discovery;
  QelMutexLock(&d->lock);
  if (d->pending <= 0) {
    QelMutexUnlock(&d->lock);
    QEL_LOG(QEL_LOGLEVEL_Error, SignalingCategory(), "Discovery response received after timeout");
    return;
  }
  const bool done = --d->pending == 0;
  bool notify = false;
  if (done) {
    d->complete = true;
    d->sent = 0;
    if (!d->finalNotified) d->finalNotified = notify = true;
  }
  QelMutexUnlock(&d->lock);
  if (!done) return;
  QelTimerStop(&d->timer);
  if (notify) QelXmppDiscoveryNotify(service, nullptr, false);
  QEL_LOG(QEL_LOGLEVEL_Info, SignalingCategory(), "Discovery complete");
}

// Sends `<iq type='get' to=address><query xmlns=ns/></iq>`; the answer goes
// to `callback` with a request record, which the callback frees.
bool QelXmppDiscoverySend(QelXmppService* service, const char* address, const char* ns, QelInt depth,
                          QelTransactionResponseCallback callback) {
  QelString text;
  QelStringConstructDefault(&text, service->allocator);
  const bool built = QelStringAppendCStr(&text, "<iq xmlns='jabber:client' type='get' id='1' to='") != nullptr &&
                     QelXsdAppendEscapedCStrLen(address, strlen(address), &text) &&
                     QelStringAppendPrintf(&text, "'><query xmlns='%s'/></iq>", ns) != nullptr;
  QelXmppIq* iq = built ? QelXmppClientIqCreateFromXmlString(QelStringCStr(&text), service->allocator) : nullptr;
  QelStringDestruct(&text);
  void* memory = iq != nullptr ? QelAllocatorAllocate(service->allocator, sizeof(QelXmppDiscoveryRequest)) : nullptr;
  bool sent = false;
  if (memory != nullptr) {
    auto* request = new (memory) QelXmppDiscoveryRequest{service, depth};
    QelXmppDiscoveryIncrement(service);
    sent = QelXmppServiceSendIq(service, iq, callback, request);
    if (!sent) {
      QelXmppDiscoveryDecrement(service);
      QelAllocatorDeallocate(service->allocator, memory, sizeof(QelXmppDiscoveryRequest));
    }
  }
  if (iq != nullptr) QelXmppClientIqDelete(iq);
  return sent;
}

void QelXmppDiscoveryOnInfo(QelTransaction*, void* response, void* data);
void QelXmppDiscoveryOnItems(QelTransaction*, void* response, void* data);

// `force`: an entity that announced a change is asked again.
void QelXmppDiscoveryInfo(QelXmppService* service, const char* address, QelInt depth, bool force) {
  if (QelStringEqualCStr(&service->connection.bound, address)) {
    QEL_LOG(QEL_LOGLEVEL_Debug, SignalingCategory(), "Ignoring self discovering: %s", address);
    return;
  }
  QelXmppServiceDiscovery* d = &service->discovery;
  QelMutexLock(&d->lock);
  bool ask = force || !QelXmppDiscoveryVisited(d, address);
  if (ask && !QelXmppDiscoveryVisited(d, address)) {
    QelString copy;
    ask = QelStringConstructCStr(&copy, address, service->allocator) != nullptr &&
          QelVector_QelStringPushBack(&d->visited, &copy);
    if (copy.allocator != nullptr) QelStringDestruct(&copy);
  }
  ask = ask && QelXmppDiscoveryTakeSlot(d, address);
  QelMutexUnlock(&d->lock);
  if (ask) QelXmppDiscoverySend(service, address, kQelXmppDiscoveryInfoNs, depth, QelXmppDiscoveryOnInfo);
}

void QelXmppDiscoveryItems(QelXmppService* service, const char* address, QelInt depth) {
  QelXmppServiceDiscovery* d = &service->discovery;
  QelMutexLock(&d->lock);
  const bool ask = QelXmppDiscoveryTakeSlot(d, address);
  QelMutexUnlock(&d->lock);
  if (ask) QelXmppDiscoverySend(service, address, kQelXmppDiscoveryItemsNs, depth, QelXmppDiscoveryOnItems);
}

QelXmppDiscoveryRequest QelXmppDiscoveryTake(void* data) {
  auto* request = static_cast<QelXmppDiscoveryRequest*>(data);
  const QelXmppDiscoveryRequest copy = *request;
  QelAllocatorDeallocate(copy.service->allocator, request, sizeof *request);
  return copy;
}

void QelXmppDiscoveryOnItems(QelTransaction*, void* response, void* data) {
  const QelXmppDiscoveryRequest request = QelXmppDiscoveryTake(data);
  QelXmppService* service = request.service;
  const QelXmppIq* iq = QelXmppServiceAnswerIq(response);
  const QelXmppIqPayload* payload = iq != nullptr ? QelXmppIqGetPayload(iq) : nullptr;
  const QelXmppDiscoItemsQuery* query = payload != nullptr ? QelXmppIqPayloadGetDiscoItemsQuery(payload) : nullptr;
  const QelString* from = iq != nullptr ? QelXmppIqGetFrom(iq) : nullptr;
  if (query != nullptr && from != nullptr && QelXmppIqGetError(iq) == nullptr) {
    QEL_LOG(QEL_LOGLEVEL_Info, SignalingCategory(), "Items for %s: {", QelStringCStr(from));
    const QelXmppDiscoItemsQueryContent* content = QelXmppDiscoItemsQueryGetContent(query);
    const QelVector_QelXmppDiscoItemsItem* items =
        content != nullptr ? QelXmppDiscoItemsQueryContentGetItems(content) : nullptr;
    for (const QelXmppDiscoItemsItem* item = items != nullptr ? items->begin : nullptr;
         items != nullptr && item != items->end; ++item) {
      const QelString* jid = QelXmppDiscoItemsItemGetJid(item);
      const QelString* name = QelXmppDiscoItemsItemGetName(item);
      const QelString* node = QelXmppDiscoItemsItemGetNode(item);
      const char* jidText = jid != nullptr ? QelStringCStr(jid) : "";
      if (node != nullptr) {
        if (name != nullptr) {
          QEL_LOG(QEL_LOGLEVEL_Info, SignalingCategory(), "  %s (%s, %s)", QelStringCStr(name), jidText,
                  QelStringCStr(node));
        } else {
          QEL_LOG(QEL_LOGLEVEL_Info, SignalingCategory(), "  %s, %s", jidText, QelStringCStr(node));
        }
        continue;
      }
      if (name != nullptr) {
        QEL_LOG(QEL_LOGLEVEL_Info, SignalingCategory(), "  %s (%s)", QelStringCStr(name), jidText);
      } else {
        QEL_LOG(QEL_LOGLEVEL_Info, SignalingCategory(), "  %s", jidText);
      }
      if (jid != nullptr && !QelStringIsEmpty(jid)) QelXmppDiscoveryInfo(service, jidText, request.depth + 1, false);
    }
    QEL_LOG(QEL_LOGLEVEL_Info, SignalingCategory(), "}");
  }
  QelXmppDiscoveryDecrement(service);
}

// What one information answer offers beyond its kind and feature bits.
struct QelXmppDiscoveryOffer {
  bool items = false;
  bool search = false;
  bool advancedSearch = false;
  bool hello = false;
  bool updateDisco = false;
  bool interesting = false;
};

void QelXmppDiscoveryReadFeature(const QelString* var, QelDiscoveredService* entity, QelXmppDiscoveryOffer* offer) {
  if (QelStringEqualCStr(var, kQelXmppDiscoveryItemsNs)) {
    offer->items = true;
  } else if (QelStringEqualCStr(var, "jabber:iq:search")) {
    offer->search = true;
  } else if (QelStringEqualCStr(var, QEL_XMPP_NAMESPACE_ADVANCED_SEARCH)) {
    offer->advancedSearch = true;
  } else if (QelStringEqualCStr(var, QEL_XMPP_NAMESPACE_HELLO)) {
    offer->hello = true;
  } else if (QelStringEqualCStr(var, QEL_XMPP_NAMESPACE_UPDATE_DISCO)) {
    offer->updateDisco = true;
  } else {
    for (const QelXmppDiscoveryFeature& feature : kQelXmppDiscoveryFeatures) {
      if (QelStringEqualCStr(var, feature.var)) {
        QelBitSetSet(&entity->features, feature.bit);
        offer->interesting = true;
        return;
      }
    }
  }
}

// Reads identities and features into the entity; the feature texts go to
// `features` for the component management.
void QelXmppDiscoveryRead(const QelXmppDiscoInfoQuery* query, const QelString* from, QelDiscoveredService* entity,
                          QelVector_QelString* features, QelXmppDiscoveryOffer* offer) {
  QEL_LOG(QEL_LOGLEVEL_Info, SignalingCategory(), "Info for %s: {", QelStringCStr(from));
  const QelXmppDiscoInfoQueryContent* content = QelXmppDiscoInfoQueryGetContent(query);
  const QelVector_QelXmppDiscoInfoIdentity* identities =
      content != nullptr ? QelXmppDiscoInfoQueryContentGetIdentities(content) : nullptr;
  if (identities != nullptr && identities->begin != identities->end) {
    QEL_LOG(QEL_LOGLEVEL_Info, SignalingCategory(), "  Identities:");
    for (const QelXmppDiscoInfoIdentity* identity = identities->begin; identity != identities->end; ++identity) {
      const QelString* category = QelXmppDiscoInfoIdentityGetCategory(identity);
      const QelString* type = QelXmppDiscoInfoIdentityGetType(identity);
      const QelString* name = QelXmppDiscoInfoIdentityGetName(identity);
      if (category == nullptr || type == nullptr) continue;
      if (name != nullptr) {
        QEL_LOG(QEL_LOGLEVEL_Info, SignalingCategory(), "    %s/%s (%s)", QelStringCStr(category), QelStringCStr(type),
                QelStringCStr(name));
      } else {
        QEL_LOG(QEL_LOGLEVEL_Info, SignalingCategory(), "    %s/%s", QelStringCStr(category), QelStringCStr(type));
      }
      QelSizeT bit = 0;
      if (QelXmppDiscoveryLookupKind(category, type, &bit)) {
        QelBitSetSet(&entity->kinds, bit);
        offer->interesting = true;
      }
    }
  }
  const QelVector_QelXmppDiscoInfoFeature* list =
      content != nullptr ? QelXmppDiscoInfoQueryContentGetFeatures(content) : nullptr;
  if (list != nullptr && list->begin != list->end) {
    QEL_LOG(QEL_LOGLEVEL_Info, SignalingCategory(), "  Features:");
    for (const QelXmppDiscoInfoFeature* feature = list->begin; feature != list->end; ++feature) {
      const QelString* var = QelXmppDiscoInfoFeatureGetVar(feature);
      if (var == nullptr) continue;
      QEL_LOG(QEL_LOGLEVEL_Info, SignalingCategory(), "    %s", QelStringCStr(var));
      QelVector_QelStringPushBack(features, var);
      QelXmppDiscoveryReadFeature(var, entity, offer);
    }
  }
  QEL_LOG(QEL_LOGLEVEL_Info, SignalingCategory(), "}");
}

bool QelXmppDiscoveryIsConference(const QelDiscoveredService* entity) {
  return QelBitSetIsSet(&entity->kinds, QEL_SERVICEKIND_TextConference) ||
         QelBitSetIsSet(&entity->kinds, QEL_SERVICEKIND_MultimediaConference);
}

// Under the lock: the new record replaces an entity of the same address in
// place; a multimedia conference service goes first (after the override
// entry), anything else last.
void QelXmppDiscoveryKeep(QelXmppServiceDiscovery* d, const QelDiscoveredService* entity) {
  QelDiscoveredService* listed = QelXmppDiscoveryFind(d, &entity->address);
  if (listed != nullptr) {
    QelDiscoveredServiceAssign(listed, entity);
    return;
  }
  if (!QelBitSetIsSet(&entity->kinds, QEL_SERVICEKIND_MultimediaConference)) {
    QelVector_QelDiscoveredServicePushBack(&d->entities, entity);
    return;
  }
  QelDiscoveredService* at = d->entities.begin;
  if (d->overridden && at != d->entities.end) ++at;
  QelVector_QelDiscoveredServiceInsert(&d->entities, at, entity);
}

// One search-field request in flight.
struct QelXmppDiscoveryFields {
  QelXmppService* service;
  QelSearchType type;
  bool preferred;  // the directory belongs to a multimedia conference service
};

QelSearchService* QelXmppDiscoveryFindSearch(QelVector_QelSearchServiceDescription* list, const QelString* address) {
  for (QelSearchService* s = list->begin; s != list->end; ++s) {
    if (QelStringEqual(&s->name, address)) return s;
  }
  return nullptr;
}

// Under the lock: where a new room or message directory goes in its list.
QelSearchService* QelXmppDiscoveryInsertAt(QelXmppServiceDiscovery* d, QelVector_QelSearchServiceDescription* list,
                                           const QelString* address, bool preferred) {
  if (list->begin == list->end) return list->end;
  const QelString* override =
      d->overridden && d->entities.begin != d->entities.end ? &d->entities.begin->address : nullptr;
  const bool isOverride = override != nullptr && QelStringEqual(address, override);
  if (!preferred && !isOverride) return list->end;
  if (override != nullptr && !isOverride && QelStringEqual(&list->begin->name, override)) return list->begin + 1;
  return list->begin;
}

// Stores a directory's fields; `store` fills the description.
template <class Store>
void QelXmppDiscoveryOnFields(QelXmppDiscoveryFields* context, const QelString* address, bool ok, Store store) {
  QelXmppService* service = context->service;
  QelXmppServiceDiscovery* d = &service->discovery;
  static constexpr QelSizeT kKinds[] = {QEL_SERVICEKIND_UserDirectory, QEL_SERVICEKIND_RoomDirectory,
                                        QEL_SERVICEKIND_MessageDirectory};
  QelMutexLock(&d->lock);
  QelDiscoveredService* entity = ok && address != nullptr ? QelXmppDiscoveryFind(d, address) : nullptr;
  bool notify = false;
  bool more = true;
  QelDiscoveredService copy;
  if (entity != nullptr) {
    QelDiscoveredServiceDecrementPending(entity);
    QelVector_QelSearchServiceDescription* list = &d->searchServices[context->type];
    QelSearchService* described = QelXmppDiscoveryFindSearch(list, address);
    if (described != nullptr) {
      store(described);
    } else {
      QelSearchService fresh;
      if (QelSearchServiceConstruct(&fresh, address, service->allocator) != nullptr) {
        store(&fresh);
        QelSearchService* at = context->type == QEL_SEARCHTYPE_User
                                   ? list->end
                                   : QelXmppDiscoveryInsertAt(d, list, address, context->preferred);
        if (QelVector_QelSearchServiceInsert(list, at, &fresh) != nullptr) {
          QelBitSetSet(&entity->kinds, kKinds[context->type]);
        }
        QelSearchServiceDestruct(&fresh);
      }
    }
    if (entity->pendingFieldRequests == 0 && QelDiscoveredServiceConstructCopy(&copy, entity) != nullptr) {
      notify = true;
      more = d->pending != 1;
      if (!more) d->finalNotified = true;
    }
  }
  const bool complete = d->complete;
  QelMutexUnlock(&d->lock);
  if (notify) {
    QelXmppDiscoveryNotify(service, &copy, more);
    QelDiscoveredServiceDestruct(&copy);
  }
  if (!complete) QelXmppDiscoveryDecrement(service);
  QelAllocatorDeallocate(service->allocator, context, sizeof *context);
}

void QelXmppDiscoveryOnBasicFields(const QelString* address, const QelVector_QelSearchField* fields, QelInt status,
                                   void* data) {
  const bool ok = fields != nullptr && status <= QEL_SEARCHRESULTSTATUS_SuccessNoTotal;
  QelXmppDiscoveryOnFields(static_cast<QelXmppDiscoveryFields*>(data), address, ok,
                           [&](QelSearchService* d) { QelSearchServiceDescriptionSetBasicFields(d, fields); });
}

void QelXmppDiscoveryOnAdvancedFields(const QelString* address, QelUint, const QelSearchFieldsResult* result,
                                      void* data) {
  const bool ok = result != nullptr && result->status <= QEL_SEARCHRESULTSTATUS_SuccessNoTotal;
  QelXmppDiscoveryOnFields(static_cast<QelXmppDiscoveryFields*>(data), address, ok, [&](QelSearchService* d) {
    QelSearchServiceDescriptionSetAdvancedFields(d, &result->searchFields, &result->returnFields,
                                                 &result->orderByFields);
  });
}

// Under the lock: one field request of `type` for the listed entity; true
// when it was sent (the entity then waits for one more answer).
bool QelXmppDiscoveryRequestFields(QelXmppService* service, QelDiscoveredService* entity, QelSearchType type,
                                   bool advanced) {
  void* memory = QelAllocatorAllocate(service->allocator, sizeof(QelXmppDiscoveryFields));
  if (memory == nullptr) return false;
  auto* context = new (memory)
      QelXmppDiscoveryFields{service, type, QelBitSetIsSet(&entity->kinds, QEL_SERVICEKIND_MultimediaConference) != 0};
  QelXmppDiscoveryIncrement(service);
  ++entity->pendingFieldRequests;
  const bool sent = advanced ? QelXmppSearchManagementGetFieldsAdvanced(&service->search, &entity->address,
                                                                        static_cast<QelUint>(type),
                                                                        QelXmppDiscoveryOnAdvancedFields, context)
                             : QelXmppSearchManagementGetFields(&service->search, &entity->address,
                                                                QelXmppDiscoveryOnBasicFields, context);
  if (!sent) {
    --entity->pendingFieldRequests;
    QelXmppDiscoveryDecrement(service);
    QelAllocatorDeallocate(service->allocator, memory, sizeof(QelXmppDiscoveryFields));
  }
  return sent;
}

// Under the lock: the field requests an interesting directory gets; the
// entity is listed already, so an answer may come at once.
void QelXmppDiscoveryRequestAllFields(QelXmppService* service, QelDiscoveredService* entity,
                                      const QelXmppDiscoveryOffer& offer) {
  static constexpr struct {
    QelSizeT kind;
    QelSearchType type;
  } kDirectories[] = {{QEL_SERVICEKIND_UserDirectory, QEL_SEARCHTYPE_User},
                      {QEL_SERVICEKIND_RoomDirectory, QEL_SEARCHTYPE_Room},
                      {QEL_SERVICEKIND_MessageDirectory, QEL_SEARCHTYPE_Message}};
  if (offer.search) {
    for (const auto& directory : kDirectories) {
      if (QelBitSetIsSet(&entity->kinds, directory.kind) &&
          QelXmppDiscoveryRequestFields(service, entity, directory.type, false)) {
        break;
      }
    }
  }
  if (offer.advancedSearch) {
    for (const auto& directory : kDirectories) {
      if (QelBitSetIsSet(&entity->kinds, directory.kind)) {
        QelXmppDiscoveryRequestFields(service, entity, directory.type, true);
      }
    }
  }
}

void QelXmppDiscoveryOnInfo(QelTransaction*, void* response, void* data) {
  const QelXmppDiscoveryRequest request = QelXmppDiscoveryTake(data);
  QelXmppService* service = request.service;
  QelXmppServiceDiscovery* d = &service->discovery;
  const QelXmppIq* iq = QelXmppServiceAnswerIq(response);
  const QelXmppIqPayload* payload = iq != nullptr ? QelXmppIqGetPayload(iq) : nullptr;
  const QelXmppDiscoInfoQuery* query = payload != nullptr ? QelXmppIqPayloadGetDiscoInfoQuery(payload) : nullptr;
  const QelString* from = iq != nullptr ? QelXmppIqGetFrom(iq) : nullptr;
  QelDiscoveredService entity;
  if (query == nullptr || from == nullptr || QelXmppIqGetError(iq) != nullptr ||
      QelDiscoveredServiceConstruct(&entity, QelStringCStr(from), service->allocator) == nullptr) {
    QelXmppDiscoveryDecrement(service);
    return;
  }
  QelVector_QelString features;
  QelVector_QelStringConstructDefault(&features, service->allocator);
  QelXmppDiscoveryOffer offer;
  QelXmppDiscoveryRead(query, from, &entity, &features, &offer);
  if (offer.items && request.depth < QEL_XMPPDISCOVERY_MaxDepth && !QelXmppDiscoveryIsConference(&entity)) {
    QelXmppDiscoveryItems(service, QelStringCStr(from), request.depth);
  }
  bool registered = true;
  if (features.begin != features.end) {
    QelSharedPtr_QelXmppComponentInfo component;
    registered = QelXmppRemoteComponentCreate(&component, from, &features, service) != nullptr;
    if (registered) {
      registered = QelXmppComponentManagementSetComponent(&service->components, &component);
      QelSharedPtr_QelXmppComponentInfoDestruct(&component);
    }
  }
  QelVector_QelStringDestruct(&features);
  if (!registered || !offer.interesting) {
    QelDiscoveredServiceDestruct(&entity);
    QelXmppDiscoveryDecrement(service);
    return;
  }
  QelMutexLock(&d->lock);
  entity.pendingFieldRequests = 0;
  QelXmppDiscoveryKeep(d, &entity);
  QelDiscoveredService* listed = QelXmppDiscoveryFind(d, &entity.address);
  if (listed != nullptr) QelXmppDiscoveryRequestAllFields(service, listed, offer);
  // Notified now unless it waits for its search fields.
  const bool due = listed == nullptr || listed->pendingFieldRequests == 0;
  const bool more = d->pending != 1;
  if (due && !more) d->finalNotified = true;
  const bool complete = d->complete;
  QelMutexUnlock(&d->lock);
  if (due) QelXmppDiscoveryNotify(service, &entity, more);
  if (offer.hello && !complete) {
    if (service->role == QEL_XMPPSERVICEROLE_Muc && QelBitSetIsSet(&entity.kinds, QEL_SERVICEKIND_ServicesComponent)) {
      // Asks the services component who it is.
      QelXmppDiscoverySendEmpty(service, QelStringCStr(from), "get", "identify", QEL_XMPP_NAMESPACE_HELLO);
    } else if (service->role == QEL_XMPPSERVICEROLE_Svcs &&
               QelBitSetIsSet(&entity.kinds, QEL_SERVICEKIND_MultimediaConference)) {
      QelXmppServiceSendIdentify(service, QelStringCStr(from));
    }
  }
  if (offer.updateDisco && !complete && service->role != QEL_XMPPSERVICEROLE_Client) {
    QelXmppDiscoverySendEmpty(service, QelStringCStr(from), "set", "UpdateDisco", QEL_XMPP_NAMESPACE_UPDATE_DISCO);
  }
  QelDiscoveredServiceDestruct(&entity);
  QelXmppDiscoveryDecrement(service);
}

void QelXmppDiscoveryNotify(QelXmppService* service, const QelDiscoveredService* entity, QelBool more) {
  QelXmppServiceDiscovery* d = &service->discovery;
  QelVector_QelXmppServicesChangedEntry callbacks;
  QelMutexLock(&d->lock);
  const bool copied = QelVector_QelXmppServicesChangedEntryConstructCopy(&callbacks, &d->callbacks) != nullptr;
  QelMutexUnlock(&d->lock);
  if (!copied) return;
  QelVector_QelDiscoveredService added;
  QelVector_QelDiscoveredServiceConstructDefault(&added, service->allocator);
  const bool hasEntity = entity != nullptr && QelVector_QelDiscoveredServicePushBack(&added, entity);
  for (const QelXmppServicesChangedEntry* e = callbacks.begin; e != callbacks.end; ++e) {
    if (e->callback != nullptr) {
      e->callback(&service->userInterface, hasEntity ? &added : nullptr, nullptr, more, e->userData);
    }
  }
  QelVector_QelDiscoveredServiceDestruct(&added);
  QelVector_QelXmppServicesChangedEntryDestruct(&callbacks);
}

void QelXmppDiscoveryOnTimer(QelTimer*, void* data) {
  QelXmppServiceDiscoveryOnTimeout(static_cast<QelXmppService*>(data));
}

}  // namespace

QelXmppServiceDiscovery* QelXmppServiceDiscoveryConstruct(QelXmppService* service) {
  QelXmppServiceDiscovery* d = &service->discovery;
  QelMutexConstruct(&d->lock);
  QelVector_QelDiscoveredServiceConstructDefault(&d->entities, service->allocator);
  for (QelVector_QelSearchServiceDescription& list : d->searchServices) {
    QelVector_QelSearchServiceConstructDefault(&list, service->allocator);
  }
  QelVector_QelXmppServicesChangedEntryConstructDefault(&d->callbacks, service->allocator);
  QelVector_QelStringConstructDefault(&d->visited, service->allocator);
  d->overridden = false;
  d->pending = 0;
  d->sent = 0;
  d->complete = false;
  d->finalNotified = false;
  QelTimerConstruct(&d->timer, QelXmppDiscoveryOnTimer, service, service->timerManager);
  return d;
}

void QelXmppServiceDiscoveryDestruct(QelXmppService* service) {
  QelXmppServiceDiscovery* d = &service->discovery;
  QelTimerDestruct(&d->timer);
  QelVector_QelStringDestruct(&d->visited);
  QelVector_QelXmppServicesChangedEntryDestruct(&d->callbacks);
  for (QelVector_QelSearchServiceDescription& list : d->searchServices) QelVector_QelSearchServiceDestruct(&list);
  QelVector_QelDiscoveredServiceDestruct(&d->entities);
  QelMutexDestruct(&d->lock);
}

void QelXmppServiceDiscoveryOverride(QelXmppService* service, const char* address) {
  QelXmppServiceDiscovery* d = &service->discovery;
  QelDiscoveredService entity;
  QelMutexLock(&d->lock);
  if (QelDiscoveredServiceConstruct(&entity, address, service->allocator) != nullptr) {
    QelVector_QelDiscoveredServicePushBack(&d->entities, &entity);
    QelDiscoveredServiceDestruct(&entity);
    d->overridden = true;
  }
  QelMutexUnlock(&d->lock);
}

void QelXmppServiceDiscoveryStart(QelXmppService* service) {
  QelXmppServiceDiscovery* d = &service->discovery;
  QelMutexLock(&d->lock);
  d->pending = 0;
  d->sent = 0;
  d->complete = false;
  QelVector_QelStringClear(&d->visited);
  QelMutexUnlock(&d->lock);
  QelXmppDiscoveryInfo(service, QelStringCStr(QelXmppServiceGetDomain(service)), 0, false);
}

void QelXmppServiceDiscoveryRefresh(QelXmppService* service, const char* address) {
  QelXmppServiceDiscovery* d = &service->discovery;
  QelMutexLock(&d->lock);
  const bool started = d->complete || d->pending > 0;
  QelMutexUnlock(&d->lock);
  if (started) QelXmppDiscoveryInfo(service, address, QEL_XMPPDISCOVERY_MaxDepth, true);
}

void QelXmppServiceDiscoveryOnTimeout(QelXmppService* service) {
  QelXmppServiceDiscovery* d = &service->discovery;
  QelMutexLock(&d->lock);
  if (d->complete) {
    QelMutexUnlock(&d->lock);
    return;
  }
  // Entities still waiting for their search fields are dropped with their
  // search services.
  for (QelDiscoveredService* e = d->entities.begin; e != d->entities.end;) {
    if (e->pendingFieldRequests <= 0) {
      ++e;
      continue;
    }
    for (QelVector_QelSearchServiceDescription& list : d->searchServices) {
      for (QelSearchService* s = list.begin; s != list.end; ++s) {
        if (QelStringEqual(&s->name, &e->address)) {
          QelVector_QelSearchServiceErase(&list, s);
          break;
        }
      }
    }
    e = QelVector_QelDiscoveredServiceErase(&d->entities, e);
  }
  d->complete = true;
  d->pending = 0;
  d->sent = 0;
  const bool notify = !d->finalNotified;
  d->finalNotified = true;
  QelMutexUnlock(&d->lock);
  if (notify) QelXmppDiscoveryNotify(service, nullptr, false);
}

namespace {

// An iq of `type` to `address` carrying `element` (ready text), whose answer
// nobody awaits.
void QelXmppDiscoverySendElement(QelXmppService* service, const char* address, const char* type,
                                 const QelString* element) {
  QelString text;
  QelStringConstructDefault(&text, service->allocator);
  const bool built = QelStringAppendPrintf(&text, "<iq xmlns='jabber:client' type='%s' id='1' to='", type) != nullptr &&
                     QelXsdAppendEscapedCStrLen(address, strlen(address), &text) &&
                     QelStringAppendCStr(&text, "'>") != nullptr && QelStringAppend(&text, element) != nullptr &&
                     QelStringAppendCStr(&text, "</iq>") != nullptr;
  QelXmppIq* iq = built ? QelXmppClientIqCreateFromXmlString(QelStringCStr(&text), service->allocator) : nullptr;
  QelStringDestruct(&text);
  if (iq == nullptr) return;
  QelXmppServiceSendIq(service, iq, nullptr, nullptr);
  QelXmppClientIqDelete(iq);
}

void QelXmppDiscoverySendEmpty(QelXmppService* service, const char* address, const char* type, const char* name,
                               const char* ns) {
  QelString element;
  if (QelStringConstructFormat(&element, service->allocator, "<%s xmlns='%s'/>", name, ns) == nullptr) return;
  QelXmppDiscoverySendElement(service, address, type, &element);
  QelStringDestruct(&element);
}

}  // namespace

// Who we are, as the hello element carries it: our role and the properties
// that identify our requests.
void QelXmppServiceSendIdentify(QelXmppService* service, const char* address) {
  QelString element;
  QelStringConstructDefault(&element, service->allocator);
  bool built = QelStringAppendPrintf(&element, "<hello xmlns='%s' type='%s'>", QEL_XMPP_NAMESPACE_HELLO,
                                     QelXmppServiceRoleName(service->role)) != nullptr;
  QelMutexLock(&service->discovery.lock);
  built = built && QelComponentPropertiesSerializeGlobalElement(&service->componentProperties, nullptr, 0, &element);
  QelMutexUnlock(&service->discovery.lock);
  built = built && QelStringAppendCStr(&element, "</hello>") != nullptr;
  if (built) QelXmppDiscoverySendElement(service, address, "set", &element);
  QelStringDestruct(&element);
}

// ---------------------------------------------------------------------------
// The operations of the other parts and of the client user

void QelXmppServiceAddServicesChangedCallback(QelXmppService* service, QelXmppServicesChangedCallback callback,
                                              void* userData) {
  QelXmppServiceDiscovery* d = &service->discovery;
  QelMutexLock(&d->lock);
  for (const QelXmppServicesChangedEntry* e = d->callbacks.begin; e != d->callbacks.end; ++e) {
    if (e->callback == callback && e->userData == userData) {
      QelMutexUnlock(&d->lock);
      return;
    }
  }
  const QelXmppServicesChangedEntry entry{callback, userData};
  const bool added = QelVector_QelXmppServicesChangedEntryPushBack(&d->callbacks, &entry);
  const bool tell = added && callback != nullptr && (d->entities.begin != d->entities.end || d->complete);
  const bool more = !d->complete;
  QelVector_QelDiscoveredService copy;
  const bool copied = tell && d->entities.begin != d->entities.end &&
                      QelVector_QelDiscoveredServiceConstructCopy(&copy, &d->entities) != nullptr;
  QelMutexUnlock(&d->lock);
  if (!tell) return;
  callback(&service->userInterface, copied ? &copy : nullptr, nullptr, more, userData);
  if (copied) QelVector_QelDiscoveredServiceDestruct(&copy);
}

void QelXmppServiceRemoveServicesChangedCallback(QelXmppService* service, QelXmppServicesChangedCallback callback,
                                                 void* userData) {
  QelXmppServiceDiscovery* d = &service->discovery;
  QelMutexLock(&d->lock);
  for (QelXmppServicesChangedEntry* e = d->callbacks.begin; e != d->callbacks.end; ++e) {
    if (e->callback == callback && e->userData == userData) {
      QelVector_QelXmppServicesChangedEntryErase(&d->callbacks, e);
      break;
    }
  }
  QelMutexUnlock(&d->lock);
}

void QelXmppServiceGetDiscoveredServices(QelXmppService* service, QelSizeT kindBit,
                                         QelVector_QelDiscoveredService* out) {
  QelXmppServiceDiscovery* d = &service->discovery;
  QelMutexLock(&d->lock);
  for (const QelDiscoveredService* e = d->entities.begin; e != d->entities.end; ++e) {
    if (QelBitSetIsSet(&e->kinds, kindBit)) QelVector_QelDiscoveredServicePushBack(out, e);
  }
  QelMutexUnlock(&d->lock);
}

QelBool QelXmppServiceGetSearchServices(QelXmppService* service, QelSearchType type,
                                        QelVector_QelSearchServiceDescription* out) {
  if (type < QEL_SEARCHTYPE_User || type > QEL_SEARCHTYPE_Message) return false;
  QelXmppServiceDiscovery* d = &service->discovery;
  QelMutexLock(&d->lock);
  const bool assigned = QelVector_QelSearchServiceAssign(out, &d->searchServices[type]) != nullptr;
  QelMutexUnlock(&d->lock);
  return assigned;
}

namespace {

QelBool QelXmppDiscoveryFirstSearchService(QelXmppService* service, QelSearchType type, QelString* out) {
  QelXmppServiceDiscovery* d = &service->discovery;
  QelMutexLock(&d->lock);
  const QelVector_QelSearchServiceDescription* list = &d->searchServices[type];
  const bool assigned =
      QelStringAssign(out, list->begin != list->end ? &list->begin->name : QelXmppServiceGetDomain(service)) != nullptr;
  QelMutexUnlock(&d->lock);
  return assigned;
}

}  // namespace

QelBool QelXmppServiceGetUserSearchService(QelXmppService* service, QelString* out) {
  return QelXmppDiscoveryFirstSearchService(service, QEL_SEARCHTYPE_User, out);
}
QelBool QelXmppServiceGetRoomSearchService(QelXmppService* service, QelString* out) {
  return QelXmppDiscoveryFirstSearchService(service, QEL_SEARCHTYPE_Room, out);
}
QelBool QelXmppServiceGetMessageSearchService(QelXmppService* service, QelString* out) {
  return QelXmppDiscoveryFirstSearchService(service, QEL_SEARCHTYPE_Message, out);
}

QelBool QelXmppServiceGetMucService(QelXmppService* service, QelString* out) {
  QelXmppServiceDiscovery* d = &service->discovery;
  QelMutexLock(&d->lock);
  const QelString* found = QelXmppServiceGetDomain(service);
  for (const QelDiscoveredService* e = d->entities.begin; e != d->entities.end; ++e) {
    if (QelBitSetIsSet(&e->kinds, QEL_SERVICEKIND_MultimediaConference)) {
      found = &e->address;
      break;
    }
  }
  const bool assigned = QelStringAssign(out, found) != nullptr;
  QelMutexUnlock(&d->lock);
  return assigned;
}

QelBool QelXmppServiceHasFeature(QelXmppService* service, const char* address, QelSizeT featureBit) {
  if (address == nullptr) return false;
  QelXmppServiceDiscovery* d = &service->discovery;
  QelMutexLock(&d->lock);
  bool has = false;
  for (const QelDiscoveredService* e = d->entities.begin; e != d->entities.end; ++e) {
    if (QelStringEqualCStr(&e->address, address)) {
      has = QelBitSetIsSet(&e->features, featureBit);
      break;
    }
  }
  QelMutexUnlock(&d->lock);
  return has;
}

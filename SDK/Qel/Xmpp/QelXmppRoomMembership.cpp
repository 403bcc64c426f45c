#include "Xmpp/QelXmppRoomMembership.h"
#include "Protocol/QelProps.h"
#include "Session/QelSessionPropertyProtocol.h"

#include "Os/QelLog.h"
#include "Os/QelMallocAllocator.h"
#include "Session/QelSessionParticipant.h"
#include "Xmpp/Bindings/QelXmppClient.h"
#include "Xmpp/Private/QelXmppLog.h"
#include "Xmpp/Private/QelXmppRoomMembershipRecord.h"
#include "Xmpp/QelXmppIqMessage.h"
#include "Xmpp/QelXmppJid.h"
#include "Xmpp/QelXmppRoomConfigForm.h"
#include "Xmpp/QelXmppSignalingStack.h"

#include <cstring>

namespace {

void MembershipDestroy(QelRefCount* count) {
  QelXmppMembership* m = reinterpret_cast<QelXmppMembership*>(count);
  QelAllocator* allocator = m->allocator;
  QelXmppMembershipReleaseConference(m);
  if (m->timerBuilt) QelTimerDestruct(&m->pingTimer);
  m->host.functions->release(m->host.object);
  QelBitSetDestruct(&m->configFields);
  QelVector_QelSessionPropertyDestruct(&m->sessionProperties);
  QelStringDestruct(&m->id);
  QelRoomPropertiesDestruct(&m->properties);
  QelUsageGuardDestruct(&m->listenerGuard);
  QelMutexDestruct(&m->lock);
  m->~QelXmppMembership();
  QelAllocatorDeallocate(allocator, m, sizeof *m);
}

constexpr QelTime kMembershipPingPeriod = 14000000000LL;

void MembershipOnPingResponse(QelTransaction*, void* response, void* data) {
  QelXmppMembership* m = static_cast<QelXmppMembership*>(data);
  const QelXmppIq* iq = QelXmppMembershipAnswer(response);
  const QelXmppIqAttrsType* type = iq != nullptr ? QelXmppIqGetType(iq) : nullptr;
  if (type == nullptr || *type == QEL_XMPPIQATTRSTYPE_error) {
    QelMutexLock(&m->lock);
    const std::string nickname = m->nickname;
    const std::string service = m->mucService;
    QelMutexUnlock(&m->lock);
    QEL_LOG(QEL_LOGLEVEL_Warning, qel::xmpp::SignalingCategory(), "Ping timed-out from client: %s to component: %s",
            nickname.c_str(), service.c_str());
  } else {
    QelMutexLock(&m->lock);
    m->alive = true;
    QelMutexUnlock(&m->lock);
  }
  QelXmppMembershipRelease(m);
}

// Every 14 s: the room hears that the membership lives while the room
// service answers, and the service is pinged again.
void MembershipOnPingTimer(QelTimer* timer, void* data) {
  QelXmppMembership* m = static_cast<QelXmppMembership*>(data);
  QelMutexLock(&m->lock);
  const bool inRoom = m->state == QEL_XMPPMEMBERSHIP_InRoom;
  const bool alive = inRoom && m->alive;
  if (alive) m->alive = false;
  QelRoomListener* listener = m->listener;
  const std::string nickname = m->nickname;
  const std::string service = m->mucService;
  QelMutexUnlock(&m->lock);
  if (alive && listener != nullptr && QelUsageGuardAcquire(&m->listenerGuard)) {
    listener->functions->membershipAlive(listener);
    QelUsageGuardRelease(&m->listenerGuard);
  }
  if (inRoom &&
      !QelXmppMembershipSendIqText(m,
                                   "<iq xmlns='jabber:client' type='get' id='1' to='" +
                                       QelXmppMembershipEscape(service) + "'><ping xmlns='urn:xmpp:ping'/></iq>",
                                   &MembershipOnPingResponse)) {
    QEL_LOG(QEL_LOGLEVEL_Error, qel::xmpp::SignalingCategory(),
            "Sending ping message from client: %s to component: %s failed.", nickname.c_str(), service.c_str());
  }
  QelTimerStart(timer, kMembershipPingPeriod);
}

QelXmppMembership* MembershipConstruct(const QelRoomProperties* properties, const QelXmppMembershipHost* host,
                                       QelXmppSignalingConnection* connection, QelAllocator* allocator) {
  if (host == nullptr || connection == nullptr || allocator == nullptr) return nullptr;
  void* block = QelAllocatorAllocate(allocator, sizeof(QelXmppMembership));
  if (block == nullptr) return nullptr;
  QelXmppMembership* m = new (block) QelXmppMembership{};
  QelRefCountConstruct(&m->refCount, &MembershipDestroy);
  m->refCount.count = 1;
  m->room.signaling.refCount = &m->refCount;
  m->room.signaling.functions = &QelXmppMembershipRoomFunctions;
  m->room.owner = m;
  m->host = *host;
  m->sessionListener.listener.functions = &QelXmppMembershipSessionListenerFunctions;
  m->sessionListener.owner = m;
  m->memberListener.listener.functions = &QelXmppMembershipMemberListenerFunctions;
  m->memberListener.owner = m;
  m->conferenceMode = 2;
  m->conferenceFlag = 1;
  m->conferenceValue = 2;
  QelMediaStateClear(&m->mediaState);
  m->connection = connection;
  m->allocator = allocator;
  const bool built = QelMutexConstruct(&m->lock) != nullptr;
  const bool guarded = built && QelUsageGuardConstruct(&m->listenerGuard, QEL_USAGEGUARD_REMOVE_UNUSED, allocator);
  const bool copied =
      guarded && (properties != nullptr ? QelRoomPropertiesConstructCopy(&m->properties, properties)
                                        : QelRoomPropertiesConstruct(&m->properties, allocator)) != nullptr;
  if (!copied) {
    if (guarded) QelUsageGuardDestruct(&m->listenerGuard);
    if (built) QelMutexDestruct(&m->lock);
    m->~QelXmppMembership();
    QelAllocatorDeallocate(allocator, block, sizeof(QelXmppMembership));
    return nullptr;
  }
  QelBitSetConstructDefault(&m->configFields, allocator);
  QelVector_QelSessionPropertyConstructDefault(&m->sessionProperties, allocator);
  QelStringConstructDefault(&m->id, allocator);
  QelTimerManager* timers = host->functions->getTimerManager(host->object);
  m->timerBuilt = timers != nullptr && QelTimerConstruct(&m->pingTimer, &MembershipOnPingTimer, m, timers) != nullptr;
  host->functions->addRef(host->object);
  return m;
}

std::string MembershipRandomName() {
  QelString id;
  QelStringConstructDefault(&id, QelAllocatorGetDefault());
  QelXmppMakeRandomId(&id);
  std::string text = QelStringCStr(&id);
  QelStringDestruct(&id);
  return text;
}

QelBool MembershipRegister(QelXmppMembership* m, const std::string& roomAddress) {
  QelString address;
  QelStringConstructCStr(&address, roomAddress.c_str(), m->allocator);
  const QelBool registered = m->host.functions->registerMembership(m->host.object, &address, m);
  QelStringDestruct(&address);
  return registered;
}

// Listener calls, each through the guard.
template <class Call>
void MembershipTellRoom(QelXmppMembership* m, QelRoomListener* listener, Call call) {
  if (listener == nullptr || !QelUsageGuardAcquire(&m->listenerGuard)) return;
  call(listener);
  QelUsageGuardRelease(&m->listenerGuard);
}

// The component-properties element of a join presence: the display name
// when it says more than the nickname, the service's own location and pool,
// and the session properties as identities. Nothing when none is there;
// false when it cannot be written.
bool MembershipAppendProperties(QelXmppMembership* m, const char* name, const QelVector_QelProtocolIdentity* identities,
                                std::string* xml) {
  QelComponentProperties own{};
  QelComponentProperties props{};
  if (QelComponentPropertiesConstruct(&own, m->allocator) == nullptr) return false;
  if (QelComponentPropertiesConstruct(&props, m->allocator) == nullptr) {
    QelComponentPropertiesDestruct(&own);
    return false;
  }
  m->host.functions->getComponentProperties(m->host.object, &own);
  const QelComponentPropertiesContent* content = QelComponentPropertiesGetContent(&own);
  const QelGeoCoords* location = content != nullptr ? QelComponentPropertiesContentGetLoc(content) : nullptr;
  const QelString* pool = content != nullptr ? QelComponentPropertiesContentGetPool(content) : nullptr;
  bool ok = true;
  if (name != nullptr) ok = QelComponentPropertiesSetNameCStr(&props, name) != nullptr;
  if (ok && location != nullptr) ok = QelComponentPropertiesSetLoc(&props, location) != nullptr;
  if (ok && pool != nullptr) ok = QelComponentPropertiesSetPool(&props, pool) != nullptr;
  if (ok && identities != nullptr) ok = QelComponentPropertiesSetId(&props, identities) != nullptr;
  if (ok && (name != nullptr || location != nullptr || pool != nullptr || identities != nullptr)) {
    QelString element;
    QelStringConstructDefault(&element, m->allocator);
    ok = QelComponentPropertiesSerializeGlobalElement(&props, "jabber:client", 0, &element);
    if (ok) xml->append(QelStringCStr(&element), QelStringLength(&element));
    QelStringDestruct(&element);
  }
  QelComponentPropertiesDestruct(&props);
  QelComponentPropertiesDestruct(&own);
  return ok;
}

QelBool MembershipSendJoinPresence(QelXmppMembership* m) {
  QelMutexLock(&m->lock);
  std::string xml = "<presence xmlns='jabber:client' to='" + QelXmppMembershipEscape(m->occupantAddress) +
                    "'><x xmlns='http://jabber.org/protocol/muc'>";
  QelString service;
  QelStringConstructCStr(&service, m->mucService.c_str(), m->allocator);
  if (m->host.functions->hasMucFeature(m->host.object, &service, QEL_XMPPMUCFEATURE_History)) {
    xml += "<history maxstanzas='0'/>";
  }
  QelStringDestruct(&service);
  if (!QelStringIsEmpty(&m->properties.password)) {
    xml += "<password>" + QelXmppMembershipEscape(QelStringCStr(&m->properties.password)) + "</password>";
  }
  xml += "</x>";
  const bool named = !m->displayName.empty() && m->displayName != m->nickname;
  const std::string name = m->displayName;
  QelVector_QelProtocolIdentity identities{};
  const bool identified =
      QelVector_QelProtocolIdentityConstructFromGeneric(&identities, &m->sessionProperties) != nullptr;
  QelMutexUnlock(&m->lock);
  if (!MembershipAppendProperties(m, named ? name.c_str() : nullptr, identified ? &identities : nullptr, &xml)) {
    if (identified) QelVector_QelProtocolIdentityDestruct(&identities);
    return false;
  }
  if (identified) QelVector_QelProtocolIdentityDestruct(&identities);
  xml += "</presence>";
  if (!QelXmppMembershipSendPresenceText(m, xml)) return false;
  QelMutexLock(&m->lock);
  m->alive = true;
  const bool first = m->timerBuilt && !m->pinging;
  m->pinging = m->pinging || first;
  QelMutexUnlock(&m->lock);
  if (first) QelXmppMembershipAddReference(m);
  if (m->timerBuilt) QelTimerStart(&m->pingTimer, kMembershipPingPeriod);
  return true;
}

// Room address, nickname and occupant address of a room whose name is known.
void MembershipFormOccupant(QelXmppMembership* m) {
  if (!m->occupantAddress.empty()) return;
  m->nickname = MembershipRandomName();
  m->occupantAddress = m->roomAddress + "/" + m->nickname;
}

QelBool MembershipApplyName(QelXmppMembership* m, const std::string& name) {
  QelMutexLock(&m->lock);
  if (m->state != QEL_XMPPMEMBERSHIP_AwaitingName) {
    QelMutexUnlock(&m->lock);
    return false;
  }
  QelString address;
  QelStringConstructCStr(&address, (name + "@" + m->mucService).c_str(), m->allocator);
  const bool prepared = QelXmppJidPrepare(&address);
  m->roomAddress = QelStringCStr(&address);
  QelStringDestruct(&address);
  if (!prepared) {
    QelMutexUnlock(&m->lock);
    return false;
  }
  MembershipFormOccupant(m);
  m->state = QEL_XMPPMEMBERSHIP_Joining;
  const std::string roomAddress = m->roomAddress;
  QelMutexUnlock(&m->lock);
  MembershipRegister(m, roomAddress);
  return true;
}

void MembershipOnUniqueName(QelTransaction*, void* response, void* data) {
  QelXmppMembership* m = static_cast<QelXmppMembership*>(data);
  const QelXmppIq* iq = QelXmppMembershipAnswer(response);
  const QelXmppIqPayload* payload = QelXmppMembershipIsResult(iq) ? QelXmppIqGetPayload(iq) : nullptr;
  const QelString* unique = payload != nullptr ? QelXmppIqPayloadGetUnique(payload) : nullptr;
  // A unique name is the node of the answered address or the bare name.
  std::string name = unique != nullptr ? QelStringCStr(unique) : "";
  const size_t at = name.find('@');
  if (at != std::string::npos) name.resize(at);
  if (name.empty()) name = MembershipRandomName();
  if (MembershipApplyName(m, name)) MembershipSendJoinPresence(m);
  QelXmppMembershipRelease(m);
}

// Creation done: entered with the lock held.
void MembershipCreationDone(QelXmppMembership* m) {
  const bool enter = m->entry == QEL_XMPPMEMBERSHIPENTRY_Asked;
  m->state = enter ? QEL_XMPPMEMBERSHIP_InRoom : QEL_XMPPMEMBERSHIP_CreatedNotEntered;
  std::vector<std::pair<std::string, std::string>> queued;
  queued.swap(m->queuedInvitations);
  if (enter) {
    QelXmppMembershipReportEntered(m, true);
  } else {
    QelRoomListener* listener = m->listener;
    QelMutexUnlock(&m->lock);
    MembershipTellRoom(m, listener, [m](QelRoomListener* l) { l->functions->created(l, &m->room.signaling, 0); });
    QelMutexLock(&m->lock);
    const std::string to = m->occupantAddress;
    QelMutexUnlock(&m->lock);
    QelXmppMembershipSendPresenceText(
        m, "<presence xmlns='jabber:client' type='unavailable' to='" + QelXmppMembershipEscape(to) + "'/>");
  }
  for (const auto& [invitee, reason] : queued) QelXmppMembershipSendInvitations(m, {invitee}, reason);
}

void MembershipOnSubmitted(QelTransaction*, void* response, void* data) {
  QelXmppMembership* m = static_cast<QelXmppMembership*>(data);
  QelMutexLock(&m->lock);
  if (QelXmppMembershipIsResult(QelXmppMembershipAnswer(response)) && m->state == QEL_XMPPMEMBERSHIP_Submitted) {
    MembershipCreationDone(m);
  } else {
    QelMutexUnlock(&m->lock);
  }
  QelXmppMembershipRelease(m);
}

void MembershipOnConfiguration(QelTransaction*, void* response, void* data) {
  QelXmppMembership* m = static_cast<QelXmppMembership*>(data);
  const QelXmppIq* iq = QelXmppMembershipAnswer(response);
  const QelXmppIqPayload* payload = QelXmppMembershipIsResult(iq) ? QelXmppIqGetPayload(iq) : nullptr;
  const QelXmppMucOwnerQuery* query = payload != nullptr ? QelXmppIqPayloadGetMucOwnerQuery(payload) : nullptr;
  QelMutexLock(&m->lock);
  if (query == nullptr || m->state != QEL_XMPPMEMBERSHIP_Configuring) {
    QelMutexUnlock(&m->lock);
    QelXmppMembershipRelease(m);
    return;
  }
  m->state = QEL_XMPPMEMBERSHIP_Submitted;
  const QelXmppMucOwnerQueryChoice* choice = QelXmppMucOwnerQueryGetChoice(query);
  const QelXmppDataElement* form = choice != nullptr ? QelXmppMucOwnerQueryChoiceGetX(choice) : nullptr;
  if (form != nullptr) QelXmppRoomConfigFormGetFieldSet(QelXmppDataElementGetField(form), &m->configFields);
  const std::string submission = QelXmppMembershipSubmission(m, &m->properties);
  const std::string to = m->roomAddress;
  QelMutexUnlock(&m->lock);
  QelXmppMembershipSendIqText(m,
                              "<iq xmlns='jabber:client' type='set' id='1' to='" + QelXmppMembershipEscape(to) +
                                  "'><query xmlns='http://jabber.org/protocol/muc#owner'>" + submission +
                                  "</query></iq>",
                              &MembershipOnSubmitted);
  QelXmppMembershipGrantUnlistedClearances(m);
  QelXmppMembershipRelease(m);
}

void MembershipOnRoomDisco(QelTransaction*, void* response, void* data) {
  QelXmppMembership* m = static_cast<QelXmppMembership*>(data);
  const QelXmppIq* iq = QelXmppMembershipAnswer(response);
  const QelXmppIqPayload* payload = QelXmppMembershipIsResult(iq) ? QelXmppIqGetPayload(iq) : nullptr;
  const QelXmppDiscoInfoQuery* query = payload != nullptr ? QelXmppIqPayloadGetDiscoInfoQuery(payload) : nullptr;
  std::string name;
  QelMutexLock(&m->lock);
  if (query != nullptr) {
    const QelVector_QelXmppDiscoInfoIdentity* identities = QelXmppDiscoInfoQueryGetIdentities(query);
    for (QelSizeT i = 0; identities != nullptr && i < QelVector_QelXmppDiscoInfoIdentitySize(identities); ++i) {
      const QelString* identityName = QelXmppDiscoInfoIdentityGetName(identities->begin + i);
      if (identityName == nullptr || QelStringIsEmpty(identityName)) continue;
      const QelString* category = QelXmppDiscoInfoIdentityGetCategory(identities->begin + i);
      const bool conference = category != nullptr && strcmp(QelStringCStr(category), "conference") == 0;
      if (name.empty() || conference) name = QelStringCStr(identityName);
      if (conference) break;
    }
    // The room's information form carries its settings as configuration fields.
    const QelVector_QelXmppDiscoInfoQueryExtension* extensions = QelXmppDiscoInfoQueryGetExtensions(query);
    for (QelSizeT i = 0; extensions != nullptr && i < QelVector_QelXmppDiscoInfoQueryExtensionSize(extensions); ++i) {
      const QelXmppDataElement* form = QelXmppDiscoInfoQueryExtensionGetX(extensions->begin + i);
      const QelVector_QelXmppDataField* fields = form != nullptr ? QelXmppDataElementGetField(form) : nullptr;
      QelXmppRoomConfigFormToRoomProperties(&m->properties, fields, m->allocator);
      QelXmppRoomConfigFormGetFieldSet(fields, &m->configFields);
    }
  }
  if (!name.empty() && QelStringIsEmpty(&m->properties.name)) {
    QelStringAssignCStr(&m->properties.name, name.c_str());
    QelBitSetClear(&m->properties.changed, QEL_ROOMPROPERTIESBIT_Name);
  }
  QEL_LOG(QEL_LOGLEVEL_Info, qel::xmpp::SignalingCategory(), "Discovery for room %s: Name = {%s} Description = {%s}",
          m->roomAddress.c_str(), QelStringIsEmpty(&m->properties.name) ? "(None)" : QelStringCStr(&m->properties.name),
          QelStringIsEmpty(&m->properties.description) ? "(None)" : QelStringCStr(&m->properties.description));
  const bool invited = m->state == QEL_XMPPMEMBERSHIP_KnownInvited;
  if (m->state == QEL_XMPPMEMBERSHIP_Known) m->state = QEL_XMPPMEMBERSHIP_Informed;
  if (invited) m->state = QEL_XMPPMEMBERSHIP_MayEnter;
  QelMutexUnlock(&m->lock);
  if (invited) QelXmppMembershipReportInvitation(m);
  QelXmppMembershipRelease(m);
}

// Join errors by the stanza error's defined condition.
QelInt MembershipJoinErrorCode(const QelXmppStanzaError* error) {
  if (error == nullptr) return 10;
  const QelXmppStanzaErrorCondition* condition = QelXmppStanzaErrorGetDefinedCondition(error);
  const char* name = condition != nullptr ? QelXmppStanzaErrorConditionGetChoiceName(condition) : "";
  static const std::pair<const char*, QelInt> codes[] = {{"forbidden", 8},
                                                         {"item-not-found", 5},
                                                         {"not-authorized", 4},
                                                         {"registration-required", 7},
                                                         {"service-unavailable", 6}};
  for (const auto& [text, code] : codes) {
    if (name != nullptr && strcmp(name, text) == 0) return code;
  }
  return 9;
}

}  // namespace

// The changed room properties the room's form knows, as a submitted form.
std::string QelXmppMembershipSubmission(QelXmppMembership* m, const QelRoomProperties* properties) {
  QelVector_QelXmppDataField fields;
  QelVector_QelXmppDataFieldConstructDefault(&fields, m->allocator);
  // Until a form of the room was seen every change goes: a submission
  // emptied by an unknown filter would report success for nothing.
  const QelBitSet* filter = QelBitSetIsEmpty(&m->configFields) ? nullptr : &m->configFields;
  QelXmppRoomConfigFormFromRoomProperties(properties, &fields, false, filter, m->allocator);
  QelString text;
  QelStringConstructDefault(&text, m->allocator);
  for (QelSizeT i = 0; i < QelVector_QelXmppDataFieldSize(&fields); ++i) {
    QelXmppDataFieldSerializeNamed(fields.begin + i, "field", nullptr, "jabber:x:data", 0, &text);
  }
  // Servers take a submission for the room's configuration only when it says so.
  std::string form =
      "<x xmlns='jabber:x:data' type='submit'><field var='FORM_TYPE' type='hidden'>"
      "<value>http://jabber.org/protocol/muc#roomconfig</value></field>" +
      std::string(QelStringCStr(&text)) + "</x>";
  QelStringDestruct(&text);
  QelVector_QelXmppDataFieldDestruct(&fields);
  return form;
}

QelXmppMembership* QelXmppMembershipOf(QelRoomSignalingInterface* signaling) {
  return reinterpret_cast<QelXmppMembershipRoomInterface*>(signaling)->owner;
}

std::string QelXmppMembershipEscape(const std::string& text) {
  // The membership writes its attributes in single quotes: an apostrophe
  // left as it is would end the value and let the text write attributes of
  // its own.
  std::string escaped;
  escaped.reserve(text.size());
  for (const char c : text) {
    switch (c) {
      case '&': escaped += "&amp;"; break;
      case '<': escaped += "&lt;"; break;
      case '>': escaped += "&gt;"; break;
      case '"': escaped += "&quot;"; break;
      case '\'': escaped += "&apos;"; break;
      default: escaped += c;
    }
  }
  return escaped;
}

std::string QelXmppMembershipPrepare(const QelString* address) {
  if (address == nullptr) return "";
  QelString prepared;
  if (QelXmppJidConstructPrepared(&prepared, address) == nullptr) return "";
  std::string text = QelStringCStr(&prepared);
  QelStringDestruct(&prepared);
  return text;
}

QelBool QelXmppMembershipIsRoomSender(QelXmppMembership* m, const std::string& from) {
  const std::string& room = m->roomAddress;
  if (room.empty() || from.compare(0, room.size(), room) != 0) return false;
  return from.size() == room.size() || (from[room.size()] == '/' && from.size() > room.size() + 1);
}

const QelXmppIq* QelXmppMembershipAnswer(void* response) {
  return response != nullptr ? &static_cast<QelXmppIqResponseMessage*>(response)->iq : nullptr;
}

QelBool QelXmppMembershipIsResult(const QelXmppIq* iq) {
  const QelXmppIqAttrsType* type = iq != nullptr ? QelXmppIqGetType(iq) : nullptr;
  return type != nullptr && *type == QEL_XMPPIQATTRSTYPE_result;
}

QelBool QelXmppMembershipSendPresenceText(QelXmppMembership* m, const std::string& xml) {
  QelXmppPresence* presence = QelXmppClientPresenceCreateFromXmlString(xml.c_str(), m->allocator);
  if (presence == nullptr) return false;
  const QelBool sent = QelXmppSignalingConnectionSendPresence(m->connection, presence);
  QelXmppClientPresenceDelete(presence);
  return sent;
}

QelBool QelXmppMembershipSendMessageText(QelXmppMembership* m, const std::string& xml) {
  QelXmppMessage* message = QelXmppClientMessageCreateFromXmlString(xml.c_str(), m->allocator);
  if (message == nullptr) return false;
  const QelBool sent = QelXmppSignalingConnectionSendMessage(m->connection, message);
  QelXmppClientMessageDelete(message);
  return sent;
}

QelBool QelXmppMembershipSendIqData(QelXmppMembership* m, const std::string& xml,
                                    QelTransactionResponseCallback handler, void* data) {
  QelXmppIq* iq = QelXmppClientIqCreateFromXmlString(xml.c_str(), m->allocator);
  if (iq == nullptr) return false;
  QelTransaction* transaction = QelXmppSignalingConnectionSendIq(m->connection, iq, handler, data);
  QelXmppClientIqDelete(iq);
  if (transaction == nullptr) return false;
  QelTransactionRemoveReference(transaction);
  return true;
}

QelBool QelXmppMembershipSendIqText(QelXmppMembership* m, const std::string& xml,
                                    QelTransactionResponseCallback handler) {
  if (handler != nullptr) QelXmppMembershipAddReference(m);
  const QelBool sent = QelXmppMembershipSendIqData(m, xml, handler, m);
  if (!sent && handler != nullptr) QelXmppMembershipRelease(m);
  return sent;
}

void QelXmppMembershipUnregisterLocked(QelXmppMembership* m) {
  const std::string roomAddress = m->roomAddress;
  QelMutexUnlock(&m->lock);
  QelString address;
  QelStringConstructCStr(&address, roomAddress.c_str(), m->allocator);
  m->host.functions->unregisterMembership(m->host.object, &address, m);
  QelStringDestruct(&address);
}

void QelXmppMembershipReportEntered(QelXmppMembership* m, QelBool created) {
  m->entry = QEL_XMPPMEMBERSHIPENTRY_Reported;
  QelVector_QelSessionParticipant list;
  QelVector_QelSessionParticipantConstructDefault(&list, m->allocator);
  QelSessionParticipant own;
  QelXmppMembershipFillOwnParticipant(m, &own);
  QelVector_QelSessionParticipantPushBack(&list, &own);
  QelSessionParticipantDestruct(&own);
  for (const auto& [address, occupant] : m->occupants) {
    QelSessionParticipant participant;
    QelXmppMembershipFillParticipant(m, occupant, &participant);
    QelVector_QelSessionParticipantPushBack(&list, &participant);
    QelSessionParticipantDestruct(&participant);
  }
  const bool conference = m->session == QEL_XMPPROOMSESSION_WaitConnected;
  if (conference) m->session = QEL_XMPPROOMSESSION_GettingConf;
  QelRoomListener* listener = m->listener;
  QelMutexUnlock(&m->lock);
  MembershipTellRoom(m, listener, [m, created, &list](QelRoomListener* l) {
    if (created) l->functions->created(l, &m->room.signaling, 0);
    l->functions->enterResult(l, &m->room.signaling, 0);
    l->functions->participantsChanged(l, &m->room.signaling, &list, nullptr, nullptr);
  });
  QelVector_QelSessionParticipantDestruct(&list);
  if (conference) QelXmppMembershipRequestConference(m);
}

void QelXmppMembershipOwnPresence(QelXmppMembership* m, QelBool available, QelBool owner, QelBool created) {
  QelRoomListener* listener = m->listener;
  if (available && m->state == QEL_XMPPMEMBERSHIP_Joining && owner) {
    m->state = QEL_XMPPMEMBERSHIP_Configuring;
    const std::string to = m->roomAddress;
    QelMutexUnlock(&m->lock);
    QelXmppMembershipSendIqText(m,
                                "<iq xmlns='jabber:client' type='get' id='1' to='" + QelXmppMembershipEscape(to) +
                                    "'><query xmlns='http://jabber.org/protocol/muc#owner'/></iq>",
                                &MembershipOnConfiguration);
  } else if (available && m->state == QEL_XMPPMEMBERSHIP_Joining) {
    QEL_LOG(QEL_LOGLEVEL_Info, qel::xmpp::SignalingCategory(),
            "Room %s already exists and %s is not the owner. Skipping configuration step.", m->roomAddress.c_str(),
            m->nickname.c_str());
    MembershipCreationDone(m);
  } else if (available && m->state == QEL_XMPPMEMBERSHIP_Entering) {
    m->state = QEL_XMPPMEMBERSHIP_InRoom;
    const std::string to = m->roomAddress;
    // Our entry made the room anew (a room nobody kept goes when its last
    // occupant leaves, and making a room ends with leaving it): the server
    // keeps it locked to everybody else until its owner submits a
    // configuration. It gets the properties we know of it (those a room we
    // made was made with), the server's defaults for the rest.
    const std::string configuration = created && owner ? QelXmppMembershipSubmission(m, &m->properties) : "";
    QelXmppMembershipReportEntered(m, false);
    if (!configuration.empty()) {
      QelXmppMembershipSendIqText(m,
                                  "<iq xmlns='jabber:client' type='set' id='1' to='" + QelXmppMembershipEscape(to) +
                                      "'><query xmlns='http://jabber.org/protocol/muc#owner'>" + configuration +
                                      "</query></iq>",
                                  nullptr);
      QelXmppMembershipGrantUnlistedClearances(m);
    }
  } else if (!available && m->state == QEL_XMPPMEMBERSHIP_CreatedNotEntered) {
    const bool enter = m->entry == QEL_XMPPMEMBERSHIPENTRY_Asked;
    m->state = enter ? QEL_XMPPMEMBERSHIP_Entering : QEL_XMPPMEMBERSHIP_MayEnter;
    QelMutexUnlock(&m->lock);
    if (enter) MembershipSendJoinPresence(m);
  } else if (!available && m->state == QEL_XMPPMEMBERSHIP_Leaving) {
    const bool reported = m->entry == QEL_XMPPMEMBERSHIPENTRY_LeftAfterReport;
    m->state = QEL_XMPPMEMBERSHIP_Out;
    m->entry = QEL_XMPPMEMBERSHIPENTRY_None;
    QelSessionParticipant own;
    QelXmppMembershipFillOwnParticipant(m, &own);
    QelXmppMembershipUnregisterLocked(m);
    if (reported) {
      QelVector_QelSessionParticipant removed;
      QelVector_QelSessionParticipantConstructDefault(&removed, m->allocator);
      QelVector_QelSessionParticipantPushBack(&removed, &own);
      MembershipTellRoom(m, listener, [m, &removed](QelRoomListener* l) {
        l->functions->participantsChanged(l, &m->room.signaling, nullptr, nullptr, &removed);
        // Our own leave, not a removal: the room's "exited" slot would
        // read the code as a fault.
        l->functions->left(l);
      });
      QelVector_QelSessionParticipantDestruct(&removed);
    }
    QelSessionParticipantDestruct(&own);
  } else if (!available && m->state == QEL_XMPPMEMBERSHIP_InRoom) {
    m->state = QEL_XMPPMEMBERSHIP_Out;
    QelXmppMembershipUnregisterLocked(m);
    MembershipTellRoom(m, listener, [m](QelRoomListener* l) { l->functions->exited(l, &m->room.signaling, 2); });
  } else {
    QelMutexUnlock(&m->lock);
  }
}

void QelXmppMembershipProcessPresenceError(QelXmppMembership* m, const QelXmppPresence* presence) {
  const QelXmppStanzaError* error = nullptr;
  const QelVector_QelXmppPresencePayload* payload = QelXmppPresenceGetPayload(presence);
  for (QelSizeT i = 0; payload != nullptr && i < QelVector_QelXmppPresencePayloadSize(payload); ++i) {
    if (const QelXmppStanzaError* e = QelXmppPresencePayloadGetError(payload->begin + i)) error = e;
  }
  QelMutexLock(&m->lock);
  if (m->state != QEL_XMPPMEMBERSHIP_Joining && m->state != QEL_XMPPMEMBERSHIP_Entering) {
    QelMutexUnlock(&m->lock);
    return;
  }
  m->state = QEL_XMPPMEMBERSHIP_Out;
  m->entry = QEL_XMPPMEMBERSHIPENTRY_None;
  QelRoomListener* listener = m->listener;
  QelXmppMembershipUnregisterLocked(m);
  const QelInt code = MembershipJoinErrorCode(error);
  MembershipTellRoom(m, listener,
                     [m, code](QelRoomListener* l) { l->functions->enterResult(l, &m->room.signaling, code); });
}

QelXmppMembership* QelXmppMembershipCreateWithHost(const char* roomName, const QelRoomProperties* properties,
                                                   const char* mucService, const QelXmppMembershipHost* host,
                                                   QelXmppSignalingConnection* connection, QelAllocator* allocator) {
  QelXmppMembership* m = MembershipConstruct(properties, host, connection, allocator);
  if (m == nullptr) return nullptr;
  QelString service;
  QelStringConstructDefault(&service, allocator);
  const bool found = host->functions->getMucService(host->object, mucService, &service);
  m->mucService = QelStringCStr(&service);
  m->uniqueNames = found && host->functions->hasMucFeature(host->object, &service, QEL_XMPPMUCFEATURE_UniqueNames);
  QelStringDestruct(&service);
  m->state = QEL_XMPPMEMBERSHIP_ToCreate;
  bool registered = true;
  if (found && roomName != nullptr && roomName[0] != '\0') {
    QelString address;
    QelStringConstructCStr(&address, (std::string(roomName) + "@" + m->mucService).c_str(), allocator);
    registered = QelXmppJidPrepare(&address);
    m->roomAddress = QelStringCStr(&address);
    QelStringDestruct(&address);
    registered = registered && MembershipRegister(m, m->roomAddress);
  }
  if (!found || !registered) {
    QelXmppMembershipRelease(m);
    return nullptr;
  }
  return m;
}

QelXmppMembership* QelXmppMembershipCreateFromAddressWithHost(const char* roomAddress,
                                                              const QelXmppMembershipHost* host,
                                                              QelXmppSignalingConnection* connection,
                                                              QelAllocator* allocator) {
  if (roomAddress == nullptr) return nullptr;
  QelXmppMembership* m = MembershipConstruct(nullptr, host, connection, allocator);
  if (m == nullptr) return nullptr;
  QelString address;
  QelStringConstructCStr(&address, roomAddress, allocator);
  const bool prepared = QelXmppJidPrepare(&address) && QelXmppJidMakeBare(&address);
  m->roomAddress = QelStringCStr(&address);
  QelStringDestruct(&address);
  const size_t at = m->roomAddress.rfind('@');
  if (!prepared || at == std::string::npos || at + 1 >= m->roomAddress.size() ||
      !MembershipRegister(m, m->roomAddress)) {
    QelXmppMembershipRelease(m);
    return nullptr;
  }
  m->mucService = m->roomAddress.substr(at + 1);
  m->state = QEL_XMPPMEMBERSHIP_Known;
  QelXmppMembershipSendIqText(m,
                              "<iq xmlns='jabber:client' type='get' id='1' to='" +
                                  QelXmppMembershipEscape(m->roomAddress) +
                                  "'><query xmlns='http://jabber.org/protocol/disco#info'/></iq>",
                              &MembershipOnRoomDisco);
  return m;
}

void QelXmppMembershipAddReference(QelXmppMembership* membership) { QelRefCountIncrement(&membership->refCount); }
void QelXmppMembershipRelease(QelXmppMembership* membership) {
  if (membership != nullptr) QelRefCountDecrement(&membership->refCount);
}

QelRoomSignalingInterface* QelXmppMembershipGetSignalingInterface(QelXmppMembership* membership) {
  return &membership->room.signaling;
}
QelXmppMembership* QelXmppMembershipFromSignalingInterface(QelRoomSignalingInterface* signaling) {
  return QelXmppMembershipOf(signaling);
}

QelBool QelXmppMembershipCopyRoomAddress(QelXmppMembership* m, QelString* out) {
  QelMutexLock(&m->lock);
  const bool known = !m->roomAddress.empty() && m->state != QEL_XMPPMEMBERSHIP_AwaitingName;
  if (known) QelStringAssignCStr(out, m->roomAddress.c_str());
  QelMutexUnlock(&m->lock);
  return known;
}

QelBool QelXmppMembershipHasOccupant(QelXmppMembership* m, const char* address) {
  QelString text;
  QelStringConstructCStr(&text, address != nullptr ? address : "", m->allocator);
  const std::string prepared = QelXmppMembershipPrepare(&text);
  QelStringDestruct(&text);
  QelMutexLock(&m->lock);
  bool known = !prepared.empty() && (prepared == m->occupantAddress || m->occupants.count(prepared) > 0);
  // Occupants send to us directly from their own addresses; those count only
  // where the room named them, so an anonymous occupant is never guessed at.
  for (auto it = m->occupants.begin(); !known && !prepared.empty() && it != m->occupants.end(); ++it) {
    known = it->second.realAddress == prepared;
  }
  QelMutexUnlock(&m->lock);
  return known;
}

// Room operations of the membership's own life.

QelBool QelXmppMembershipStart(QelRoomSignalingInterface* signaling, QelRoomListener* listener) {
  QelXmppMembership* m = QelXmppMembershipOf(signaling);
  QelMutexLock(&m->lock);
  if (m->state != QEL_XMPPMEMBERSHIP_ToCreate) {
    QelMutexUnlock(&m->lock);
    return false;
  }
  m->listener = listener;
  const bool named = !m->roomAddress.empty();
  if (named) MembershipFormOccupant(m);
  m->state = named ? QEL_XMPPMEMBERSHIP_Joining : QEL_XMPPMEMBERSHIP_AwaitingName;
  const bool unique = m->uniqueNames;
  const std::string service = m->mucService;
  QelMutexUnlock(&m->lock);
  if (named) return MembershipSendJoinPresence(m);
  if (unique && QelXmppMembershipSendIqText(m,
                                            "<iq xmlns='jabber:client' type='get' id='1' to='" +
                                                QelXmppMembershipEscape(service) +
                                                "'><unique xmlns='http://jabber.org/protocol/muc#unique'/></iq>",
                                            &MembershipOnUniqueName)) {
    return true;
  }
  return MembershipApplyName(m, MembershipRandomName()) && MembershipSendJoinPresence(m);
}

QelBool QelXmppMembershipEnter(QelRoomSignalingInterface* signaling, QelRoomListener* listener) {
  QelXmppMembership* m = QelXmppMembershipOf(signaling);
  QelMutexLock(&m->lock);
  const QelInt state = m->state;
  if (m->entry != QEL_XMPPMEMBERSHIPENTRY_None) {
    QelMutexUnlock(&m->lock);
    return false;
  }
  if (state >= QEL_XMPPMEMBERSHIP_AwaitingName && state <= QEL_XMPPMEMBERSHIP_CreatedNotEntered) {
    m->entry = QEL_XMPPMEMBERSHIPENTRY_Asked;
    m->listener = listener;
    QelMutexUnlock(&m->lock);
    return true;
  }
  if (state != QEL_XMPPMEMBERSHIP_Out && (state < QEL_XMPPMEMBERSHIP_Known || state > QEL_XMPPMEMBERSHIP_MayEnter)) {
    QelMutexUnlock(&m->lock);
    return false;
  }
  const std::string roomAddress = m->roomAddress;
  if (state == QEL_XMPPMEMBERSHIP_Out) {
    QelMutexUnlock(&m->lock);
    MembershipRegister(m, roomAddress);
    QelMutexLock(&m->lock);
  }
  m->state = QEL_XMPPMEMBERSHIP_Entering;
  m->entry = QEL_XMPPMEMBERSHIPENTRY_Asked;
  m->listener = listener;
  MembershipFormOccupant(m);
  QelMutexUnlock(&m->lock);
  if (MembershipSendJoinPresence(m)) return true;
  QelMutexLock(&m->lock);
  m->entry = QEL_XMPPMEMBERSHIPENTRY_None;
  if (m->state == QEL_XMPPMEMBERSHIP_Entering) {
    m->state = QEL_XMPPMEMBERSHIP_Out;
    QelXmppMembershipUnregisterLocked(m);
  } else {
    QelMutexUnlock(&m->lock);
  }
  return false;
}

QelBool QelXmppMembershipLeave(QelRoomSignalingInterface* signaling) {
  QelXmppMembership* m = QelXmppMembershipOf(signaling);
  QelMutexLock(&m->lock);
  const QelInt entry = m->entry;
  const QelInt state = m->state;
  if (entry != QEL_XMPPMEMBERSHIPENTRY_Asked && entry != QEL_XMPPMEMBERSHIPENTRY_Reported) {
    QelMutexUnlock(&m->lock);
    return false;
  }
  QelRoomListener* listener = m->listener;
  const bool creating = state >= QEL_XMPPMEMBERSHIP_ToCreate && state <= QEL_XMPPMEMBERSHIP_Submitted;
  const bool inside = state == QEL_XMPPMEMBERSHIP_Entering || state == QEL_XMPPMEMBERSHIP_InRoom;
  if (!creating && !inside) {
    QelMutexUnlock(&m->lock);
    return false;
  }
  const bool cancelled = entry == QEL_XMPPMEMBERSHIPENTRY_Asked;
  m->entry = cancelled ? QEL_XMPPMEMBERSHIPENTRY_LeftBeforeReport : QEL_XMPPMEMBERSHIPENTRY_LeftAfterReport;
  if (inside) m->state = QEL_XMPPMEMBERSHIP_Leaving;
  const std::string to = m->occupantAddress;
  // The conference ends with the room (a route not yet used without a report).
  QelXmppMembershipEndConferenceLocked(m);
  if (cancelled) {
    MembershipTellRoom(m, listener, [m](QelRoomListener* l) { l->functions->enterResult(l, &m->room.signaling, 1); });
    QelMutexLock(&m->lock);
    if (m->entry == QEL_XMPPMEMBERSHIPENTRY_LeftBeforeReport) m->entry = QEL_XMPPMEMBERSHIPENTRY_None;
    QelMutexUnlock(&m->lock);
  }
  if (!inside) return true;
  if (m->timerBuilt) QelTimerStop(&m->pingTimer);
  if (QelXmppMembershipSendPresenceText(
          m, "<presence xmlns='jabber:client' type='unavailable' to='" + QelXmppMembershipEscape(to) + "'/>")) {
    return true;
  }
  QelMutexLock(&m->lock);
  if (m->state == QEL_XMPPMEMBERSHIP_Leaving) {
    m->state = QEL_XMPPMEMBERSHIP_Out;
    QelXmppMembershipUnregisterLocked(m);
  } else {
    QelMutexUnlock(&m->lock);
  }
  return false;
}

void QelXmppMembershipStop(QelRoomSignalingInterface* signaling) {
  QelXmppMembership* m = QelXmppMembershipOf(signaling);
  if (m->timerBuilt) QelTimerStop(&m->pingTimer);
  QelMutexLock(&m->lock);
  const bool pinging = m->pinging;
  m->pinging = false;
  QelMutexUnlock(&m->lock);
  QelUsageGuardStop(&m->listenerGuard);
  if (pinging) QelXmppMembershipRelease(m);
}

const QelString* QelXmppMembershipGetId(QelRoomSignalingInterface* signaling) {
  QelXmppMembership* m = QelXmppMembershipOf(signaling);
  QelMutexLock(&m->lock);
  // The room keeps the text: it lives in the record, set once with the name.
  const bool known = !m->roomAddress.empty() && m->state != QEL_XMPPMEMBERSHIP_AwaitingName;
  if (known && QelStringIsEmpty(&m->id)) QelStringAssignCStr(&m->id, m->roomAddress.c_str());
  QelMutexUnlock(&m->lock);
  return known ? &m->id : nullptr;
}

const char* QelXmppMembershipGetName(QelRoomSignalingInterface* signaling) {
  QelXmppMembership* m = QelXmppMembershipOf(signaling);
  QelMutexLock(&m->lock);
  const bool hidden = QelStringIsEmpty(&m->properties.name) || m->state == QEL_XMPPMEMBERSHIP_Known ||
                      m->state == QEL_XMPPMEMBERSHIP_KnownInvited;
  const char* name = hidden ? nullptr : QelStringCStr(&m->properties.name);
  QelMutexUnlock(&m->lock);
  return name;
}

QelBool QelXmppMembershipSetDisplayName(QelRoomSignalingInterface* signaling, const char* name) {
  QelXmppMembership* m = QelXmppMembershipOf(signaling);
  QelMutexLock(&m->lock);
  const bool set = m->occupantAddress.empty();
  if (set) m->displayName = name != nullptr ? name : "";
  QelMutexUnlock(&m->lock);
  return set;
}

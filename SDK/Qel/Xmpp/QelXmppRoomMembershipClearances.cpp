// The room's clearances: who holds one, handing them out, and putting an
// occupant out of the room. Each request carries its caller's completion in
// a record of its own that the answer's handler receives, so an answer
// handled at once still finds it.
#include "Client/Model/QelRoomProperties.h"
#include "Os/QelLog.h"
#include "Os/QelStringVector.h"
#include "Xmpp/Bindings/QelXmppMucAdmin.h"
#include "Xmpp/Private/QelXmppLog.h"
#include "Xmpp/Private/QelXmppRoomMembershipRecord.h"
#include "Xmpp/QelXmppRoomConfigForm.h"

namespace {

constexpr const char* kClearancesAdminOpen = "'><query xmlns='http://jabber.org/protocol/muc#admin'>";

struct ClearancesRecord {
  QelXmppMembership* membership;  // one reference
  QelRoomCodeCompletion codeCompletion;
  QelRoomUsersCompletion usersCompletion;
  void* context;
  QelRoomClearance clearance;
  QelVector_QelRoomUserClearance sent;  // what a change asked for
};

ClearancesRecord* ClearancesBegin(QelXmppMembership* m, void* context) {
  void* block = QelAllocatorAllocate(m->allocator, sizeof(ClearancesRecord));
  if (block == nullptr) return nullptr;
  ClearancesRecord* record =
      new (block) ClearancesRecord{m, nullptr, nullptr, context, QEL_ROOMCLEARANCE_NONMEMBER, {}};
  QelVector_QelPair_QelString__QelRoomClearanceConstructDefault(&record->sent, m->allocator);
  QelXmppMembershipAddReference(m);
  return record;
}

void ClearancesEnd(ClearancesRecord* record) {
  QelXmppMembership* m = record->membership;
  QelVector_QelPair_QelString__QelRoomClearanceDestruct(&record->sent);
  QelAllocatorDeallocate(m->allocator, record, sizeof(ClearancesRecord));
  QelXmppMembershipRelease(m);
}

bool ClearancesSend(QelXmppMembership* m, ClearancesRecord* record, const char* type, const std::string& items,
                    QelTransactionResponseCallback handler) {
  const std::string xml = "<iq xmlns='jabber:client' type='" + std::string(type) + "' id='1' to='" +
                          QelXmppMembershipEscape(QelXmppMembershipRoomAddress(m)) + kClearancesAdminOpen + items +
                          "</query></iq>";
  if (QelXmppMembershipSendIqData(m, xml, handler, record)) return true;
  ClearancesEnd(record);
  return false;
}

// The item attribute that names a clearance in an admin query: moderators
// are a role, the others affiliations. Null for non-member, which names no
// list of its own.
const char* ClearancesListOf(QelRoomClearance clearance) {
  switch (clearance) {
    case QEL_ROOMCLEARANCE_OUTCAST: return "affiliation='outcast'";
    case QEL_ROOMCLEARANCE_MEMBER: return "affiliation='member'";
    case QEL_ROOMCLEARANCE_MODERATOR: return "role='moderator'";
    case QEL_ROOMCLEARANCE_ADMIN: return "affiliation='admin'";
    case QEL_ROOMCLEARANCE_OWNER: return "affiliation='owner'";
    default: return nullptr;
  }
}

// Handing out a clearance also removes one: non-member is affiliation
// "none"; a value outside the clearances names the user alone.
const char* ClearancesChangeOf(QelRoomClearance clearance) {
  return clearance == QEL_ROOMCLEARANCE_NONMEMBER ? "affiliation='none'" : ClearancesListOf(clearance);
}

void ClearancesOnUsers(QelTransaction*, void* response, void* data) {
  ClearancesRecord* record = static_cast<ClearancesRecord*>(data);
  QelXmppMembership* m = record->membership;
  const QelXmppIq* iq = QelXmppMembershipAnswer(response);
  QelInt code = QelXmppMembershipReadCode(iq);
  QelVector_QelString users;
  QelVector_QelStringConstructDefault(&users, m->allocator);
  const QelXmppIqPayload* payload = QelXmppMembershipResultPayload(iq);
  const QelXmppMucAdminQuery* query = payload != nullptr ? QelXmppIqPayloadGetMucAdminQuery(payload) : nullptr;
  if (code == 0 && query == nullptr) code = 4;
  const QelVector_QelXmppMucAdminItem* items = query != nullptr ? QelXmppMucAdminQueryGetItem(query) : nullptr;
  for (QelSizeT i = 0; items != nullptr && i < QelVector_QelXmppMucAdminItemSize(items); ++i) {
    if (const QelString* jid = QelXmppMucAdminItemGetJid(items->begin + i)) QelVector_QelStringPushBack(&users, jid);
  }
  if (code != 0) {
    QEL_LOG(QEL_LOGLEVEL_Error, qel::xmpp::SignalingCategory(),
            "Get users by clearance failed for room: %s, reason: %s", QelXmppMembershipRoomAddress(m).c_str(),
            QelXmppMembershipReadText(code));
  }
  if (record->usersCompletion != nullptr) {
    QelXmppMembershipReportGuarded(
        m, [&] { record->usersCompletion(record->context, record->clearance, code == 0 ? &users : nullptr, code); });
  }
  QelVector_QelStringDestruct(&users);
  ClearancesEnd(record);
}

void ClearancesOnSet(QelTransaction*, void* response, void* data) {
  ClearancesRecord* record = static_cast<ClearancesRecord*>(data);
  QelXmppMembership* m = record->membership;
  const QelInt code = QelXmppMembershipChangeCode(QelXmppMembershipAnswer(response));
  QelXmppMembershipCompleteChange(m, "Set clearances", code, true, record->codeCompletion, record->context);
  if (code == 0) {
    QelMutexLock(&m->lock);
    QelRoomPropertiesSetClearances(&m->properties, &record->sent);
    QelMutexUnlock(&m->lock);
  }
  ClearancesEnd(record);
}

}  // namespace

QelBool QelXmppMembershipGetUsersByClearance(QelRoomSignalingInterface* signaling, QelRoomClearance clearance,
                                             QelRoomUsersCompletion completion, void* context) {
  const char* list = ClearancesListOf(clearance);
  if (list == nullptr) return false;
  QelXmppMembership* m = QelXmppMembershipOf(signaling);
  ClearancesRecord* record = ClearancesBegin(m, context);
  if (record == nullptr) return false;
  record->usersCompletion = completion;
  record->clearance = clearance;
  return ClearancesSend(m, record, "get", "<item " + std::string(list) + "/>", &ClearancesOnUsers);
}

QelBool QelXmppMembershipSetClearances(QelRoomSignalingInterface* signaling,
                                       const QelVector_QelRoomUserClearance* clearances,
                                       QelRoomCodeCompletion completion, void* context) {
  if (clearances == nullptr || clearances->begin == clearances->end) return false;
  QelXmppMembership* m = QelXmppMembershipOf(signaling);
  ClearancesRecord* record = ClearancesBegin(m, context);
  if (record == nullptr) return false;
  record->codeCompletion = completion;
  if (QelVector_QelPair_QelString__QelRoomClearanceAssign(&record->sent, clearances) == nullptr) {
    ClearancesEnd(record);
    return false;
  }
  std::string items;
  for (const QelRoomUserClearance* entry = clearances->begin; entry != clearances->end; ++entry) {
    const char* change = ClearancesChangeOf(entry->second);
    items += "<item jid='" + QelXmppMembershipEscape(QelStringCStr(&entry->first)) + "'" +
             (change != nullptr ? std::string(" ") + change : std::string()) + "/>";
  }
  return ClearancesSend(m, record, "set", items, &ClearancesOnSet);
}

void QelXmppMembershipGrantUnlistedClearances(QelXmppMembership* m) {
  QelVector_QelRoomUserClearance members;
  QelVector_QelPair_QelString__QelRoomClearanceConstructDefault(&members, m->allocator);
  QelVector_QelRoomUserClearance unlisted;
  QelVector_QelPair_QelString__QelRoomClearanceConstructDefault(&unlisted, m->allocator);
  QelMutexLock(&m->lock);
  // Before any form of the room was seen the submission carried every list.
  const bool formSeen = !QelBitSetIsEmpty(&m->configFields);
  if (formSeen && QelRoomPropertiesIsChanged(&m->properties, QEL_ROOMPROPERTIESBIT_Members))
    QelRoomPropertiesGetMembersByClearanceMask(&m->properties, ~(1u << QEL_ROOMCLEARANCE_NONMEMBER), &members);
  for (const QelRoomUserClearance* member = members.begin; member != members.end; ++member) {
    const QelInt field = QelXmppRoomConfigClearanceField(member->second);
    if (field >= 0 && !QelBitSetIsSet(&m->configFields, static_cast<QelSizeT>(field)))
      QelVector_QelPair_QelString__QelRoomClearancePushBack(&unlisted, member);
  }
  QelMutexUnlock(&m->lock);
  if (unlisted.begin != unlisted.end &&
      !QelXmppMembershipSetClearances(&m->room.signaling, &unlisted, nullptr, nullptr)) {
    QEL_LOG(QEL_LOGLEVEL_Error, qel::xmpp::SignalingCategory(), "Set clearances not sent for room: %s",
            QelXmppMembershipRoomAddress(m).c_str());
  }
  QelVector_QelPair_QelString__QelRoomClearanceDestruct(&unlisted);
  QelVector_QelPair_QelString__QelRoomClearanceDestruct(&members);
}

QelBool QelXmppMembershipBoot(QelRoomSignalingInterface* signaling, const char* nickname, const char* reason) {
  if (nickname == nullptr || *nickname == '\0') return false;
  QelXmppMembership* m = QelXmppMembershipOf(signaling);
  QelMutexLock(&m->lock);
  const bool inRoom = m->state == QEL_XMPPMEMBERSHIP_InRoom;
  const std::string room = m->roomAddress;
  QelMutexUnlock(&m->lock);
  if (!inRoom) return false;
  const std::string because =
      reason != nullptr && *reason != '\0' ? "<reason>" + QelXmppMembershipEscape(reason) + "</reason>" : std::string();
  return QelXmppMembershipSendIqText(
      m,
      "<iq xmlns='jabber:client' type='set' id='1' to='" + QelXmppMembershipEscape(room) + kClearancesAdminOpen +
          "<item nick='" + QelXmppMembershipEscape(nickname) + "' role='none'>" + because + "</item></query></iq>",
      nullptr);
}

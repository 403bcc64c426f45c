// Hosted rooms' configuration requests: the owner's form out of the room's
// properties, and a submitted form back into them.
#include "Xmpp/Bindings/QelXmppMucOwner.h"
#include "Xmpp/Private/QelXmppRoomServiceSupport.h"
#include "Xmpp/QelXmppRoomConfigForm.h"
#include "Xmpp/QelXmppSignalingStack.h"

using qel::xmpp::RoomServiceAsk;
using qel::xmpp::RoomServiceText;

namespace {

constexpr QelInt kRoomConfigBadRequest = 1;
constexpr QelInt kRoomConfigFeatureNotImplemented = 3;
constexpr QelInt kRoomConfigCancel = 1;
constexpr QelInt kRoomConfigModify = 3;
constexpr QelUint kRoomConfigForm = 1;  // the owner query's choice: a data form

bool RoomConfigAddresses(QelXmppRoomService* service, const QelXmppIq* request, QelXmppIq* reply, QelString* room,
                         QelString* requester) {
  if (qel::xmpp::RoomServiceAddresses(service, QelXmppIqGetFrom(request), QelXmppIqGetTo(request), room, nullptr,
                                      requester))
    return true;
  QelXmppIqSetErrorCondition(reply, kRoomConfigBadRequest, kRoomConfigModify, service->allocator);
  return false;
}

// The room's full form, with every field typed and labelled.
void RoomConfigAnswer(const QelRoomProperties* properties, QelXmppIq* reply, QelAllocator* allocator) {
  QelVector_QelXmppDataField fields;
  QelVector_QelXmppDataFieldConstructDefault(&fields, allocator);
  QelXmppRoomConfigFormFromRoomProperties(properties, &fields, true, nullptr, allocator);
  QelVector_QelString instructions;
  QelVector_QelStringConstructDefault(&instructions, allocator);
  RoomServiceText title(allocator);
  RoomServiceText instruction(allocator);
  QelXmppDataElement form;
  QelXmppDataElementConstruct(&form, QEL_XMPPDATAELEMENTATTRSTYPE_Form, allocator);
  QelXmppMucOwnerQueryChoice choice;
  QelXmppMucOwnerQueryChoiceConstruct(&choice, allocator);
  QelXmppMucOwnerQuery query;
  QelXmppMucOwnerQueryConstruct(&query, allocator);
  QelXmppIqPayload payload;
  if (QelStringAssignCStr(title.get(), "Room Configuration") != nullptr &&
      QelStringAssignCStr(instruction.get(), "Hit me with your best shot.") != nullptr &&
      QelVector_QelStringPushBack(&instructions, instruction.get()) &&
      QelXmppDataElementSetTitle(&form, title.get()) != nullptr &&
      QelXmppDataElementSetInstructions(&form, &instructions) != nullptr &&
      QelXmppDataElementSetField(&form, &fields) != nullptr &&
      QelXmppMucOwnerQueryChoiceSetX(&choice, &form) != nullptr &&
      QelXmppMucOwnerQuerySetChoice(&query, &choice) != nullptr &&
      QelXmppIqPayloadConstructMucOwnerQuery(&payload, &query, allocator) != nullptr) {
    QelXmppIqSetPayload(reply, &payload);
    QelXmppIqPayloadDestruct(&payload);
  }
  QelXmppMucOwnerQueryDestruct(&query);
  QelXmppMucOwnerQueryChoiceDestruct(&choice);
  QelXmppDataElementDestruct(&form);
  QelVector_QelStringDestruct(&instructions);
  QelVector_QelXmppDataFieldDestruct(&fields);
}

void QelXmppRoomServiceProcessConfigGet(QelXmppRoomService* service, const QelString* room, const QelString* requester,
                                        QelXmppIq* reply) {
  QelAllocator* allocator = service->allocator;
  QelRoomProperties properties;
  if (QelRoomPropertiesConstruct(&properties, allocator) == nullptr) return;
  const QelInt result = RoomServiceAsk(
      service, QelInt{QEL_XMPPROOMSERVICE_Unavailable},
      [&](QelXmppRoomServiceListener* l) { return l->ops->getRoomProperties(l, room, requester, &properties); });
  if (result != QEL_XMPPROOMSERVICE_Ok) {
    QelXmppRoomServiceReplyError(reply, result, allocator);
  } else {
    RoomConfigAnswer(&properties, reply, allocator);
  }
  QelRoomPropertiesDestruct(&properties);
}

void QelXmppRoomServiceProcessConfigSubmit(QelXmppRoomService* service, const QelString* room,
                                           const QelString* requester, const QelXmppDataElement* form,
                                           QelXmppIq* reply) {
  const QelVector_QelXmppDataField* fields = QelXmppDataElementGetField(form);
  // A form without fields, a cancellation among them, changes nothing.
  if (fields == nullptr || fields->begin == fields->end) return;
  QelAllocator* allocator = service->allocator;
  QelRoomProperties properties;
  if (QelRoomPropertiesConstruct(&properties, allocator) == nullptr) return;
  QelXmppRoomConfigFormToRoomProperties(&properties, fields, allocator);
  const QelInt result = RoomServiceAsk(
      service, QelInt{QEL_XMPPROOMSERVICE_Unavailable},
      [&](QelXmppRoomServiceListener* l) { return l->ops->setRoomProperties(l, room, requester, &properties); });
  QelXmppRoomServiceReplyError(reply, result, allocator);
  QelRoomPropertiesDestruct(&properties);
}

}  // namespace

void QelXmppRoomServiceProcessOwnerQuery(QelXmppRoomService* service, const QelXmppIq* request, QelXmppIq* reply) {
  const QelXmppIqPayload* payload = QelXmppIqGetPayload(request);
  const QelXmppMucOwnerQuery* query = payload != nullptr ? QelXmppIqPayloadGetMucOwnerQuery(payload) : nullptr;
  if (query == nullptr) return;
  RoomServiceText room(service->allocator);
  RoomServiceText requester(service->allocator);
  if (!RoomConfigAddresses(service, request, reply, room.get(), requester.get())) return;
  const QelXmppMucOwnerQueryChoice* choice = QelXmppMucOwnerQueryGetChoice(query);
  if (choice == nullptr) {
    QelXmppRoomServiceProcessConfigGet(service, room.get(), requester.get(), reply);
  } else if (QelXmppMucOwnerQueryChoiceGetMember(choice) == kRoomConfigForm) {
    QelXmppRoomServiceProcessConfigSubmit(service, room.get(), requester.get(), QelXmppMucOwnerQueryChoiceGetX(choice),
                                          reply);
  } else {
    // Rooms are destroyed by their listener's own means, not on request.
    QelXmppIqSetErrorCondition(reply, kRoomConfigFeatureNotImplemented, kRoomConfigCancel, service->allocator);
  }
}

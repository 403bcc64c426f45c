// The datagram data path of an allocation: SEND indications out, DATA
// indications and ChannelData in.
#include "Turn/Private/QelTurnInternal.h"
#include "Turn/Private/QelTurnLog.h"
#include "Turn/QelTurnChannelData.h"
#include "Turn/QelTurnDataIndication.h"

namespace {

using namespace qel::turn;

QelBool AllowsSend(const QelTurnPermission* permission) {
  return permission != nullptr && (permission->state == QEL_TURNPERMISSIONSTATE_Requested ||
                                   permission->state == QEL_TURNPERMISSIONSTATE_Installed);
}

QelBool BuildSendIndication(QelTurnAllocationImpl* allocation, QelStunMessage* message, const QelSocketAddress* peer,
                            const QelTransportBuffer* buffers, QelSizeT count) {
  QelAllocator* allocator = allocation->allocator;
  QelSizeT total = 0;
  for (QelSizeT i = 0; i < count; ++i) total += buffers[i].length;
  QelDataBuffer data;
  if (QelDataBufferConstruct(&data, total, allocator) == nullptr) {
    QEL_TURN_LOG(QEL_LOGLEVEL_Error, "Error constructing data buffer for turn SEND indication");
    return false;
  }
  QelBool built = true;
  for (QelSizeT i = 0; built && i < count; ++i)
    built = QelDataBufferWriteBytes(&data, buffers[i].data, buffers[i].length);
  if (!built) QEL_TURN_LOG(QEL_LOGLEVEL_Error, "Error constructing data buffer for turn SEND indication");
  QelStunAttribute attribute;
  if (built && QelStunAttributeConstructData(&attribute, &data, allocator) == nullptr) {
    QEL_TURN_LOG(QEL_LOGLEVEL_Error, "Could not construct TURN DATA attriute");
    built = false;
  }
  QelDataBufferDestruct(&data);
  built = built && AddAttribute(message, &attribute, "Could not add TURN DATA attribute to SEND indication");
  return built && AddXorPeerAddress(message, peer, allocator,
                                    "Could not add TURN XOR-PEER-ADDRESS attribute to SEND indication");
}

}  // namespace

namespace qel::turn {

void DataIndicationReceived(QelTurnAllocation* allocation, const QelStunMessage* indication,
                            const QelSocketPacketInfo* receiveContext) {
  QelTurnDataIndicationView view;
  switch (QelTurnDataIndicationParse(indication, &view)) {
    case QEL_TURNDATAINDICATIONSTATUS_Unsupported:
      QEL_TURN_LOG(QEL_LOGLEVEL_Warning, "Received DATA indication included unsupported non-optional attribute 0x%04x",
                   view.unsupportedType);
      return;
    case QEL_TURNDATAINDICATIONSTATUS_NoData:
      QEL_TURN_LOG(QEL_LOGLEVEL_Warning, "Received DATA indication did not include DATA attribute.");
      return;
    case QEL_TURNDATAINDICATIONSTATUS_NoPeer:
      QEL_TURN_LOG(QEL_LOGLEVEL_Warning, "Received DATA indication did not include XOR-PEER-ADDRESS attribute.");
      return;
    case QEL_TURNDATAINDICATIONSTATUS_Ok: break;
  }
  const QelSocketAddress* peer = view.peer;
  QelTurnAllocationImpl* impl = allocation->object;
  QelMutexLock(&impl->mutex);
  const QelBool permitted = FindPermission(impl, &peer->address) != nullptr;
  QelMutexUnlock(&impl->mutex);
  if (!permitted) {
    char text[kPeerTextSize];
    QEL_TURN_LOG(QEL_LOGLEVEL_Warning,
                 "Ignoring received DATA indication: no permission installed for XOR-PEER-ADDRESS %s",
                 QelSocketAddressToString(peer, text, sizeof text));
    return;
  }
  QelTurnAllocationListenerRecord* listener = impl->listener;
  listener->table->DataReceived(listener, allocation, view.data->data, view.data->length, nullptr, peer,
                                receiveContext);
}

void ChannelDataReceived(QelTurnAllocation* allocation, const void* packet, QelSizeT length,
                         const QelSocketPacketInfo* receiveContext) {
  QelTurnChannelDataView view;
  switch (QelTurnChannelDataParse(packet, length, &view)) {
    case QEL_TURNCHANNELDATASTATUS_TooShort:
      QEL_TURN_LOG(QEL_LOGLEVEL_Info, "Received non-stun packet has length %zu, too short to be ChannelData message.",
                   length);
      return;
    case QEL_TURNCHANNELDATASTATUS_LengthExceeds:
      QEL_TURN_LOG(QEL_LOGLEVEL_Info,
                   "Received ChannelData message has length %zu, but internal length field specifies %u.", length,
                   static_cast<unsigned>(view.declaredLength));
      return;
    case QEL_TURNCHANNELDATASTATUS_Ok: break;
  }
  QelTurnAllocationImpl* impl = allocation->object;
  QelTurnChannel channel{};
  QelMutexLock(&impl->mutex);
  const QelTurnChannelRef* entry = FindChannelByNumber(impl, view.number);
  QelBool deliver = false;
  if (entry == nullptr) {
    QEL_TURN_LOG(QEL_LOGLEVEL_Info, "Received ChannelData for unknown channel 0x%04x", view.number);
  } else if (QelSharedPtr_QelTurnChannelImplConstructFromWeakPtr(&channel, entry) == nullptr) {
    QEL_TURN_LOG(QEL_LOGLEVEL_Info, "Received ChannelData for expired channel 0x%04x", view.number);
  } else if (channel.object->state != QEL_TURNCHANNELSTATE_Binding &&
             channel.object->state != QEL_TURNCHANNELSTATE_Bound) {
    QEL_TURN_LOG(QEL_LOGLEVEL_Info, "Received ChannelData for channel 0x%04x in state %d", view.number,
                 channel.object->state);
  } else {
    deliver = true;
  }
  QelMutexUnlock(&impl->mutex);
  if (deliver) {
    QelTurnAllocationListenerRecord* listener = impl->listener;
    listener->table->DataReceived(listener, allocation, view.data, view.declaredLength, &channel, &channel.object->peer,
                                  receiveContext);
  }
  QelSharedPtr_QelTurnChannelImplDestruct(&channel);
}

}  // namespace qel::turn

QelBool QelTurnAllocationSendMsg(QelTurnAllocation* allocation, const QelSocketAddress* peer,
                                 const QelTransportBuffer* buffers, QelSizeT count) {
  QelTurnAllocationImpl* impl = allocation->object;
  qel::MutexLock lock(&impl->mutex);
  if (impl->state != QEL_TURNALLOCATIONSTATE_Allocated) {
    QEL_TURN_LOG(QEL_LOGLEVEL_Warning, "Not sending SEND indication: allocation not established");
    return false;
  }
  if (!AllowsSend(FindPermission(impl, &peer->address))) {
    char text[kPeerTextSize];
    QEL_TURN_LOG(QEL_LOGLEVEL_Warning,
                 "Not sending SEND indication: no permission requested or installed for destination %s",
                 QelSocketAddressToString(peer, text, sizeof text));
    return false;
  }
  QelStunMessage message;
  if (QelStunMessageConstruct(&message, QEL_STUN_METHOD_SEND, QEL_STUN_CLASS_INDICATION, impl->allocator) == nullptr) {
    QEL_TURN_LOG(QEL_LOGLEVEL_Error, "Could not construct TURN Send indication");
    return false;
  }
  const QelBool sent =
      BuildSendIndication(impl, &message, peer, buffers, count) &&
      QelStunEndpointSendIndication(&impl->client.object->endpoint, &message, impl->transportConnection);
  QelStunMessageDestruct(&message);
  return sent;
}

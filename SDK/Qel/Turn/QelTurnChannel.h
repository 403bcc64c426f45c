// A channel of a UDP allocation to one peer (address and port): a 16-bit
// number bound with CHANNEL-BIND and refreshed every 240 s, over which data
// travels as ChannelData with a 4-byte header instead of a STUN indication.
#pragma once

#include "Net/QelSocketAddress.h"
#include "Net/QelTransportBuffer.h"
#include "Os/QelTimer.h"
#include "Turn/QelTurnAllocation.h"
#include "Turn/QelTurnHandles.h"
#include "Types/QelTypes.h"

enum QelTurnChannelState : QelInt {
  QEL_TURNCHANNELSTATE_Idle = 0,     // waiting for the allocation
  QEL_TURNCHANNELSTATE_Binding = 1,  // first CHANNEL-BIND in flight
  QEL_TURNCHANNELSTATE_Bound = 2,
  QEL_TURNCHANNELSTATE_Closed = 3,
};

constexpr QelUint16 QEL_TURN_FIRST_CHANNEL_NUMBER = 0x4000;
constexpr QelSizeT QEL_TURN_MAX_CHANNEL_DATA_LENGTH = 65535;

struct QelTurnChannelImpl {
  QelTurnChannelState state;
  QelTurnAllocation allocation;
  QelUint16 number;  // 0 until assigned
  QelSocketAddress peer;
  QelTimer refreshTimer;
  QelTurnRequestRecord channelBindRequest;
  QelWeakPtr_QelTurnChannelImpl self;
  void* ownerRecord;
};

// The live channel to that peer when there is one already.
QelTurnChannel* QelTurnChannelConstruct(QelTurnChannel* channel, QelTurnAllocation* allocation,
                                        const QelSocketAddress* peer, void* ownerRecord);
// One ChannelData message of the concatenated buffers (at most 65535 bytes).
QelBool QelTurnChannelSendMsg(QelTurnChannel* channel, const QelTransportBuffer* buffers, QelSizeT count);
// The owner's close: nothing more is sent or delivered on the channel.
void QelTurnChannelClose(QelTurnChannel* channel);
QelTurnChannelState QelTurnChannelGetState(QelTurnChannel* channel);
QelUint16 QelTurnChannelGetNumber(QelTurnChannel* channel);
QelBool QelTurnChannelGetPeerAddress(QelTurnChannel* channel, QelSocketAddress* peer);
void* QelTurnChannelGetOwner(QelTurnChannel* channel);

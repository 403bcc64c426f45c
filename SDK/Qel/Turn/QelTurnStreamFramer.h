// The framer of a TURN client's stream to its server: STUN messages and
// ChannelData messages arrive back to back, the latter padded to a multiple
// of four bytes. Received bytes are cut into whole messages (padding
// dropped); outgoing ChannelData is padded. In pass-through mode (a TCP data
// connection after its binding) bytes are delivered as they come. A delivery
// may destroy the framer.
#pragma once

#include "Net/QelStreamFramer.h"
#include "Os/QelAllocator.h"
#include "Os/QelString.h"
#include "Types/QelTypes.h"

struct QelTurnStreamFramer {
  QelStreamFramer base;
  QelString buffer;        // received bytes not yet delivered
  QelUint expectedLength;  // of the message being collected, padding excluded; 0 before its header
  QelUint outputCount;     // ChannelData bytes written of the outgoing message; 1 for unfinished STUN
  QelBool receivePadding;
  QelBool sendPadding;
  QelBool passThrough;   // set by the owner of a bound data connection
  QelUint8* parseGuard;  // the running parse's abort flag
};

QelTurnStreamFramer* QelTurnStreamFramerConstruct(QelTurnStreamFramer* framer, QelAllocator* allocator);
void QelTurnStreamFramerDestruct(QelTurnStreamFramer* framer);
// False when the bytes cannot be stored or a message's first byte is 0x80 or
// more (the bytes then stay buffered).
QelBool QelTurnStreamFramerInput(QelStreamFramer* self, void* framer, const void* data, QelSizeT length,
                                 const QelSocketPacketInfo* packetInfo, QelStreamFramerMessageCallback deliver,
                                 void* userData);
QelBool QelTurnStreamFramerOutput(QelStreamFramer* self, void* framer, const QelTransportBuffer* buffers,
                                  QelSizeT count, QelUint8 last, QelStreamFramerSendFunction write, void* userData);
// Pass-through is kept.
void QelTurnStreamFramerReset(QelStreamFramer* self, void* framer);

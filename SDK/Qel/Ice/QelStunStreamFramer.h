// The STUN stream framer: cuts a byte stream into whole STUN messages by the
// length field of each header, and sends messages unchanged (they carry
// their own length). A message callback may destroy the framer.
#pragma once

#include "Net/QelStreamFramer.h"
#include "Os/QelString.h"
#include "Types/QelTypes.h"

struct QelStunStreamFramer {
  QelStreamFramer base;
  QelString accumulator;  // received bytes not yet delivered
  QelUint packetSize;     // of the next message; 0 while its header is not read
  QelUint8* abort;        // raised when the framer is destroyed during a parse
};

QelStunStreamFramer* QelStunStreamFramerConstruct(QelStunStreamFramer* framer, QelAllocator* allocator);
void QelStunStreamFramerDestruct(QelStunStreamFramer* framer);
QelBool QelStunStreamFramerInput(QelStreamFramer* self, void* framer, const void* data, QelSizeT length,
                                 const QelSocketPacketInfo* packetInfo, QelStreamFramerMessageCallback callback,
                                 void* userData);
QelBool QelStunStreamFramerOutput(QelStreamFramer* self, void* framer, const QelTransportBuffer* buffers,
                                  QelSizeT count, QelUint8 last, QelStreamFramerSendFunction send, void* sendUserData);
void QelStunStreamFramerReset(QelStreamFramer* self, void* framer);
// From the first four bytes of a message: false when the first byte exceeds
// 63, else the whole message's size (the length field + 20).
QelBool QelStunStreamFramerGetPacketLength(const QelUint8* header, QelUint* length);

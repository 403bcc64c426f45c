// The packet-stream framing: each fragment is "L" "M" 0, a flag (0 last
// fragment of its message, 1 more follow), a 32-bit big-endian payload length
// and the payload. A message is the payloads of its fragments joined.
#pragma once

#include "Net/QelStreamFramer.h"
#include "Os/QelString.h"
#include "Types/QelTypes.h"

// Unless the owner sets another bound, a message whose framed size (payloads
// and fragment headers) exceeds this many bytes plus one header is malformed.
constexpr QelUint QEL_PACKETSTREAMFRAMER_DEFAULT_MAX_MESSAGE_SIZE = 1048576;
constexpr QelSizeT QEL_PACKETSTREAMFRAMER_HEADER_SIZE = 8;

struct QelPacketStreamFramer {
  QelStreamFramer base;
  QelString receiveBuffer;
  QelUint expected;       // bytes of the current fragment still to hand on (partial mode)
  QelUint8* stopFlag;     // set while an input runs; the destructor raises it
  QelUint8 lastFragment;  // the current fragment ends its message
  QelUint8 completeOnly;
  QelUint maxMessageSize;
  QelUint64 messageSize;  // framed bytes of the current message so far (partial mode)
  QelSizeT scanned;       // complete-only mode: buffered bytes whose headers were read
};

QelPacketStreamFramer* QelPacketStreamFramerConstruct(QelPacketStreamFramer* framer, QelBool completeOnly,
                                                      QelAllocator* allocator);
void QelPacketStreamFramerDestruct(QelPacketStreamFramer* framer);
// The bound on one received message; input over it is malformed.
void QelPacketStreamFramerSetMaxMessageSize(QelPacketStreamFramer* framer, QelUint bytes);

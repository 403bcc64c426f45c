// The RTP-stream framing: each packet preceded by its length as a 16-bit
// big-endian number; nothing else.
#pragma once

#include "Net/QelStreamFramer.h"
#include "Os/QelString.h"
#include "Types/QelTypes.h"

constexpr QelUint QEL_RTPSTREAMFRAMER_MAX_PACKET_SIZE = 65535;

struct QelRtpStreamFramer {
  QelStreamFramer base;
  QelString sendBuffer;  // pieces of a packet sent with the last flag false
  QelString receiveBuffer;
  QelUint expected;  // bytes of the current packet still expected
  QelUint8* stopFlag;
  QelUint8 completeOnly;
  QelUint maxMessageSize;  // at most 65535, the default
};

QelRtpStreamFramer* QelRtpStreamFramerConstruct(QelRtpStreamFramer* framer, QelBool completeOnly,
                                                QelAllocator* allocator);
void QelRtpStreamFramerDestruct(QelRtpStreamFramer* framer);
// The bound on one received packet; a length above it is malformed.
void QelRtpStreamFramerSetMaxMessageSize(QelRtpStreamFramer* framer, QelUint bytes);

#include "Os/QelRandom.h"
#include "Rtp/QelRtpPacket.h"

QelRtpSenderHeader* QelRtpSenderHeaderConstruct(QelRtpSenderHeader* header, QelAllocator* allocator) {
  QelUint ssrc;
  if (!QelRandomGetBytes(&header->initialTimestamp, sizeof header->initialTimestamp) ||
      !QelRandomGetBytes(&header->initialSequenceNumber, sizeof header->initialSequenceNumber)) {
    return nullptr;
  }
  header->initialSequenceNumber &= 0x7FFF;
  if (!QelRandomGetBytes(&ssrc, sizeof ssrc)) return nullptr;
  QelRtpPacketConstruct(&header->packet, allocator);
  header->packet.timestamp = header->initialTimestamp;
  header->packet.sequenceNumber = header->initialSequenceNumber;
  header->packet.ssrc = ssrc;
  return header;
}

void QelRtpSenderHeaderDestruct(QelRtpSenderHeader* header) { QelRtpPacketDestruct(&header->packet); }

QelBool QelRtpSenderHeaderSetSsrc(QelRtpSenderHeader* header, QelUint value, QelUint mask) {
  if (mask == 0xFFFFFFFFu) {
    header->packet.ssrc = value;
    return true;
  }
  QelUint random;
  if (!QelRandomGetBytes(&random, sizeof random)) return false;
  header->packet.ssrc = (value & mask) | (random & ~mask);
  return true;
}

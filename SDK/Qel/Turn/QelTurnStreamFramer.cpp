#include "Turn/QelTurnStreamFramer.h"

#include "Os/QelLog.h"

namespace {

constexpr QelSizeT kHeaderBytes = 4;
constexpr QelSizeT kStunHeaderBytes = 20;
constexpr QelUint8 kFirstChannelDataByte = 0x40;
constexpr QelUint8 kFirstMalformedByte = 0x80;

// Stream framing faults are the transport's: they end the connection.
QelInt TransportCategory() { return QelLogCategoryFind("QelTransport"); }

QelUint PaddingAfter(QelSizeT length) { return static_cast<QelUint>((4 - length % 4) % 4); }

QelBool IsChannelData(QelUint8 firstByte) {
  return firstByte >= kFirstChannelDataByte && firstByte < kFirstMalformedByte;
}

QelBool ParsePackets(QelTurnStreamFramer* framer, QelStreamFramerMessageCallback deliver, void* userData) {
  QelUint8 aborted = 0;
  framer->parseGuard = &aborted;
  const QelUint8* bytes = reinterpret_cast<const QelUint8*>(QelStringCStr(&framer->buffer));
  const QelSizeT available = QelStringLength(&framer->buffer);
  QelSizeT offset = 0;
  while (offset < available) {
    const QelSizeT remaining = available - offset;
    if (framer->passThrough) {
      QEL_LOG(QEL_LOGLEVEL_Received, TransportCategory(), "Calling callback for passthrough data received, %lu bytes",
              static_cast<unsigned long>(remaining));
      framer->expectedLength = 0;
      deliver(framer, bytes + offset, remaining, 1, 0, userData);
      if (aborted) return true;
      offset = available;
      break;
    }
    if (framer->expectedLength == 0) {
      if (remaining < kHeaderBytes) break;
      const QelUint8 first = bytes[offset];
      if (first >= kFirstMalformedByte) {
        QEL_LOG(QEL_LOGLEVEL_Error, TransportCategory(), "Malformed packet on TURN packet stream");
        framer->parseGuard = nullptr;
        return false;
      }
      const QelUint field = static_cast<QelUint>(bytes[offset + 2]) << 8 | bytes[offset + 3];
      framer->receivePadding = IsChannelData(first);
      framer->expectedLength = static_cast<QelUint>(field + (framer->receivePadding ? kHeaderBytes : kStunHeaderBytes));
    }
    const QelUint padding = framer->receivePadding ? PaddingAfter(framer->expectedLength) : 0;
    if (remaining < static_cast<QelSizeT>(framer->expectedLength) + padding) break;
    QEL_LOG(QEL_LOGLEVEL_Received, TransportCategory(), "Calling callback for complete packet received, %lu bytes",
            static_cast<unsigned long>(framer->expectedLength));
    deliver(framer, bytes + offset, framer->expectedLength, 1, 0, userData);
    if (aborted) return true;
    offset += static_cast<QelSizeT>(framer->expectedLength) + padding;
    framer->expectedLength = 0;
    framer->receivePadding = false;
  }
  QelStringErase(&framer->buffer, 0, offset);
  framer->parseGuard = nullptr;
  return true;
}

}  // namespace

QelTurnStreamFramer* QelTurnStreamFramerConstruct(QelTurnStreamFramer* framer, QelAllocator* allocator) {
  QelStringConstructDefault(&framer->buffer, allocator);
  QelStreamFramerConstruct(&framer->base, QelTurnStreamFramerInput, QelTurnStreamFramerOutput, QelTurnStreamFramerReset,
                           framer);
  framer->expectedLength = 0;
  framer->outputCount = 0;
  framer->receivePadding = false;
  framer->sendPadding = false;
  framer->passThrough = false;
  framer->parseGuard = nullptr;
  return framer;
}

void QelTurnStreamFramerDestruct(QelTurnStreamFramer* framer) {
  if (framer->parseGuard != nullptr) *framer->parseGuard = 1;
  QelStringDestruct(&framer->buffer);
}

QelBool QelTurnStreamFramerInput(QelStreamFramer*, void* self, const void* data, QelSizeT length,
                                 const QelSocketPacketInfo*, QelStreamFramerMessageCallback deliver, void* userData) {
  QelTurnStreamFramer* framer = static_cast<QelTurnStreamFramer*>(self);
  if (length != 0 && QelStringAppendCStrLen(&framer->buffer, static_cast<const char*>(data), length) == nullptr)
    return false;
  return ParsePackets(framer, deliver, userData);
}

QelBool QelTurnStreamFramerOutput(QelStreamFramer*, void* self, const QelTransportBuffer* buffers, QelSizeT count,
                                  QelUint8 last, QelStreamFramerSendFunction write, void* userData) {
  QelTurnStreamFramer* framer = static_cast<QelTurnStreamFramer*>(self);
  // A bound data connection carries the peer's bytes: whatever their first
  // byte, nothing may be added to them.
  if (framer->passThrough) return write(framer, buffers, count, userData);
  if (framer->outputCount == 0) {
    const QelUint8* first =
        count != 0 && buffers[0].length != 0 ? static_cast<const QelUint8*>(buffers[0].data) : nullptr;
    framer->sendPadding = first != nullptr && IsChannelData(*first);
  }
  QelUint padding = 0;
  if (framer->sendPadding) {
    for (QelSizeT i = 0; i < count; ++i) framer->outputCount += static_cast<QelUint>(buffers[i].length);
    if (last) {
      padding = PaddingAfter(framer->outputCount);
      framer->outputCount = 0;
      framer->sendPadding = false;
    }
  } else {
    framer->outputCount = last ? 0 : 1;
  }
  if (!write(framer, buffers, count, userData)) return false;
  if (padding == 0) return true;
  static const QelUint8 kZeros[3] = {0, 0, 0};
  const QelTransportBuffer pad = {kZeros, padding};
  return write(framer, &pad, 1, userData);
}

void QelTurnStreamFramerReset(QelStreamFramer*, void* self) {
  QelTurnStreamFramer* framer = static_cast<QelTurnStreamFramer*>(self);
  // A parse running below the delivery that resets must stop: its bytes are gone.
  if (framer->parseGuard != nullptr) *framer->parseGuard = 1;
  QelStringClear(&framer->buffer);
  framer->expectedLength = 0;
  framer->outputCount = 0;
  framer->receivePadding = false;
  framer->sendPadding = false;
  framer->parseGuard = nullptr;
}

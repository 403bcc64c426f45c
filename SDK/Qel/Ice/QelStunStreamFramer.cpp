#include "Ice/QelStunStreamFramer.h"

#include "Ice/Private/QelStunLog.h"

namespace {

constexpr QelSizeT kLengthBytes = 4;

// Stream framing faults are the transport's: they end the connection.
QelInt TransportCategory() { return QelLogCategoryFind("QelTransport"); }

// Delivers every whole message in the accumulator.
QelBool ParsePackets(QelStunStreamFramer* framer, QelStreamFramerMessageCallback callback, void* userData) {
  QelUint8 aborted = 0;
  framer->abort = &aborted;
  QelString* accumulator = &framer->accumulator;
  const QelUint8* bytes = reinterpret_cast<const QelUint8*>(QelStringCStr(accumulator));
  const QelSizeT available = QelStringLength(accumulator);
  QelSizeT position = 0;
  for (;;) {
    if (framer->packetSize == 0) {
      if (available - position < kLengthBytes) break;
      if (!QelStunStreamFramerGetPacketLength(bytes + position, &framer->packetSize)) {
        QEL_LOG(QEL_LOGLEVEL_Error, TransportCategory(), "Malformed packet on STUN packet stream");
        framer->abort = nullptr;
        return false;
      }
    }
    if (available - position < framer->packetSize) break;
    QEL_STUN_LOG(QEL_LOGLEVEL_Received, "Calling callback for complete packet received, %lu bytes",
                 static_cast<unsigned long>(framer->packetSize));
    callback(framer, bytes + position, framer->packetSize, 1, 0, userData);
    if (aborted) return true;
    position += framer->packetSize;
    framer->packetSize = 0;
  }
  QelStringErase(accumulator, 0, position);
  framer->abort = nullptr;
  return true;
}

}  // namespace

QelStunStreamFramer* QelStunStreamFramerConstruct(QelStunStreamFramer* framer, QelAllocator* allocator) {
  QelStreamFramerConstruct(&framer->base, QelStunStreamFramerInput, QelStunStreamFramerOutput, QelStunStreamFramerReset,
                           framer);
  QelStringConstructDefault(&framer->accumulator, allocator);
  framer->packetSize = 0;
  framer->abort = nullptr;
  return framer;
}

void QelStunStreamFramerDestruct(QelStunStreamFramer* framer) {
  if (framer->abort != nullptr) *framer->abort = 1;
  QelStringDestruct(&framer->accumulator);
}

QelBool QelStunStreamFramerInput(QelStreamFramer*, void* self, const void* data, QelSizeT length,
                                 const QelSocketPacketInfo*, QelStreamFramerMessageCallback callback, void* userData) {
  QelStunStreamFramer* framer = static_cast<QelStunStreamFramer*>(self);
  if (length != 0 && QelStringAppendCStrLen(&framer->accumulator, static_cast<const char*>(data), length) == nullptr)
    return false;
  return ParsePackets(framer, callback, userData);
}

QelBool QelStunStreamFramerOutput(QelStreamFramer*, void* framer, const QelTransportBuffer* buffers, QelSizeT count,
                                  QelUint8, QelStreamFramerSendFunction send, void* sendUserData) {
  return send(framer, buffers, count, sendUserData);
}

void QelStunStreamFramerReset(QelStreamFramer*, void* self) {
  QelStunStreamFramer* framer = static_cast<QelStunStreamFramer*>(self);
  // A parse running below a callback that resets must stop: the bytes it
  // walks are gone.
  if (framer->abort != nullptr) *framer->abort = 1;
  QelStringClear(&framer->accumulator);
  framer->packetSize = 0;
  framer->abort = nullptr;
}

QelBool QelStunStreamFramerGetPacketLength(const QelUint8* header, QelUint* length) {
  if (header[0] > 63) return false;
  *length = (static_cast<QelUint>(header[2]) << 8 | header[3]) + 20;
  return true;
}

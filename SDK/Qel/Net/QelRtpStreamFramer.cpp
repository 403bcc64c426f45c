#include "Net/QelRtpStreamFramer.h"

#include "Net/Private/QelFramerSupport.h"
#include "Net/Private/QelNetLog.h"

namespace {

constexpr QelSizeT kLengthSize = 2;

QelUint ReadLength(const unsigned char* bytes) { return static_cast<QelUint>(bytes[0]) << 8 | bytes[1]; }

QelBool TooLong(QelString* buffer, QelSizeT consumed, QelUint length, QelUint max) {
  QelStringErase(buffer, 0, consumed);
  QEL_NET_LOG(QEL_LOGLEVEL_Error, TransportCategory, "Packet of %u bytes exceeds the maximum of %u on RTP stream",
              length, max);
  return false;
}

QelBool InputPartial(QelRtpStreamFramer* framer, QelStreamFramerMessageCallback callback, void* userData) {
  QelString* buffer = &framer->receiveBuffer;
  const unsigned char* bytes = reinterpret_cast<const unsigned char*>(QelStringCStr(buffer));
  const QelSizeT available = QelStringLength(buffer);
  QelSizeT position = 0;
  qel::net::InputStop stop(&framer->stopFlag);
  for (;;) {
    if (framer->expected > 0) {
      const QelSizeT piece = framer->expected < available - position ? framer->expected : available - position;
      if (piece == 0) break;
      const bool complete = piece == framer->expected;
      QEL_NET_LOG(QEL_LOGLEVEL_Received, TransportCategory,
                  "Calling callback for partial packet received, %lu bytes, complete=%s",
                  static_cast<unsigned long>(piece), complete ? "TRUE" : "FALSE");
      framer->expected -= static_cast<QelUint>(piece);
      callback(framer, bytes + position, piece, complete, 0, userData);
      if (stop.stopped()) return true;
      position += piece;
      continue;
    }
    if (available - position < kLengthSize) break;
    const QelUint length = ReadLength(bytes + position);
    if (length > framer->maxMessageSize) return TooLong(buffer, position, length, framer->maxMessageSize);
    position += kLengthSize;
    framer->expected = length;
  }
  QelStringErase(buffer, 0, position);
  return true;
}

QelBool InputComplete(QelRtpStreamFramer* framer, QelStreamFramerMessageCallback callback, void* userData) {
  QelString* buffer = &framer->receiveBuffer;
  const unsigned char* bytes = reinterpret_cast<const unsigned char*>(QelStringCStr(buffer));
  const QelSizeT available = QelStringLength(buffer);
  QelSizeT position = 0;
  qel::net::InputStop stop(&framer->stopFlag);
  while (available - position >= kLengthSize) {
    const QelUint length = ReadLength(bytes + position);
    if (length > framer->maxMessageSize) return TooLong(buffer, position, length, framer->maxMessageSize);
    if (available - position - kLengthSize < length) break;
    QEL_NET_LOG(QEL_LOGLEVEL_Received, TransportCategory, "Calling callback for complete packet received, %lu bytes",
                static_cast<unsigned long>(length));
    callback(framer, bytes + position + kLengthSize, length, true, 0, userData);
    if (stop.stopped()) return true;
    position += kLengthSize + length;
  }
  QelStringErase(buffer, 0, position);
  return true;
}

QelBool RtpStreamFramerInput(QelStreamFramer*, void* self, const void* data, QelSizeT length,
                             const QelSocketPacketInfo*, QelStreamFramerMessageCallback callback, void* userData) {
  QelRtpStreamFramer* framer = static_cast<QelRtpStreamFramer*>(self);
  if (QelStringAppendCStrLen(&framer->receiveBuffer, static_cast<const char*>(data), length) == nullptr) return false;
  return framer->completeOnly ? InputComplete(framer, callback, userData) : InputPartial(framer, callback, userData);
}

bool AppendPieces(QelString* buffer, const QelTransportBuffer* buffers, QelSizeT count) {
  for (QelSizeT i = 0; i < count; ++i) {
    if (QelStringAppendCStrLen(buffer, static_cast<const char*>(buffers[i].data), buffers[i].length) == nullptr) {
      return false;
    }
  }
  return true;
}

// Pieces sent with the last flag false wait in the send buffer; the piece
// that ends the packet sends them all behind one length.
QelBool RtpStreamFramerOutput(QelStreamFramer*, void* self, const QelTransportBuffer* buffers, QelSizeT count,
                              QelUint8 last, QelStreamFramerSendFunction send, void* sendUserData) {
  QelRtpStreamFramer* framer = static_cast<QelRtpStreamFramer*>(self);
  QelString* pending = &framer->sendBuffer;
  if (!last) {
    if (AppendPieces(pending, buffers, count)) return true;
    QelStringClear(pending);
    return false;
  }
  QelUint64 total = 0;
  // Whatever the outcome the packet is over: its pieces must not lead the next one.
  if (!qel::net::SumLengths(buffers, count, &total) || total + QelStringLength(pending) > 65535) {
    QelStringClear(pending);
    return false;
  }
  total += QelStringLength(pending);
  const unsigned char header[kLengthSize] = {static_cast<unsigned char>(total >> 8), static_cast<unsigned char>(total)};
  const QelSizeT buffered = QelStringIsEmpty(pending) ? 0 : 1;
  qel::net::PieceArray pieces(pending->allocator, 1 + buffered + count);
  if (pieces.get() == nullptr) {
    QelStringClear(pending);
    return false;
  }
  QelTransportBuffer* out = pieces.get();
  out[0] = {header, sizeof header};
  if (buffered != 0) out[1] = {QelStringCStr(pending), QelStringLength(pending)};
  for (QelSizeT i = 0; i < count; ++i) out[1 + buffered + i] = buffers[i];
  const QelBool result = send(framer, out, 1 + buffered + count, sendUserData);
  QelStringClear(pending);
  return result;
}

void RtpStreamFramerReset(QelStreamFramer*, void* self) {
  QelRtpStreamFramer* framer = static_cast<QelRtpStreamFramer*>(self);
  QelStringClear(&framer->sendBuffer);
  QelStringClear(&framer->receiveBuffer);
  framer->expected = 0;
}

}  // namespace

QelRtpStreamFramer* QelRtpStreamFramerConstruct(QelRtpStreamFramer* framer, QelBool completeOnly,
                                                QelAllocator* allocator) {
  QelStreamFramerConstruct(&framer->base, RtpStreamFramerInput, RtpStreamFramerOutput, RtpStreamFramerReset, framer);
  QelStringConstructDefault(&framer->sendBuffer, allocator);
  QelStringConstructDefault(&framer->receiveBuffer, allocator);
  framer->expected = 0;
  framer->stopFlag = nullptr;
  framer->completeOnly = completeOnly;
  framer->maxMessageSize = QEL_RTPSTREAMFRAMER_MAX_PACKET_SIZE;
  return framer;
}

void QelRtpStreamFramerDestruct(QelRtpStreamFramer* framer) {
  if (framer->stopFlag != nullptr) *framer->stopFlag = 1;
  QelStringDestruct(&framer->sendBuffer);
  QelStringDestruct(&framer->receiveBuffer);
}

void QelRtpStreamFramerSetMaxMessageSize(QelRtpStreamFramer* framer, QelUint bytes) {
  framer->maxMessageSize = bytes < QEL_RTPSTREAMFRAMER_MAX_PACKET_SIZE ? bytes : QEL_RTPSTREAMFRAMER_MAX_PACKET_SIZE;
}

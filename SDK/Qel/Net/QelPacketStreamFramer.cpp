#include "Net/QelPacketStreamFramer.h"

#include "Net/Private/QelFramerSupport.h"
#include "Net/Private/QelNetLog.h"

#include <cstring>

namespace {

struct Header {
  QelUint length;
  bool last;
};

// False for anything but "L" "M" 0 and a flag of 0 or 1.
bool ReadHeader(const unsigned char* bytes, Header* header) {
  if (bytes[0] != 0x4C || bytes[1] != 0x4D || bytes[2] != 0 || bytes[3] > 1) return false;
  header->last = bytes[3] == 0;
  header->length = static_cast<QelUint>(bytes[4]) << 24 | static_cast<QelUint>(bytes[5]) << 16 |
                   static_cast<QelUint>(bytes[6]) << 8 | bytes[7];
  return true;
}

QelBool Malformed(QelString* buffer, QelSizeT consumed) {
  QelStringErase(buffer, 0, consumed);
  QEL_NET_LOG(QEL_LOGLEVEL_Error, TransportCategory, "Malformed header on packet stream");
  return false;
}

QelBool TooLong(QelString* buffer, QelSizeT consumed, QelUint64 size, QelUint max) {
  QelStringErase(buffer, 0, consumed);
  QEL_NET_LOG(QEL_LOGLEVEL_Error, TransportCategory,
              "Message of at least %llu framed bytes exceeds the maximum of %u on packet stream",
              static_cast<unsigned long long>(size), max);
  return false;
}

// Framed bytes (headers included) one message may take: one header more than
// the maximum payload, so that a single-fragment message may carry it all.
QelUint64 FramedLimit(const QelPacketStreamFramer* framer) {
  return static_cast<QelUint64>(framer->maxMessageSize) + QEL_PACKETSTREAMFRAMER_HEADER_SIZE;
}

QelBool InputPartial(QelPacketStreamFramer* framer, QelStreamFramerMessageCallback callback, void* userData) {
  QelString* buffer = &framer->receiveBuffer;
  const unsigned char* bytes = reinterpret_cast<const unsigned char*>(QelStringCStr(buffer));
  const QelSizeT available = QelStringLength(buffer);
  QelSizeT position = 0;
  qel::net::InputStop stop(&framer->stopFlag);
  for (;;) {
    if (framer->expected > 0) {
      const QelSizeT piece = framer->expected < available - position ? framer->expected : available - position;
      if (piece == 0) break;
      const bool complete = framer->lastFragment && piece == framer->expected;
      QEL_NET_LOG(QEL_LOGLEVEL_Received, TransportCategory,
                  "Calling callback for partial packet received, %lu bytes, complete=%s",
                  static_cast<unsigned long>(piece), complete ? "TRUE" : "FALSE");
      framer->expected -= static_cast<QelUint>(piece);
      if (complete) framer->messageSize = 0;
      callback(framer, bytes + position, piece, complete, 0, userData);
      if (stop.stopped()) return true;
      position += piece;
      continue;
    }
    if (available - position < QEL_PACKETSTREAMFRAMER_HEADER_SIZE) break;
    Header header;
    if (!ReadHeader(bytes + position, &header)) return Malformed(buffer, position);
    framer->messageSize += QEL_PACKETSTREAMFRAMER_HEADER_SIZE + static_cast<QelUint64>(header.length);
    if (framer->messageSize > FramedLimit(framer)) {
      return TooLong(buffer, position, framer->messageSize, framer->maxMessageSize);
    }
    position += QEL_PACKETSTREAMFRAMER_HEADER_SIZE;
    framer->expected = header.length;
    framer->lastFragment = header.last;
    if (header.length == 0 && header.last) {
      // An empty last fragment still ends its message.
      QEL_NET_LOG(QEL_LOGLEVEL_Received, TransportCategory,
                  "Calling callback for partial packet received, %lu bytes, complete=%s", 0ul, "TRUE");
      framer->messageSize = 0;
      callback(framer, bytes + position, 0, true, 0, userData);
      if (stop.stopped()) return true;
    }
  }
  QelStringErase(buffer, 0, position);
  return true;
}

// Joins the payloads of the fragments from start up to end in place; returns
// the message length.
QelSizeT JoinFragments(unsigned char* bytes, QelSizeT start, QelSizeT end) {
  QelSizeT write = start;
  for (QelSizeT fragment = start; fragment < end;) {
    Header header;
    ReadHeader(bytes + fragment, &header);
    std::memmove(bytes + write, bytes + fragment + QEL_PACKETSTREAMFRAMER_HEADER_SIZE, header.length);
    write += header.length;
    fragment += QEL_PACKETSTREAMFRAMER_HEADER_SIZE + header.length;
  }
  return write - start;
}

QelBool InputComplete(QelPacketStreamFramer* framer, QelStreamFramerMessageCallback callback, void* userData) {
  QelString* buffer = &framer->receiveBuffer;
  // Joining rewrites delivered bytes only; the buffer is not reallocated here.
  unsigned char* bytes = reinterpret_cast<unsigned char*>(buffer->buffer);
  const QelSizeT available = QelStringLength(buffer);
  QelSizeT message = 0;  // start of the message being collected
  qel::net::InputStop stop(&framer->stopFlag);
  while (available - framer->scanned >= QEL_PACKETSTREAMFRAMER_HEADER_SIZE) {
    Header header;
    if (!ReadHeader(bytes + framer->scanned, &header)) {
      framer->scanned -= message;
      return Malformed(buffer, message);
    }
    const QelUint64 end = framer->scanned + QEL_PACKETSTREAMFRAMER_HEADER_SIZE + static_cast<QelUint64>(header.length);
    if (end - message > FramedLimit(framer)) {
      framer->scanned -= message;
      return TooLong(buffer, message, end - message, framer->maxMessageSize);
    }
    if (end > available) break;
    framer->scanned = static_cast<QelSizeT>(end);
    if (!header.last) continue;
    const QelSizeT length = JoinFragments(bytes, message, framer->scanned);
    QEL_NET_LOG(QEL_LOGLEVEL_Received, TransportCategory, "Calling callback for complete packet received, %lu bytes",
                static_cast<unsigned long>(length));
    callback(framer, bytes + message, length, true, 0, userData);
    if (stop.stopped()) return true;
    message = framer->scanned;
  }
  framer->scanned -= message;
  QelStringErase(buffer, 0, message);
  return true;
}

QelBool Input(QelStreamFramer*, void* self, const void* data, QelSizeT length, const QelSocketPacketInfo*,
              QelStreamFramerMessageCallback callback, void* userData) {
  QelPacketStreamFramer* framer = static_cast<QelPacketStreamFramer*>(self);
  if (QelStringAppendCStrLen(&framer->receiveBuffer, static_cast<const char*>(data), length) == nullptr) return false;
  return framer->completeOnly ? InputComplete(framer, callback, userData) : InputPartial(framer, callback, userData);
}

QelBool Output(QelStreamFramer*, void* self, const QelTransportBuffer* buffers, QelSizeT count, QelUint8 last,
               QelStreamFramerSendFunction send, void* sendUserData) {
  QelPacketStreamFramer* framer = static_cast<QelPacketStreamFramer*>(self);
  QelUint64 total = 0;
  if (!qel::net::SumLengths(buffers, count, &total) || total > 0xFFFFFFFFu) return false;
  const unsigned char header[QEL_PACKETSTREAMFRAMER_HEADER_SIZE] = {0x4C,
                                                                    0x4D,
                                                                    0,
                                                                    static_cast<unsigned char>(last ? 0 : 1),
                                                                    static_cast<unsigned char>(total >> 24),
                                                                    static_cast<unsigned char>(total >> 16),
                                                                    static_cast<unsigned char>(total >> 8),
                                                                    static_cast<unsigned char>(total)};
  qel::net::PieceArray pieces(framer->receiveBuffer.allocator, count + 1);
  if (pieces.get() == nullptr) return false;
  pieces.get()[0] = {header, sizeof header};
  for (QelSizeT i = 0; i < count; ++i) pieces.get()[i + 1] = buffers[i];
  return send(framer, pieces.get(), count + 1, sendUserData);
}

void Reset(QelStreamFramer*, void* self) {
  QelPacketStreamFramer* framer = static_cast<QelPacketStreamFramer*>(self);
  QelStringClear(&framer->receiveBuffer);
  framer->expected = 0;
  framer->lastFragment = false;
  framer->messageSize = 0;
  framer->scanned = 0;
}

}  // namespace

QelPacketStreamFramer* QelPacketStreamFramerConstruct(QelPacketStreamFramer* framer, QelBool completeOnly,
                                                      QelAllocator* allocator) {
  QelStreamFramerConstruct(&framer->base, Input, Output, Reset, framer);
  QelStringConstructDefault(&framer->receiveBuffer, allocator);
  framer->expected = 0;
  framer->stopFlag = nullptr;
  framer->lastFragment = false;
  framer->completeOnly = completeOnly;
  framer->maxMessageSize = QEL_PACKETSTREAMFRAMER_DEFAULT_MAX_MESSAGE_SIZE;
  framer->messageSize = 0;
  framer->scanned = 0;
  return framer;
}

void QelPacketStreamFramerDestruct(QelPacketStreamFramer* framer) {
  if (framer->stopFlag != nullptr) *framer->stopFlag = 1;
  QelStringDestruct(&framer->receiveBuffer);
}

void QelPacketStreamFramerSetMaxMessageSize(QelPacketStreamFramer* framer, QelUint bytes) {
  framer->maxMessageSize = bytes;
}

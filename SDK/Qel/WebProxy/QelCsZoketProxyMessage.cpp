#include "WebProxy/QelCsZoketProxyMessage.h"

#include <cstdio>
#include <cstring>

namespace {

QelUint ReadBig32(const QelUint8* bytes) {
  return static_cast<QelUint>(bytes[0]) << 24 | static_cast<QelUint>(bytes[1]) << 16 |
         static_cast<QelUint>(bytes[2]) << 8 | bytes[3];
}

void WriteBig32(char* bytes, QelUint value) {
  bytes[0] = static_cast<char>(value >> 24);
  bytes[1] = static_cast<char>(value >> 16);
  bytes[2] = static_cast<char>(value >> 8);
  bytes[3] = static_cast<char>(value);
}

bool SumLengths(const QelTransportBuffer* buffers, QelSizeT count, QelSizeT* total) {
  *total = 0;
  for (QelSizeT i = 0; i < count; ++i) {
    if (buffers[i].length > static_cast<QelSizeT>(-1) - *total) return false;
    *total += buffers[i].length;
  }
  return true;
}

}  // namespace

void QelCsZoketProxyMessageParse(QelCsZoketProxyMessage* message, const void* data, QelSizeT length) {
  const auto* bytes = static_cast<const QelUint8*>(data);
  if (length < QEL_CSZOKETPROXY_HEADER_SIZE) {
    *message = {QEL_CSZOKETPROXY_MESSAGE_None, 0, nullptr, 0};
    return;
  }
  *message = {ReadBig32(bytes), ReadBig32(bytes + 4), bytes + QEL_CSZOKETPROXY_HEADER_SIZE,
              length - QEL_CSZOKETPROXY_HEADER_SIZE};
}

QelBool QelCsZoketProxyMessageParseUdpData(const QelCsZoketProxyMessage* message, QelCsZoketProxyUdpData* data) {
  if (message->type != QEL_CSZOKETPROXY_MESSAGE_UdpData) return false;
  // The address length comes from the peer: compared, never added to.
  const QelSizeT addressLength = message->value;
  if (addressLength == 0 || addressLength > QEL_CSZOKETPROXY_MAX_ADDRESS_TEXT || addressLength >= message->bodyLength)
    return false;
  const char* address = reinterpret_cast<const char*>(message->body);
  const void* blank = std::memchr(address, ' ', addressLength);
  data->address = address;
  data->addressLength = blank != nullptr ? static_cast<const char*>(blank) - address : addressLength;
  data->datagram = message->body + addressLength;
  data->datagramLength = message->bodyLength - addressLength;
  return data->addressLength > 0;
}

QelUint16 QelCsZoketProxyMessageGetPort(const QelCsZoketProxyMessage* message) {
  return static_cast<QelUint16>(message->value & 0xFFFFu);
}

QelBool QelCsZoketProxyMessageBuild(QelString* message, QelUint type, QelUint value, const QelTransportBuffer* body,
                                    QelSizeT count) {
  QelSizeT bodyLength = 0;
  if (!SumLengths(body, count, &bodyLength) || bodyLength > static_cast<QelSizeT>(-1) - QEL_CSZOKETPROXY_HEADER_SIZE)
    return false;
  char header[QEL_CSZOKETPROXY_HEADER_SIZE] = {};
  WriteBig32(header, type);
  WriteBig32(header + 4, value);
  QelStringClear(message);
  if (!QelStringReserve(message, QEL_CSZOKETPROXY_HEADER_SIZE + bodyLength) ||
      QelStringAppendCStrLen(message, header, sizeof header) == nullptr)
    return false;
  for (QelSizeT i = 0; i < count; ++i) {
    if (QelStringAppendCStrLen(message, static_cast<const char*>(body[i].data), body[i].length) == nullptr)
      return false;
  }
  return true;
}

QelBool QelCsZoketProxyMessageBuildCreateUdp(QelString* message, QelUint16 port) {
  char text[8];
  const int length = std::snprintf(text, sizeof text, "%u", static_cast<unsigned>(port));
  const QelTransportBuffer body = {text, static_cast<QelSizeT>(length)};
  return QelCsZoketProxyMessageBuild(message, QEL_CSZOKETPROXY_MESSAGE_CreateUdp, 0, &body, 1);
}

QelBool QelCsZoketProxyMessageBuildStartUdp(QelString* message) {
  return QelCsZoketProxyMessageBuild(message, QEL_CSZOKETPROXY_MESSAGE_StartUdp, 0, nullptr, 0);
}

QelBool QelCsZoketProxyMessageBuildUdpData(QelString* message, const char* destination, QelSizeT destinationLength,
                                           const QelTransportBuffer* datagram, QelSizeT count) {
  QelSizeT datagramLength = 0;
  if (destinationLength == 0 || destinationLength > QEL_CSZOKETPROXY_MAX_ADDRESS_TEXT ||
      !SumLengths(datagram, count, &datagramLength) || datagramLength == 0 ||
      datagramLength > static_cast<QelSizeT>(-1) - QEL_CSZOKETPROXY_HEADER_SIZE - QEL_CSZOKETPROXY_MAX_ADDRESS_TEXT)
    return false;
  // One block for the whole message.
  if (!QelStringReserve(message, QEL_CSZOKETPROXY_HEADER_SIZE + destinationLength + datagramLength)) return false;
  const QelTransportBuffer address = {destination, destinationLength};
  if (!QelCsZoketProxyMessageBuild(message, QEL_CSZOKETPROXY_MESSAGE_UdpData, static_cast<QelUint>(destinationLength),
                                   &address, 1))
    return false;
  for (QelSizeT i = 0; i < count; ++i) {
    if (QelStringAppendCStrLen(message, static_cast<const char*>(datagram[i].data), datagram[i].length) == nullptr)
      return false;
  }
  return true;
}

QelBool QelCsZoketProxyMessageBuildReplaceUdp(QelString* message, QelUint16 port) {
  return QelCsZoketProxyMessageBuild(message, QEL_CSZOKETPROXY_MESSAGE_ReplaceUdp, port, nullptr, 0);
}

QelBool QelCsZoketProxyMessageBuildPing(QelString* message, QelUint sequence) {
  return QelCsZoketProxyMessageBuild(message, QEL_CSZOKETPROXY_MESSAGE_Ping, sequence, nullptr, 0);
}

QelBool QelCsZoketProxyMessageBuildConnectTcp(QelString* message, const char* destination) {
  const QelTransportBuffer body = {destination, std::strlen(destination)};
  return QelCsZoketProxyMessageBuild(message, QEL_CSZOKETPROXY_MESSAGE_ConnectTcp, 0, &body, 1);
}

QelBool QelCsZoketProxyMessageBuildTcpData(QelString* message, const void* data, QelSizeT length, QelBool alternate) {
  const QelTransportBuffer body = {data, length};
  return QelCsZoketProxyMessageBuild(
      message, alternate ? QEL_CSZOKETPROXY_MESSAGE_TcpDataAlternate : QEL_CSZOKETPROXY_MESSAGE_TcpData, 0, &body, 1);
}

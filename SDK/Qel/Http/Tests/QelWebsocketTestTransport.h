// A stream transport in memory for the WebSocket tests: one socket, one
// connection at a time, whose sends are recorded and whose receiver the test
// drives by hand (connect completion, arriving bytes, close). Also frame
// helpers that work as a server would, independent of the code under test.
#pragma once

#include "Net/QelTransportCalls.h"
#include "Net/QelTransportPlugIn.h"

#include <cstdint>
#include <string>
#include <vector>

namespace qel::test {

class MemoryTransport {
 public:
  MemoryTransport() {
    transportTable_ = QelTransportPlugIn{CreateSocket, nullptr, DestroySocket,
                                         nullptr,      nullptr, ConstructAddress,
                                         nullptr,      nullptr, nullptr,
                                         Name,         Name,    Yes,
                                         No,           No,      No};
    socketTable_ =
        QelTransportSocketPlugIn{Start,   nullptr, Stop,    CreateConnection, DestroyConnection, nullptr, nullptr,
                                 nullptr, nullptr, nullptr, nullptr,          nullptr,           nullptr};
    connectionTable_ = QelTransportConnectionPlugIn{};
    connectionTable_.Send = Send;
    connectionTable_.GetSecure = GetSecure;
    transport_.record.table = &transportTable_;
    transport_.self = this;
    socket_.self = this;
    connection_.self = this;
    connection_.record.table = &connectionTable_;
  }
  MemoryTransport(const MemoryTransport&) = delete;
  MemoryTransport& operator=(const MemoryTransport&) = delete;

  QelTransport* get() { return &transport_.record; }

  // What CreateConnection answers: 2 connecting, 1 connected, 0 refused.
  int connectState = 2;
  bool secure = false;
  bool failSends = false;
  std::string sent;
  bool connectionOpen = false;  // created and not destroyed
  int connectionsDestroyed = 0;
  std::string lastRemote;

  void ConnectComplete(bool connected) {
    receiver_->table->ConnectComplete(receiver_, &connection_.record, userData_, connected, 0);
  }
  void Receive(const std::string& bytes) {
    receiver_->table->ProcessData(receiver_, &connection_.record, userData_, bytes.data(), bytes.size(), 0, nullptr);
  }
  void Closed() { receiver_->table->ConnectionClosed(receiver_, &connection_.record, userData_, 0); }

 private:
  struct TransportRecord {
    QelTransport record;
    MemoryTransport* self;
  };
  struct SocketRecord {
    QelTransportSocketBase record;
    MemoryTransport* self;
  };
  struct ConnectionRecord {
    QelTransportConnection record;
    MemoryTransport* self;
  };

  static MemoryTransport* Of(QelTransport* t) { return reinterpret_cast<TransportRecord*>(t)->self; }
  static MemoryTransport* Of(QelTransportSocketBase* s) { return reinterpret_cast<SocketRecord*>(s)->self; }
  static MemoryTransport* Of(QelTransportConnection* c) { return reinterpret_cast<ConnectionRecord*>(c)->self; }

  static QelTransportSocketBase* CreateSocket(QelTransport* t, const QelTransportAddress*, QelInt*) {
    MemoryTransport* self = Of(t);
    QelTransportSocketBaseConstruct(&self->socket_.record, &self->socketTable_);
    return &self->socket_.record;
  }
  static void DestroySocket(QelTransport*, QelTransportSocketBase* s) { QelTransportSocketBaseDestruct(s); }
  static QelBool ConstructAddress(QelTransport* t, QelTransportAddress*, const char* text, QelSizeT length) {
    Of(t)->lastRemote.assign(text, length);
    return true;
  }
  static const char* Name(QelTransport*) { return "MEMORY"; }
  static QelBool Yes(QelTransport*) { return true; }
  static QelBool No(QelTransport*) { return false; }
  static QelBool Start(QelTransportSocketBase* s, QelTransportReceiver* receiver, QelInt*) {
    Of(s)->receiver_ = receiver;
    return true;
  }
  static QelBool Stop(QelTransportSocketBase*) { return true; }
  static QelTransportConnection* CreateConnection(QelTransportSocketBase* s, const QelTransportAddress*, void* userData,
                                                  QelInt* state, QelInt*) {
    MemoryTransport* self = Of(s);
    *state = self->connectState;
    self->userData_ = userData;
    self->connectionOpen = true;
    return &self->connection_.record;
  }
  static void DestroyConnection(QelTransportSocketBase* s, QelTransportConnection*) {
    Of(s)->connectionOpen = false;
    ++Of(s)->connectionsDestroyed;
  }
  static QelBool Send(QelTransportConnection* c, const void* data, QelSizeT length) {
    MemoryTransport* self = Of(c);
    if (self->failSends) return false;
    self->sent.append(static_cast<const char*>(data), length);
    return true;
  }
  static QelBool GetSecure(QelTransportConnection* c, QelUint8* value) {
    *value = Of(c)->secure;
    return true;
  }

  QelTransportPlugIn transportTable_;
  QelTransportSocketPlugIn socketTable_;
  QelTransportConnectionPlugIn connectionTable_;
  TransportRecord transport_;
  SocketRecord socket_;
  ConnectionRecord connection_;
  QelTransportReceiver* receiver_ = nullptr;
  void* userData_ = nullptr;
};

// A frame as a server writes it (unmasked unless a key is given).
inline std::string ServerFrame(int opcode, const std::string& payload, bool fin = true, const uint8_t* key = nullptr) {
  std::string frame(1, static_cast<char>((fin ? 0x80 : 0) | opcode));
  const char maskBit = key != nullptr ? static_cast<char>(0x80) : 0;
  if (payload.size() < 126) {
    frame += static_cast<char>(maskBit | static_cast<char>(payload.size()));
  } else if (payload.size() < 65536) {
    frame += static_cast<char>(maskBit | 126);
    frame += static_cast<char>(payload.size() >> 8);
    frame += static_cast<char>(payload.size());
  } else {
    frame += static_cast<char>(maskBit | 127);
    for (int shift = 56; shift >= 0; shift -= 8) frame += static_cast<char>(uint64_t{payload.size()} >> shift);
  }
  std::string body = payload;
  if (key != nullptr) {
    frame.append(reinterpret_cast<const char*>(key), 4);
    for (size_t i = 0; i < body.size(); ++i) body[i] = static_cast<char>(body[i] ^ key[i % 4]);
  }
  return frame + body;
}

struct ClientFrame {
  int opcode;
  bool fin;
  bool masked;
  std::string payload;
};

// Splits what the client sent into frames, unmasked; stops at a partial one,
// whose offset goes to `consumed` when given.
inline std::vector<ClientFrame> ParseClientFrames(const std::string& bytes, size_t* consumed = nullptr) {
  std::vector<ClientFrame> frames;
  size_t at = 0;
  while (bytes.size() - at >= 2) {
    const auto byte = [&](size_t i) { return static_cast<uint8_t>(bytes[at + i]); };
    ClientFrame frame{byte(0) & 0x0f, (byte(0) & 0x80) != 0, (byte(1) & 0x80) != 0, ""};
    uint64_t length = byte(1) & 0x7f;
    size_t header = 2;
    if (length == 126 || length == 127) {
      const size_t count = length == 126 ? 2 : 8;
      if (bytes.size() - at < header + count) break;
      length = 0;
      for (size_t i = 0; i < count; ++i) length = length << 8 | byte(header + i);
      header += count;
    }
    uint8_t key[4] = {0, 0, 0, 0};
    if (frame.masked) {
      if (bytes.size() - at < header + 4) break;
      for (size_t i = 0; i < 4; ++i) key[i] = byte(header + i);
      header += 4;
    }
    if (bytes.size() - at < header + length) break;
    frame.payload = bytes.substr(at + header, length);
    for (size_t i = 0; i < frame.payload.size(); ++i)
      frame.payload[i] = static_cast<char>(frame.payload[i] ^ key[i % 4]);
    frames.push_back(frame);
    at += header + length;
  }
  if (consumed != nullptr) *consumed = at;
  return frames;
}

}  // namespace qel::test

// A stand-in for the client sender and receiver behind the codec plug-in
// contract, for testing codecs without a media session: it fills both owner
// tables, records every packet an encoder sends and every frame a decoder
// delivers, keeps the counters and feedback requests a decoder raises, and
// supplies times, payload types, codecs and registered tables as a test sets
// them. One host serves any number of instances; it is not thread-safe beyond
// one decoder or encoder thread calling it at a time.
#pragma once

#include "CodecPlugIn/QelCodecPlugIn.h"

#include <array>
#include <cstdint>
#include <map>
#include <string>
#include <vector>

namespace qel::test {

struct FakeSentPacket {
  std::vector<std::uint8_t> payload;
  QelEncodedFrameInfo info;
  void* opaque;
  bool restart;
};

class QelFakeCodecHost {
 public:
  QelFakeCodecHost();
  ~QelFakeCodecHost();
  QelFakeCodecHost(const QelFakeCodecHost&) = delete;
  QelFakeCodecHost& operator=(const QelFakeCodecHost&) = delete;

  // The owners to hand to slot 0 of an encoder or decoder table.
  QelEncoderPlugInOwner* sender() { return &sender_.owner; }
  QelDecoderPlugInOwner* receiver() { return &receiver_.owner; }

  // Encoder side: what the host answers.
  void SetSendRate(QelUint bitRate) { sendRate_ = bitRate; }
  void SetPayloadType(const std::string& encodingName, QelUint payloadType);  // name matched without case
  void RegisterEncoder(const std::string& encodingName, const QelEncoderPlugInFunctions* functions, void* context);
  // Bytes answered per sent packet: the payload's length unless set.
  void SetSendResult(QelUint bytes) {
    sendResult_ = bytes;
    hasSendResult_ = true;
  }

  // Decoder side: what the host answers.
  void SetName(const std::string& name) { name_ = name; }
  void SetSpeechDetected(bool speech) { speech_ = speech; }
  void SetThreadPool(QelThreadPool* pool) { threadPool_ = pool; }
  void SetNackPending(QelUint16 sequenceNumber, bool pending);
  void SetSendNackResult(bool result) { sendNackResult_ = result; }
  // Presentation time = base + timestamp offset at the given clock rate;
  // QEL_TIME_INFINITE (the default) until set.
  void SetSenderReport(QelTime wallClock, QelUint rtpTimestamp, QelUint clockRate);
  // The codec answered for a payload type (a shared copy is kept).
  void BindPayloadType(QelUint payloadType, const QelMediaCodec* codec);
  void RegisterDecoder(const std::string& encodingName, const QelDecoderPlugInFunctions* functions, void* context);

  // Recorded.
  const std::vector<FakeSentPacket>& sentPackets() const { return sent_; }
  std::vector<QelUint> cacheSizes() const { return cacheSizes_; }
  const std::vector<QelSharedPtr_QelMediaFrame>& deliveredFrames() const { return delivered_; }
  std::size_t framesNotDelivered() const { return notDelivered_; }
  std::size_t framesNotDeliveredInterpolated() const { return notDeliveredInterpolated_; }
  const std::array<std::uint64_t, QEL_DECODER_PLUGIN_COUNTERS>& decoderCounters() const { return counters_; }
  std::size_t decoderCounterCalls() const { return counterCalls_; }
  std::uint64_t lostPackets() const { return lost_; }
  std::uint64_t concealedFrames() const { return concealed_; }
  std::size_t firsSent() const { return firsSent_; }
  std::size_t firsCleared() const { return firsCleared_; }
  const std::vector<QelUint16>& nacksSent() const { return nacksSent_; }
  const std::vector<QelUint16>& nacksCleared() const { return nacksCleared_; }
  // The clock rates the elapsed-time callback was asked with, in order.
  const std::vector<QelUint>& elapsedClockRates() const { return elapsedClockRates_; }

 private:
  struct SenderOwner {
    QelEncoderPlugInOwner owner;
    QelFakeCodecHost* host;
  };
  struct ReceiverOwner {
    QelDecoderPlugInOwner owner;
    QelFakeCodecHost* host;
  };
  template <class Table>
  struct Registration {
    const Table* functions;
    void* context;
  };

  static QelFakeCodecHost* From(QelEncoderPlugInOwner* owner);
  static QelFakeCodecHost* From(QelDecoderPlugInOwner* owner);
  static std::string Folded(const std::string& name);
  static std::string NameOf(const QelMediaCodec* codec);

  static const QelEncoderPlugInOwnerFunctions kSenderFunctions;
  static const QelDecoderPlugInOwnerFunctions kReceiverFunctions;

  static QelUint SendEncodedFrame(QelEncoderPlugInOwner* owner, QelDataBuffer* payload, const QelEncodedFrameInfo* info,
                                  void* opaque, QelBool restart);
  static QelUint GetSendRate(QelEncoderPlugInOwner* owner);
  static QelBool SetRetransmissionCacheSize(QelEncoderPlugInOwner* owner, QelUint packets);
  static QelUint GetPayloadType(QelEncoderPlugInOwner* owner, const QelMediaCodec* codec);
  static const QelEncoderPlugInFunctions* FindEncoder(QelEncoderPlugInOwner* owner, const QelMediaCodec* codec,
                                                      void** context);

  static QelBool ProcessMedia(QelDecoderPlugInOwner* owner, const QelSharedPtr_QelMediaFrame* frame);
  static void FrameNotDelivered(QelDecoderPlugInOwner* owner, QelBool interpolated);
  static void AddDecoderCounter(QelDecoderPlugInOwner* owner, QelInt index, QelUint amount);
  static QelThreadPool* GetThreadPool(QelDecoderPlugInOwner* owner);
  static void SendFir(QelDecoderPlugInOwner* owner);
  static void ClearFir(QelDecoderPlugInOwner* owner);
  static QelBool SendNack(QelDecoderPlugInOwner* owner, QelUint16 sequenceNumber);
  static QelBool ClearNack(QelDecoderPlugInOwner* owner, QelUint16 sequenceNumber);
  static QelBool IsNackPending(QelDecoderPlugInOwner* owner, QelUint16 sequenceNumber);
  static QelTime GetPresentationTime(QelDecoderPlugInOwner* owner, QelUint rtpTimestamp);
  static QelTime GetElapsedTime(QelDecoderPlugInOwner* owner, QelUint rtpTimestamp, QelUint clockRate);
  static void AddLostPackets(QelDecoderPlugInOwner* owner, QelUint count);
  static void AddConcealedFrames(QelDecoderPlugInOwner* owner, QelUint count);
  static const QelDecoderPlugInFunctions* FindDecoder(QelDecoderPlugInOwner* owner, const QelMediaCodec* codec,
                                                      void** context);
  static const char* GetName(QelDecoderPlugInOwner* owner);
  static QelBool GetSpeechDetected(QelDecoderPlugInOwner* owner);
  static QelBool GetMediaCodecForPayloadType(QelDecoderPlugInOwner* owner, QelUint payloadType, QelMediaCodec* codec);

  SenderOwner sender_;
  ReceiverOwner receiver_;

  QelUint sendRate_ = 0;
  QelUint sendResult_ = 0;
  bool hasSendResult_ = false;
  std::map<std::string, QelUint> payloadTypes_;
  std::map<std::string, Registration<QelEncoderPlugInFunctions>> encoders_;
  std::vector<FakeSentPacket> sent_;
  std::vector<QelUint> cacheSizes_;

  std::string name_;
  bool speech_ = false;
  QelThreadPool* threadPool_ = nullptr;
  bool sendNackResult_ = true;
  std::map<QelUint16, bool> nackPending_;
  bool hasSenderReport_ = false;
  QelTime reportWallClock_ = QEL_TIME_INFINITE;
  QelUint reportRtpTimestamp_ = 0;
  QelUint reportClockRate_ = 0;
  std::map<QelUint, QelMediaCodec> boundCodecs_;
  std::map<std::string, Registration<QelDecoderPlugInFunctions>> decoders_;
  std::vector<QelSharedPtr_QelMediaFrame> delivered_;
  std::size_t notDelivered_ = 0;
  std::size_t notDeliveredInterpolated_ = 0;
  std::array<std::uint64_t, QEL_DECODER_PLUGIN_COUNTERS> counters_{};
  std::size_t counterCalls_ = 0;
  std::uint64_t lost_ = 0;
  std::uint64_t concealed_ = 0;
  std::size_t firsSent_ = 0;
  std::size_t firsCleared_ = 0;
  std::vector<QelUint16> nacksSent_;
  std::vector<QelUint16> nacksCleared_;
  bool elapsedStarted_ = false;
  QelUint firstElapsedTimestamp_ = 0;
  std::vector<QelUint> elapsedClockRates_;
};

}  // namespace qel::test

#include "Support/QelFakeCodecHost.h"

#include <algorithm>
#include <cctype>
#include <cstddef>

namespace qel::test {

const QelEncoderPlugInOwnerFunctions QelFakeCodecHost::kSenderFunctions = {
    SendEncodedFrame, GetSendRate, SetRetransmissionCacheSize, GetPayloadType, FindEncoder,
};

const QelDecoderPlugInOwnerFunctions QelFakeCodecHost::kReceiverFunctions = {
    ProcessMedia,
    FrameNotDelivered,
    AddDecoderCounter,
    GetThreadPool,
    SendFir,
    ClearFir,
    SendNack,
    ClearNack,
    IsNackPending,
    GetPresentationTime,
    GetElapsedTime,
    AddLostPackets,
    AddConcealedFrames,
    FindDecoder,
    GetName,
    GetSpeechDetected,
    GetMediaCodecForPayloadType,
};

QelFakeCodecHost::QelFakeCodecHost() : sender_{{&kSenderFunctions}, this}, receiver_{{&kReceiverFunctions}, this} {}

QelFakeCodecHost::~QelFakeCodecHost() {
  for (QelSharedPtr_QelMediaFrame& frame : delivered_) QelSharedPtr_QelMediaFrameDestruct(&frame);
  for (auto& [payloadType, codec] : boundCodecs_) QelMediaCodecDestruct(&codec);
}

QelFakeCodecHost* QelFakeCodecHost::From(QelEncoderPlugInOwner* owner) {
  return reinterpret_cast<SenderOwner*>(owner)->host;
}

QelFakeCodecHost* QelFakeCodecHost::From(QelDecoderPlugInOwner* owner) {
  return reinterpret_cast<ReceiverOwner*>(owner)->host;
}

std::string QelFakeCodecHost::Folded(const std::string& name) {
  std::string folded = name;
  std::transform(folded.begin(), folded.end(), folded.begin(),
                 [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
  return folded;
}

std::string QelFakeCodecHost::NameOf(const QelMediaCodec* codec) {
  if (codec == nullptr || codec->object == nullptr) return std::string();
  return Folded(QelStringCStr(&codec->object->encodingName));
}

void QelFakeCodecHost::SetPayloadType(const std::string& encodingName, QelUint payloadType) {
  payloadTypes_[Folded(encodingName)] = payloadType;
}

void QelFakeCodecHost::RegisterEncoder(const std::string& encodingName, const QelEncoderPlugInFunctions* functions,
                                       void* context) {
  encoders_[Folded(encodingName)] = {functions, context};
}

void QelFakeCodecHost::SetNackPending(QelUint16 sequenceNumber, bool pending) {
  nackPending_[sequenceNumber] = pending;
}

void QelFakeCodecHost::SetSenderReport(QelTime wallClock, QelUint rtpTimestamp, QelUint clockRate) {
  hasSenderReport_ = true;
  reportWallClock_ = wallClock;
  reportRtpTimestamp_ = rtpTimestamp;
  reportClockRate_ = clockRate;
}

void QelFakeCodecHost::BindPayloadType(QelUint payloadType, const QelMediaCodec* codec) {
  auto found = boundCodecs_.find(payloadType);
  if (found != boundCodecs_.end()) {
    QelMediaCodecAssign(&found->second, codec);
    return;
  }
  QelMediaCodecConstructCopy(&boundCodecs_[payloadType], codec);
}

void QelFakeCodecHost::RegisterDecoder(const std::string& encodingName, const QelDecoderPlugInFunctions* functions,
                                       void* context) {
  decoders_[Folded(encodingName)] = {functions, context};
}

QelUint QelFakeCodecHost::SendEncodedFrame(QelEncoderPlugInOwner* owner, QelDataBuffer* payload,
                                           const QelEncodedFrameInfo* info, void* opaque, QelBool restart) {
  QelFakeCodecHost* host = From(owner);
  FakeSentPacket packet{{}, *info, opaque, restart};
  if (payload != nullptr && payload->data != nullptr)
    packet.payload.assign(payload->data, payload->data + payload->length);
  const QelUint length = static_cast<QelUint>(packet.payload.size());
  host->sent_.push_back(std::move(packet));
  return host->hasSendResult_ ? host->sendResult_ : length;
}

QelUint QelFakeCodecHost::GetSendRate(QelEncoderPlugInOwner* owner) { return From(owner)->sendRate_; }

QelBool QelFakeCodecHost::SetRetransmissionCacheSize(QelEncoderPlugInOwner* owner, QelUint packets) {
  From(owner)->cacheSizes_.push_back(packets);
  return true;
}

QelUint QelFakeCodecHost::GetPayloadType(QelEncoderPlugInOwner* owner, const QelMediaCodec* codec) {
  QelFakeCodecHost* host = From(owner);
  auto found = host->payloadTypes_.find(NameOf(codec));
  return found == host->payloadTypes_.end() ? QEL_ENCODER_PLUGIN_NO_PAYLOAD_TYPE : found->second;
}

const QelEncoderPlugInFunctions* QelFakeCodecHost::FindEncoder(QelEncoderPlugInOwner* owner, const QelMediaCodec* codec,
                                                               void** context) {
  QelFakeCodecHost* host = From(owner);
  auto found = host->encoders_.find(NameOf(codec));
  if (found == host->encoders_.end()) return nullptr;
  if (context != nullptr) *context = found->second.context;
  return found->second.functions;
}

QelBool QelFakeCodecHost::ProcessMedia(QelDecoderPlugInOwner* owner, const QelSharedPtr_QelMediaFrame* frame) {
  QelFakeCodecHost* host = From(owner);
  host->delivered_.emplace_back();
  QelSharedPtr_QelMediaFrameConstructCopy(&host->delivered_.back(), frame);
  return true;
}

void QelFakeCodecHost::FrameNotDelivered(QelDecoderPlugInOwner* owner, QelBool interpolated) {
  QelFakeCodecHost* host = From(owner);
  ++host->notDelivered_;
  if (interpolated) ++host->notDeliveredInterpolated_;
}

void QelFakeCodecHost::AddDecoderCounter(QelDecoderPlugInOwner* owner, QelInt index, QelUint amount) {
  QelFakeCodecHost* host = From(owner);
  ++host->counterCalls_;
  // Counted before the check, so that a test sees an index that got through.
  if (index >= 0 && index < QEL_DECODER_PLUGIN_COUNTERS) host->counters_[static_cast<std::size_t>(index)] += amount;
}

QelThreadPool* QelFakeCodecHost::GetThreadPool(QelDecoderPlugInOwner* owner) { return From(owner)->threadPool_; }

void QelFakeCodecHost::SendFir(QelDecoderPlugInOwner* owner) { ++From(owner)->firsSent_; }

void QelFakeCodecHost::ClearFir(QelDecoderPlugInOwner* owner) { ++From(owner)->firsCleared_; }

QelBool QelFakeCodecHost::SendNack(QelDecoderPlugInOwner* owner, QelUint16 sequenceNumber) {
  QelFakeCodecHost* host = From(owner);
  host->nacksSent_.push_back(sequenceNumber);
  if (host->sendNackResult_) host->nackPending_[sequenceNumber] = true;
  return host->sendNackResult_;
}

QelBool QelFakeCodecHost::ClearNack(QelDecoderPlugInOwner* owner, QelUint16 sequenceNumber) {
  QelFakeCodecHost* host = From(owner);
  host->nacksCleared_.push_back(sequenceNumber);
  host->nackPending_.erase(sequenceNumber);
  return true;
}

QelBool QelFakeCodecHost::IsNackPending(QelDecoderPlugInOwner* owner, QelUint16 sequenceNumber) {
  QelFakeCodecHost* host = From(owner);
  auto found = host->nackPending_.find(sequenceNumber);
  return found != host->nackPending_.end() && found->second;
}

QelTime QelFakeCodecHost::GetPresentationTime(QelDecoderPlugInOwner* owner, QelUint rtpTimestamp) {
  QelFakeCodecHost* host = From(owner);
  if (!host->hasSenderReport_ || host->reportClockRate_ == 0) return QEL_TIME_INFINITE;
  const auto offset = static_cast<std::int32_t>(rtpTimestamp - host->reportRtpTimestamp_);
  return host->reportWallClock_ + static_cast<QelTime>(offset) * 1000000000 / host->reportClockRate_;
}

// The first timestamp asked for is time 0; later ones count from it.
QelTime QelFakeCodecHost::GetElapsedTime(QelDecoderPlugInOwner* owner, QelUint rtpTimestamp, QelUint clockRate) {
  QelFakeCodecHost* host = From(owner);
  host->elapsedClockRates_.push_back(clockRate);
  if (!host->elapsedStarted_) {
    host->elapsedStarted_ = true;
    host->firstElapsedTimestamp_ = rtpTimestamp;
  }
  if (clockRate == 0) return 0;
  const auto offset = static_cast<std::int32_t>(rtpTimestamp - host->firstElapsedTimestamp_);
  return static_cast<QelTime>(offset) * 1000000000 / clockRate;
}

void QelFakeCodecHost::AddLostPackets(QelDecoderPlugInOwner* owner, QelUint count) { From(owner)->lost_ += count; }

void QelFakeCodecHost::AddConcealedFrames(QelDecoderPlugInOwner* owner, QelUint count) {
  From(owner)->concealed_ += count;
}

const QelDecoderPlugInFunctions* QelFakeCodecHost::FindDecoder(QelDecoderPlugInOwner* owner, const QelMediaCodec* codec,
                                                               void** context) {
  QelFakeCodecHost* host = From(owner);
  auto found = host->decoders_.find(NameOf(codec));
  if (found == host->decoders_.end()) return nullptr;
  if (context != nullptr) *context = found->second.context;
  return found->second.functions;
}

const char* QelFakeCodecHost::GetName(QelDecoderPlugInOwner* owner) { return From(owner)->name_.c_str(); }

QelBool QelFakeCodecHost::GetSpeechDetected(QelDecoderPlugInOwner* owner) { return From(owner)->speech_; }

QelBool QelFakeCodecHost::GetMediaCodecForPayloadType(QelDecoderPlugInOwner* owner, QelUint payloadType,
                                                      QelMediaCodec* codec) {
  QelFakeCodecHost* host = From(owner);
  auto found = host->boundCodecs_.find(payloadType);
  if (found == host->boundCodecs_.end()) return false;
  QelMediaCodecConstructCopy(codec, &found->second);
  return true;
}

}  // namespace qel::test

// Driving audio plug-ins in tests: audio frames of a tone, RTP packets with
// their "#PKT" payload, and what a delivered frame carries.
#pragma once

#include "Audio/QelAudioFrame.h"
#include "Audio/QelAudioSampleFormat.h"
#include "CodecPlugIn/QelCodecPlugIn.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <vector>

namespace qel::test {

// Interleaved samples of a tone at full scale / 4 (the same in every channel).
inline std::vector<float> ToneFloat(QelUint samplesPerChannel, QelUint channels, QelUint rate, double hertz = 440.0,
                                    QelUint firstSample = 0) {
  std::vector<float> samples(samplesPerChannel * channels);
  for (QelUint i = 0; i < samplesPerChannel; ++i) {
    const float value = 0.25f * static_cast<float>(std::sin(2.0 * M_PI * hertz * (firstSample + i) / rate));
    for (QelUint c = 0; c < channels; ++c) samples[i * channels + c] = value;
  }
  return samples;
}

inline std::vector<std::int16_t> ToneIn16(QelUint samplesPerChannel, QelUint channels, QelUint rate,
                                          double hertz = 440.0, QelUint firstSample = 0) {
  std::vector<std::int16_t> samples;
  for (float value : ToneFloat(samplesPerChannel, channels, rate, hertz, firstSample))
    samples.push_back(static_cast<std::int16_t>(value * 32767.0f));
  return samples;
}

// An audio frame over a copy of the samples, released with the object.
class TestAudioFrame {
 public:
  TestAudioFrame(QelUint format, const void* data, QelUint bytes, QelUint samples, QelUint rate, QelUint channels,
                 QelAllocator* allocator, QelTime timestamp = 0) {
    QelMediaFormat mediaFormat;
    QelMediaFormatConstruct(&mediaFormat, format);
    EXPECT_NE(nullptr,
              QelAudioFrameConstruct(&frame_, &mediaFormat, data, bytes, samples, rate, channels, nullptr, allocator));
    QelMediaFormatDestruct(&mediaFormat);
    QelMediaFrameSetTimes(&frame_, timestamp, timestamp);
  }
  static TestAudioFrame Float(const std::vector<float>& samples, QelUint rate, QelUint channels,
                              QelAllocator* allocator, QelTime timestamp = 0) {
    return TestAudioFrame(QEL_AUDIOFORMAT_Fl32, samples.data(), static_cast<QelUint>(samples.size() * 4),
                          static_cast<QelUint>(samples.size()), rate, channels, allocator, timestamp);
  }
  static TestAudioFrame In16(const std::vector<std::int16_t>& samples, QelUint rate, QelUint channels,
                             QelAllocator* allocator, QelTime timestamp = 0) {
    return TestAudioFrame(QEL_AUDIOFORMAT_In16, samples.data(), static_cast<QelUint>(samples.size() * 2),
                          static_cast<QelUint>(samples.size()), rate, channels, allocator, timestamp);
  }
  TestAudioFrame(TestAudioFrame&& other) noexcept : frame_(other.frame_) { other.frame_ = QelAudioFrame{}; }
  ~TestAudioFrame() {
    if (frame_.ref != nullptr) QelAudioFrameDestruct(&frame_);
  }
  TestAudioFrame(const TestAudioFrame&) = delete;
  TestAudioFrame& operator=(const TestAudioFrame&) = delete;
  const QelAudioFrame* get() const { return &frame_; }

 private:
  QelAudioFrame frame_{};
};

// Hands one packet to slot 2 of a decoder, the bytes under "#PKT" (no entry
// at all for `withEntry` false).
inline QelBool ReceivePacket(QelCodecPlugInInstance* instance, QelUint16 sequenceNumber, QelUint timestamp, bool marker,
                             const std::vector<std::uint8_t>& bytes, QelAllocator* allocator, bool withEntry = true,
                             QelUint8 payloadType = 96) {
  QelRtpPacket packet;
  QelRtpPacketConstruct(&packet, allocator);
  packet.sequenceNumber = sequenceNumber;
  packet.timestamp = timestamp;
  packet.marker = marker;
  packet.payloadType = payloadType;
  QelMediaPayload payload;
  QelMediaPayloadConstruct(&payload, allocator);
  if (withEntry) {
    QelMediaPayloadEntry entry;
    QelMediaPayloadEntryConstructBytes(&entry, QelMediaPayloadTag("#PKT"), bytes.data(), bytes.size(), allocator);
    QelMediaPayloadAddEntry(&payload, QelMediaPayloadTag("#PKT"), &entry);
    QelMediaPayloadEntryDestruct(&entry);
  }
  const QelBool result = instance->functions.decoder->receiveFrame(instance, &packet, &payload);
  QelMediaPayloadDestruct(&payload);
  QelRtpPacketDestruct(&packet);
  return result;
}

inline bool FrameDiscontinuous(const QelSharedPtr_QelMediaFrame* frame) {
  QelBool discontinuous = false;
  QelAudioFrameGetDiscontinuityBit(frame, &discontinuous);
  return discontinuous;
}

inline std::vector<float> FrameFloats(const QelSharedPtr_QelMediaFrame* frame) {
  const auto* data = reinterpret_cast<const float*>(QelAudioFrameGetData(frame));
  return std::vector<float>(data, data + QelAudioFrameGetNumberOfSamples(frame));
}

inline std::vector<std::int16_t> FrameIn16(const QelSharedPtr_QelMediaFrame* frame) {
  const auto* data = reinterpret_cast<const std::int16_t*>(QelAudioFrameGetData(frame));
  return std::vector<std::int16_t>(data, data + QelAudioFrameGetNumberOfSamples(frame));
}

inline double Rms(const std::vector<float>& samples) {
  double sum = 0;
  for (float value : samples) sum += static_cast<double>(value) * value;
  return samples.empty() ? 0.0 : std::sqrt(sum / static_cast<double>(samples.size()));
}

// The normalised correlation of `decoded` from `offset` on with `original`,
// over the samples both have; 1 for a perfect copy.
template <class A, class B>
double Correlation(const std::vector<A>& original, const std::vector<B>& decoded, std::size_t offset) {
  double both = 0, first = 0, second = 0;
  for (std::size_t i = 0; i < original.size() && i + offset < decoded.size(); ++i) {
    const double a = original[i];
    const double b = decoded[i + offset];
    both += a * b;
    first += a * a;
    second += b * b;
  }
  return first == 0 || second == 0 ? 0.0 : both / std::sqrt(first * second);
}

// The best correlation over offsets 0 to `maxOffset`, for peers whose delay
// is not stated.
template <class A, class B>
double BestCorrelation(const std::vector<A>& original, const std::vector<B>& decoded, std::size_t maxOffset) {
  double best = -1;
  for (std::size_t offset = 0; offset <= maxOffset; ++offset) {
    const double value = Correlation(original, decoded, offset);
    if (value > best) best = value;
  }
  return best;
}

}  // namespace qel::test

// Media connections of ours on loopback UDP: the network thread with the UDP
// transport and the SRTP plug-in, descriptions of an audio-like or video-like
// line, and a peer that records what its connection receives (sequence
// numbers, payload bytes and the media payload entries its extension
// handlers made).
#pragma once

#include "Ice/QelIceModule.h"
#include "Ice/Tests/QelIceSessionTestSupport.h"
#include "Media/QelMediaProductCapabilities.h"
#include "MediaConnection/QelMediaConnection.h"
#include "Net/QelNetModule.h"
#include "Net/QelTransportCalls.h"
#include "Os/QelLogConsumer.h"
#include "Os/QelMallocAllocator.h"
#include "Os/QelTimeInline.h"
#include "Rtp/QelRtpModule.h"
#include "Rtp/QelSrtpModule.h"
#include "RtpSession/Tests/QelMediaTestNetwork.h"
#include "Support/QelTestAllocators.h"

#include <gtest/gtest.h>

#include <chrono>
#include <condition_variable>
#include <cstring>
#include <mutex>
#include <optional>
#include <string>
#include <utility>
#include <vector>

namespace qel::mediaconnection::test {

using Bytes = std::vector<QelUint8>;
using namespace qel::test;

constexpr QelTime kMinInterval = 150000000;  // 150 ms between regular reports

// What one media line offers.
struct MediaLine {
  QelMediaType mediaType;
  const char* codec;
  QelUint clockRate;
  bool srtp;
  bool productExtensions;
  bool rtcpMux = false;
  bool rtcpMuxRequired = false;
  const char* address = "127.0.0.1:0";  // of both components
  QelUint channels = 0;                 // the codec's; 0 leaves it unnamed
};

// A line and the payload size of the media it carries, for tables of cases.
struct FlowCase {
  const char* name;
  MediaLine line;
  QelSizeT payloadSize;
};

inline std::string FlowCaseName(const ::testing::TestParamInfo<FlowCase>& info) { return info.param.name; }

// A description of one line with RTP and RTCP components on 127.0.0.1:0.
inline void BuildDescription(QelMediaDescription* description, QelTransport* transport, const MediaLine& line,
                             QelAllocator* allocator) {
  QelMediaDescriptionConstruct(description, 1, line.mediaType, QEL_MEDIAPROFILE_Avpf, allocator);
  QelMediaCodec codec;
  QelMediaCodecCreate(&codec, line.mediaType, line.codec, allocator);
  codec.object->clockRate = line.clockRate;
  if (line.channels != 0) codec.object->channels = line.channels;
  EXPECT_TRUE(QelMediaDescriptionAddCodec(description, &codec));
  QelMediaCodecDestruct(&codec);
  description->rtcpMux = line.rtcpMux;
  description->rtcpMuxRequired = line.rtcpMuxRequired;
  QelVector_QelTransportAddress addresses;
  QelVector_QelTransportAddressConstructDefault(&addresses, allocator);
  QelTransportAddress any;
  const char* text = line.address;
  EXPECT_NE(nullptr, QelTransportAddressConstructFromString(&any, transport, text, std::strlen(text)));
  QelVector_QelTransportAddressPushBack(&addresses, &any);
  QelTransportAddressDestruct(&any);
  for (QelMediaComponentKind kind : {QEL_MEDIACOMPONENTKIND_Rtp, QEL_MEDIACOMPONENTKIND_Rtcp}) {
    QelMediaComponent component;
    QelMediaComponentConstruct(&component, kind, &addresses, allocator);
    if (line.srtp) {
      EXPECT_TRUE(QelMediaComponentSetEncryption(&component, "AES", "CM", 128));
      EXPECT_TRUE(QelMediaComponentSetAuthentication(&component, "SHA-1", "HMAC", 160, 80));
    }
    QelVector_QelMediaComponentPushBack(&description->components, &component);
    QelMediaComponentDestruct(&component);
  }
  QelVector_QelTransportAddressDestruct(&addresses);
  if (line.productExtensions) {
    description->extensionHeadersEnabled = 1;
    EXPECT_TRUE(QelMediaDescriptionAddProductExtensions(description, allocator));
  }
}

// A description owned by the test.
class Description {
 public:
  Description(QelTransport* transport, const MediaLine& line, QelAllocator* allocator) {
    BuildDescription(&d_, transport, line, allocator);
  }
  explicit Description(QelAllocator* allocator) {
    QelMediaDescriptionConstruct(&d_, 1, QEL_MEDIATYPE_Audio, QEL_MEDIAPROFILE_Avpf, allocator);
  }
  ~Description() { QelMediaDescriptionDestruct(&d_); }
  Description(const Description&) = delete;
  Description& operator=(const Description&) = delete;
  QelMediaDescription* get() { return &d_; }

 private:
  QelMediaDescription d_{};
};

// One packet a peer received.
struct Arrival {
  QelUint16 sequence;
  QelUint ssrc;
  Bytes payload;
  std::optional<QelUint> tfrcRoundTripTime;
  std::optional<QelUint> sessionSequence;
  std::optional<QelUint8> energyLevel;
  Bytes selectedSourceIdentifier;  // empty without the element
  Bytes selectedSourceGeneration;
};

inline std::optional<QelUint> EntryWord(QelMediaPayload* payload, QelUint tag) {
  const QelMediaPayloadEntry* entry = QelMediaPayloadGetEntry(payload, tag);
  if (entry == nullptr || entry->data.length < 4) return std::nullopt;
  QelUint value;
  std::memcpy(&value, entry->data.data, sizeof value);
  return value;
}

// One media connection and what it received.
class Peer {
 public:
  Peer(QelTransport* transport, QelTimerManager* timers, QelSrtpFactory* srtp, const MediaLine& line, QelUint ssrc,
       QelAllocator* allocator, const QelSharedPtr_QelIceMultimediaSession* ice = nullptr)
      : ssrc_(ssrc), allocator_(allocator), description_(transport, line, allocator) {
    QelRtpSessionOptions options{};
    options.rtcpVersion = 1;
    options.rtpReceived = OnRtp;
    options.rtcpSubpacketReceived = OnSubpacket;
    options.error = OnError;
    options.connected = OnConnected;
    options.addressState = OnAddressState;
    options.timerManager = timers;
    options.avpfMinInterval = kMinInterval;
    options.srtpFactory = srtp;
    options.allocator = allocator;
    constructed_ = QelMediaConnectionConstruct(&connection_, &options, description_.get(), nullptr,
                                               ("cname-" + std::to_string(ssrc)).c_str(), "peer", 1, ice, nullptr, this,
                                               allocator) != nullptr;
    QelAbaConstruct(&aba_, nullptr, "peer", nullptr, allocator);
    QelRtpPacketConstruct(&header_, allocator);
    header_.ssrc = ssrc;
    header_.payloadType = static_cast<QelUint8>(PayloadType());
  }
  ~Peer() {
    QelRtpPacketDestruct(&header_);
    QelAbaDestruct(&aba_);
    if (constructed_) QelMediaConnectionDestruct(&connection_);
  }
  Peer(const Peer&) = delete;
  Peer& operator=(const Peer&) = delete;

  bool constructed() const { return constructed_; }
  QelMediaConnection* connection() { return &connection_; }
  QelMediaConnectionImpl* impl() { return connection_.impl; }
  QelAba* aba() { return &aba_; }

  bool Open() {
    QelBool atOnce = false;
    return QelMediaConnectionOpen(&connection_, &atOnce) && atOnce;
  }
  // Opens and waits until gathering completes (a relayed candidate needs
  // its allocation first), then refreshes the description as the media
  // session does when it learns that.
  bool OpenAndGather() {
    QelBool atOnce = false;
    if (!QelMediaConnectionOpen(&connection_, &atOnce)) return false;
    if (!atOnce) {
      std::unique_lock<std::mutex> lock(mutex_);
      if (!changed_.wait_for(lock, std::chrono::milliseconds(10000), [&] { return gathered_; }) ||
          !gatheringSucceeded_) {
        return false;
      }
    }
    qel::MutexLock lock(&connection_.impl->lock);
    connection_.impl->starting = false;
    QelMediaConnectionUpdateConnection_(connection_.impl);
    return true;
  }
  // The peer's description as signalling would carry it: a copy of the
  // other's local description.
  // Over ICE whether the checks are already done when connecting depends on
  // how fast the peer answers: pass no expectation.
  bool ConnectTo(Peer& other, bool offerer = true, std::optional<bool> expectConnectedNow = true) {
    Description remote(allocator_);
    if (!QelMediaConnectionGetLocalDescription(other.connection(), remote.get())) return false;
    return ConnectWith(remote.get(), offerer, expectConnectedNow);
  }
  bool ConnectWith(const QelMediaDescription* remote, bool offerer, std::optional<bool> expectConnectedNow) {
    QelBool now = false;
    if (!QelMediaConnectionConnect(&connection_, remote, true, offerer, &now)) return false;
    EXPECT_TRUE(!expectConnectedNow || *expectConnectedNow == static_cast<bool>(now)) << "connected now: " << now;
    return true;
  }
  // Over ICE: the outcome of the connectivity checks, as the media session
  // learns it.
  bool WaitConnected() {
    std::unique_lock<std::mutex> lock(mutex_);
    return changed_.wait_for(lock, std::chrono::milliseconds(10000), [&] { return checked_; }) && checksSucceeded_;
  }
  QelInt PayloadType() {
    const QelMediaDescription* local = &connection_.impl->localDescription;
    return local->payloadFormats.begin == local->payloadFormats.end ? 0 : local->payloadFormats.begin->payloadType;
  }

  // Sends one packet of `size` bytes, each the low byte of the sequence
  // number; the size on the wire.
  QelSizeT Send(QelUint16 sequence, QelSizeT size, const QelDataBuffer* extension = nullptr) {
    header_.sequenceNumber = sequence;
    header_.timestamp = 160u * sequence;
    header_.payloadType = static_cast<QelUint8>(PayloadType());
    QelDataBuffer payload;
    QelDataBufferConstruct(&payload, size, allocator_);
    std::memset(payload.data, sequence & 0xFF, size);
    payload.length = static_cast<QelUint>(size);
    const QelSizeT sent = QelMediaConnectionSendRtp(&connection_, &header_, extension, &payload,
                                                    QelTimeGetCurrentWallClockTime(), 0, &aba_, nullptr);
    QelDataBufferDestruct(&payload);
    return sent;
  }

  template <class Predicate>
  bool WaitFor(Predicate predicate, std::chrono::milliseconds limit = std::chrono::milliseconds(5000)) {
    std::unique_lock<std::mutex> lock(mutex_);
    return changed_.wait_for(lock, limit, [&] { return predicate(arrivals_); });
  }
  std::vector<Arrival> Arrivals() {
    std::lock_guard<std::mutex> lock(mutex_);
    return arrivals_;
  }

 private:
  static Peer* Of(QelRtpSession* session) {
    return static_cast<Peer*>(static_cast<QelMediaConnectionImpl*>(session->owner)->owner);
  }
  static void OnRtp(QelRtpSession* session, const QelRtpPacket* packet, const QelDataBuffer* payload, QelBool,
                    const QelTransportAddress*, const QelSocketPacketInfo*) {
    Peer* self = Of(session);
    QelMediaConnectionCountReceivedPacket(&self->connection_);
    QelMediaConnectionUpdateReceiveRate(
        &self->connection_, static_cast<QelUint>((QelRtpPacketGetHeaderSize(packet) + payload->length + 28) * 8),
        QelTimeGetCurrentMonotonicTime());
    Arrival arrival;
    arrival.sequence = packet->sequenceNumber;
    arrival.ssrc = packet->ssrc;
    arrival.payload.assign(payload->data, payload->data + payload->length);
    // The entries are the test's own records, kept apart from the allocator
    // the connection is measured with.
    QelMediaPayload entries;
    QelMediaPayloadConstruct(&entries, QelAllocatorGetDefault());
    QelMediaConnectionParseExtension(&self->connection_, packet, &entries);
    if (const auto tfrc = EntryWord(&entries, QEL_MEDIAPAYLOAD_TAG_TFRC)) arrival.tfrcRoundTripTime = *tfrc;
    arrival.sessionSequence = EntryWord(&entries, QEL_MEDIAPAYLOAD_TAG_SESSION_SEQ);
    if (const QelMediaPayloadEntry* energy = QelMediaPayloadGetEntry(&entries, QEL_MEDIAPAYLOAD_TAG_ENERGY)) {
      arrival.energyLevel = energy->data.data[0];
    }
    if (const QelMediaPayloadEntry* identifier =
            QelMediaPayloadGetEntry(&entries, QEL_MEDIAPAYLOAD_TAG_SEL_SOURCE_IDENTIFIER)) {
      QelUint count;
      std::memcpy(&count, identifier->data.data + 16, sizeof count);
      arrival.selectedSourceIdentifier.assign(identifier->data.data, identifier->data.data + count);
    }
    if (const QelMediaPayloadEntry* generation =
            QelMediaPayloadGetEntry(&entries, QEL_MEDIAPAYLOAD_TAG_SEL_SOURCE_GENERATION)) {
      arrival.selectedSourceGeneration.assign(generation->data.data, generation->data.data + 3);
    }
    QelMediaPayloadDestruct(&entries);
    {
      std::lock_guard<std::mutex> lock(self->mutex_);
      self->arrivals_.push_back(std::move(arrival));
    }
    self->changed_.notify_all();
  }
  static void OnAddressState(QelRtpSession* session, QelIceInstanceReference*, QelBool complete, QelBool success) {
    if (!complete) return;
    Peer* self = Of(session);
    {
      std::lock_guard<std::mutex> lock(self->mutex_);
      self->gathered_ = true;
      self->gatheringSucceeded_ = success;
    }
    self->changed_.notify_all();
  }
  // What the media session does when ICE checks end.
  static void OnConnected(QelRtpSession* session, QelIceInstanceReference*, QelBool success) {
    Peer* self = Of(session);
    self->connection_.impl->checking = false;
    if (success) self->connection_.impl->connected = true;
    {
      std::lock_guard<std::mutex> lock(self->mutex_);
      self->checked_ = true;
      self->checksSucceeded_ = success;
    }
    self->changed_.notify_all();
  }
  static void OnSubpacket(QelRtpSession*, const QelRtcpSubpacket*) {}
  static void OnError(QelRtpSession*, QelInt, QelBool, QelInt) {}

  QelUint ssrc_;
  QelAllocator* allocator_;
  Description description_;
  QelMediaConnection connection_{};
  bool constructed_ = false;
  QelAba aba_{};
  QelRtpPacket header_{};
  std::mutex mutex_;
  std::condition_variable changed_;
  std::vector<Arrival> arrivals_;
  bool checked_ = false;
  bool checksSucceeded_ = false;
  bool gathered_ = false;
  bool gatheringSucceeded_ = false;
};

// What signalling tells the peer of a connection whose description keeps
// host candidates only: the description with every candidate of its RTP
// component, as plain addresses of `udp` that keep their candidate
// attributes.
inline void DescribeWithAllCandidates(Peer& peer, QelTransport* udp, QelMediaDescription* out) {
  ASSERT_TRUE(QelMediaConnectionGetLocalDescription(peer.connection(), out));
  QelVector_QelTransportAddress all;
  QelVector_QelTransportAddressConstructDefault(&all, QelAllocatorGetDefault());
  ASSERT_TRUE(QelRtpSessionGetRtpLocalCandidates(&peer.impl()->rtpSession, &peer.impl()->iceInstance, &all, false));
  QelMediaComponent* rtp = out->components.begin;
  QelVector_QelTransportAddressClear(&rtp->addresses);
  for (const QelTransportAddress* candidate = all.begin; candidate != all.end; ++candidate) {
    QelTransportAddress plain;
    ASSERT_NE(nullptr, QelTransportAddressConstructFromSocketAddress(&plain, udp,
                                                                     QelTransportAddressGetSocketAddress(candidate)));
    QelTransportAddressSetFoundation(&plain, QelStringCStr(QelTransportAddressGetFoundation(candidate)),
                                     QelAllocatorGetDefault());
    QelTransportAddressSetPriority(&plain, *QelTransportAddressGetPriority(candidate));
    QelTransportAddressSetType(&plain, *QelTransportAddressGetType(candidate));
    if (QelTransportAddressGetBaseAddress(candidate) != nullptr) {
      QelTransportAddressSetBaseAddress(&plain, QelTransportAddressGetBaseAddress(candidate));
    }
    QelVector_QelTransportAddressPushBack(&rtp->addresses, &plain);
    QelTransportAddressDestruct(&plain);
  }
  QelVector_QelTransportAddressDestruct(&all);
}

// Sends `packets` payloads of `payloadSize` bytes each way, A's numbered
// from 100 and B's from 200, and expects each side to receive the other's in
// order and intact.
inline void ExchangeMedia(Peer& a, Peer& b, int packets, QelSizeT payloadSize) {
  for (int i = 0; i < packets; ++i) {
    ASSERT_NE(0u, a.Send(static_cast<QelUint16>(100 + i), payloadSize));
    ASSERT_NE(0u, b.Send(static_cast<QelUint16>(200 + i), payloadSize));
  }
  for (auto [to, first] : {std::pair{&b, 100}, std::pair{&a, 200}}) {
    ASSERT_TRUE(
        to->WaitFor([&](const std::vector<Arrival>& got) { return got.size() >= static_cast<QelSizeT>(packets); }));
    const std::vector<Arrival> got = to->Arrivals();
    for (int i = 0; i < packets; ++i) {
      EXPECT_EQ(first + i, got[i].sequence);
      EXPECT_EQ(Bytes(payloadSize, static_cast<QelUint8>((first + i) & 0xFF)), got[i].payload);
    }
  }
}

// Collects what the connections log, from any thread.
class ConnectionLog {
 public:
  ConnectionLog() {
    QelLogConsumerConstruct(&consumer_, Record, this, QelAllocatorGetDefault());
    for (QelLogLevel level : {QEL_LOGLEVEL_Error, QEL_LOGLEVEL_Warning, QEL_LOGLEVEL_Info, QEL_LOGLEVEL_Debug}) {
      QelLogConsumerSetEnabled(&consumer_, level, QelMediaConnectionLogCategory_(), true);
    }
    QelLogAddConsumer(&consumer_);
  }
  ~ConnectionLog() {
    QelLogRemoveConsumer(&consumer_);
    QelLogConsumerDestruct(&consumer_);
  }
  ConnectionLog(const ConnectionLog&) = delete;
  ConnectionLog& operator=(const ConnectionLog&) = delete;
  // The number of records of the level whose message contains the text.
  int Count(QelLogLevel level, const std::string& text) {
    std::lock_guard<std::mutex> lock(mutex_);
    int count = 0;
    for (const auto& [recordLevel, message] : records_) {
      if (recordLevel == level && message.find(text) != std::string::npos) ++count;
    }
    return count;
  }

 private:
  static QelBool Record(QelLogConsumer* consumer, const QelLogRecord* record) {
    auto* self = static_cast<ConnectionLog*>(consumer->userData);
    std::lock_guard<std::mutex> lock(self->mutex_);
    self->records_.emplace_back(record->level, record->message);
    return true;
  }
  QelLogConsumer consumer_;
  std::mutex mutex_;
  std::vector<std::pair<QelInt, std::string>> records_;
};

// The network thread with the UDP transport and the SRTP plug-in, and the
// media group started.
class MediaConnectionTest : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_TRUE(QelRtpMediaInitialize());
    ASSERT_NO_FATAL_FAILURE(network_.Start("MediaConnTest", false));
    transport = network_.udp;
    srtpFactory = network_.srtpFactory;
    timers = network_.timers;
  }
  void TearDown() override {
    network_.Stop();
    QelRtpMediaUninitialize();
  }

  QelTransport* transport = nullptr;
  QelTimerManager* timers = nullptr;
  QelSrtpFactory* srtpFactory = nullptr;

 private:
  MediaTestNetwork network_;
};

// The same with the ICE module started.
class IceMediaConnectionTest : public MediaConnectionTest {
 protected:
  void SetUp() override {
    MediaConnectionTest::SetUp();
    ASSERT_TRUE(QelIceInitialize());
    iceInitialized_ = true;
  }
  void TearDown() override {
    if (iceInitialized_) QelIceUninitialize();
    MediaConnectionTest::TearDown();
  }

 private:
  bool iceInitialized_ = false;
};

}  // namespace qel::mediaconnection::test

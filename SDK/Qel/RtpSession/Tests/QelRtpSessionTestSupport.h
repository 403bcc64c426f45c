// Two of our RTP sessions on loopback UDP: the network thread, media
// descriptions (PCMU, optionally with SRTP and RTCP multiplexing), and an
// endpoint that records what its session delivers.
#pragma once

#include "Net/QelNetModule.h"
#include "Net/QelTransportCalls.h"
#include "Net/QelTransportManager.h"
#include "Os/QelMallocAllocator.h"
#include "Os/QelTimeInline.h"
#include "Rtp/QelRtpModule.h"
#include "Rtp/QelSrtpModule.h"
#include "RtpSession/QelRtpSession.h"
#include "RtpSession/Tests/QelMediaTestNetwork.h"
#include "Support/QelTestAllocators.h"

#include <gtest/gtest.h>

#include <chrono>
#include <condition_variable>
#include <cstring>
#include <functional>
#include <map>
#include <mutex>
#include <set>
#include <string>

namespace qel::test {

using Bytes = std::vector<QelUint8>;

constexpr QelTime kTestMinInterval = 150000000;  // 150 ms between regular reports
constexpr QelUint64 kTestRtcpBandwidth = 25000;

// A PCMU description; with a key, both components are AES-CM-128 with
// HMAC-SHA1-80 under that key.
class Description {
 public:
  Description(QelAllocator* allocator, bool mux, const std::string& key = "") {
    QelMediaDescriptionConstruct(&d_, 0, QEL_MEDIATYPE_Audio, QEL_MEDIAPROFILE_Avpf, allocator);
    QelMediaCodec pcmu;
    QelMediaCodecCreate(&pcmu, QEL_MEDIATYPE_Audio, "PCMU", allocator);
    pcmu.object->clockRate = 8000;
    EXPECT_TRUE(QelMediaDescriptionAddCodec(&d_, &pcmu));
    QelMediaCodecDestruct(&pcmu);
    d_.rtcpMux = mux;
    if (key.empty()) return;
    for (QelMediaComponentKind kind : {QEL_MEDIACOMPONENTKIND_Rtp, QEL_MEDIACOMPONENTKIND_Rtcp}) {
      QelMediaComponent component;
      QelMediaComponentConstruct(&component, kind, nullptr, allocator);
      EXPECT_TRUE(QelMediaComponentSetEncryption(&component, "AES", "CM", 128));
      EXPECT_TRUE(QelMediaComponentSetAuthentication(&component, "SHA-1", "HMAC", 160, 80));
      QelVector_QelMediaComponentPushBack(&d_.components, &component);
      QelMediaComponentDestruct(&component);
    }
    QelMediaSrtp srtp;
    QelMediaSrtpConstruct(&srtp, allocator);
    const std::string salt = key.substr(16, 14);
    QelMasterKey master;
    QelMasterKeyConstruct(&master, reinterpret_cast<const QelUint8*>(salt.data()), 14,
                          reinterpret_cast<const QelUint8*>(key.data()), 16, allocator);
    QelVector_QelMasterKeyPushBack(&srtp.keys, &master);
    QelMasterKeyDestruct(&master);
    EXPECT_TRUE(QelMediaDescriptionSetSrtp(&d_, &srtp));
    QelMediaSrtpDestruct(&srtp);
  }
  ~Description() { QelMediaDescriptionDestruct(&d_); }
  Description(const Description&) = delete;
  Description& operator=(const Description&) = delete;
  QelMediaDescription* get() { return &d_; }

 private:
  QelMediaDescription d_;
};

// A vector of one UDP transport address.
class Addresses {
 public:
  Addresses(QelTransport* transport, const std::string& text, QelAllocator* allocator) {
    QelVector_QelTransportAddressConstructDefault(&v_, allocator);
    QelTransportAddress address;
    EXPECT_NE(nullptr, QelTransportAddressConstructFromString(&address, transport, text.c_str(), text.size()));
    QelVector_QelTransportAddressPushBack(&v_, &address);
    QelTransportAddressDestruct(&address);
  }
  ~Addresses() { QelVector_QelTransportAddressDestruct(&v_); }
  Addresses(const Addresses&) = delete;
  Addresses& operator=(const Addresses&) = delete;
  QelVector_QelTransportAddress* get() { return &v_; }

 private:
  QelVector_QelTransportAddress v_;
};

// One session and what it delivered.
class Endpoint {
 public:
  Endpoint(QelTransport* transport, QelTimerManager* timers, QelSrtpFactory* srtp, QelMediaDescription* local,
           QelMediaDescription* remote, QelUint ssrc, QelAllocator* allocator,
           const QelSharedPtr_QelIceMultimediaSession* ice = nullptr)
      : ssrc_(ssrc) {
    Addresses addresses(transport, "127.0.0.1:0", allocator);
    constructed_ = QelRtpSessionConstructFull(&session_, QEL_RTCPPROFILE_Avpf, 1, OnDataArrived, OnRtp, OnSubpacket,
                                              OnError, OnAddressState, OnConnected, timers, kTestMinInterval, false,
                                              srtp, kTestRtcpBandwidth, addresses.get(), nullptr, ice, local, remote,
                                              nullptr, this, allocator) != nullptr;
    if (!constructed_) return;
    QelRtpSessionSetRtcpCompoundCallback(&session_, OnCompound);
    QelRtcpSessionSetLocalMemberSdesItem(&session_.rtcp, ssrc, QEL_RTCPSDESITEMTYPE_Cname,
                                         ("cname-" + std::to_string(ssrc)).c_str());
    QelRtcpSessionSetLocalReceiver(&session_.rtcp, ssrc);
    QelRtpPacketConstruct(&packet_, allocator);
    packet_.ssrc = ssrc;
    packet_.payloadType = 0;
  }
  ~Endpoint() {
    if (!constructed_) return;
    QelRtpSessionDestruct(&session_);
    QelRtpPacketDestruct(&packet_);
  }
  Endpoint(const Endpoint&) = delete;
  Endpoint& operator=(const Endpoint&) = delete;

  bool constructed() const { return constructed_; }
  QelRtpSession* session() { return &session_; }
  QelUint ssrc() const { return ssrc_; }

  // The local port of the RTP (rtcp false) or RTCP socket.
  QelUint16 Port(bool rtcp) {
    QelTransportSocketBase* socket =
        rtcp && session_.sockets.rtcpSocket != nullptr ? session_.sockets.rtcpSocket : session_.sockets.rtpSocket;
    QelTransportAddress local;
    EXPECT_TRUE(QelTransportSocketGetLocalAddress(socket, &local));
    const QelUint16 port = QelTransportAddressGetSocketAddress(&local)->port;
    QelTransportAddressDestruct(&local);
    return port;
  }

  // Sends one PCMU packet of 160 bytes; remembered for retransmission. The
  // test thread and retransmissions on the network thread share the packet.
  bool Send(QelUint16 seq) {
    std::lock_guard<std::mutex> lock(sendMutex_);
    packet_.sequenceNumber = seq;
    packet_.timestamp = 160u * seq;
    packet_.time = QelTimeGetCurrentMonotonicTime();
    const Bytes payload(160, static_cast<QelUint8>(seq));
    return QelRtpSessionSendRtp(&session_, &packet_, payload.data(), payload.size(), QelTimeGetCurrentWallClockTime());
  }

  // What arrived, under the endpoint's lock.
  struct Seen {
    std::vector<QelUint16> sequences;        // in arrival order
    std::vector<QelRtcpReportBlock> blocks;  // about this endpoint's source
    std::set<QelUint> byes;
    std::vector<std::pair<QelUint16, QelUint16>> nacks;  // pid, blp
    int errors = 0;
    int arrivals = 0;                                  // datagrams, chunks and ICE messages told of before processing
    std::vector<std::pair<bool, bool>> addressStates;  // complete, success
    std::vector<bool> connections;                     // success
  };
  template <class Predicate>
  bool WaitFor(Predicate predicate, std::chrono::milliseconds limit = std::chrono::milliseconds(5000)) {
    std::unique_lock<std::mutex> lock(mutex_);
    return changed_.wait_for(lock, limit, [&] { return predicate(seen_); });
  }
  Seen Snapshot() {
    std::lock_guard<std::mutex> lock(mutex_);
    return seen_;
  }
  // Called on the network thread for every RTP packet, after it was recorded.
  std::function<void(Endpoint*, const QelRtpPacket*)> onRtp;
  // Called for every generic NACK received.
  std::function<void(Endpoint*, QelUint16, QelUint16)> onNack;

 private:
  static Endpoint* Of(QelRtpSession* session) { return static_cast<Endpoint*>(session->owner); }
  void Changed(const std::function<void(Seen&)>& change) {
    {
      std::lock_guard<std::mutex> lock(mutex_);
      change(seen_);
    }
    changed_.notify_all();
  }
  static void OnDataArrived(QelRtpSession* session, const QelSocketPacketInfo*) {
    Of(session)->Changed([](Seen& seen) { ++seen.arrivals; });
  }
  static void OnRtp(QelRtpSession* session, const QelRtpPacket* packet, const QelDataBuffer*, QelBool,
                    const QelTransportAddress*, const QelSocketPacketInfo*) {
    Endpoint* self = Of(session);
    self->Changed([&](Seen& seen) { seen.sequences.push_back(packet->sequenceNumber); });
    if (self->onRtp) self->onRtp(self, packet);
  }
  static void OnSubpacket(QelRtpSession* session, const QelRtcpSubpacket* subpacket) {
    Endpoint* self = Of(session);
    if (subpacket->type == QEL_RTCPPACKETTYPE_Bye) {
      self->Changed([&](Seen& seen) {
        for (const QelRtcpSsrc* s = subpacket->bye.sources.begin; s != subpacket->bye.sources.end; ++s) {
          seen.byes.insert(*s);
        }
      });
    } else if (subpacket->type == QEL_RTCPPACKETTYPE_Rtpfb && subpacket->rtpfb.header.fmt == 1) {
      const QelRtcpRtpfbNack& nack = subpacket->rtpfb.nack;
      self->Changed([&](Seen& seen) { seen.nacks.emplace_back(nack.pid, nack.blp); });
      if (self->onNack) self->onNack(self, nack.pid, nack.blp);
    }
  }
  static void OnCompound(QelRtpSession* session, const QelRtcpPacket* packets, const QelTransportAddress*,
                         const QelSocketPacketInfo*) {
    Endpoint* self = Of(session);
    for (const QelRtcpSubpacket* s = packets->subpackets.begin; s != packets->subpackets.end; ++s) {
      const QelVector_QelRtcpReportBlock* blocks = s->type == QEL_RTCPPACKETTYPE_Sr   ? &s->sr.reportBlocks
                                                   : s->type == QEL_RTCPPACKETTYPE_Rr ? &s->rr.reportBlocks
                                                                                      : nullptr;
      if (blocks == nullptr) continue;
      for (const QelRtcpReportBlock* b = blocks->begin; b != blocks->end; ++b) {
        if (b->ssrc == self->ssrc_) self->Changed([&](Seen& seen) { seen.blocks.push_back(*b); });
      }
    }
  }
  static void OnError(QelRtpSession* session, QelInt, QelBool, QelInt) {
    Of(session)->Changed([](Seen& seen) { ++seen.errors; });
  }
  static void OnAddressState(QelRtpSession* session, QelIceInstanceReference*, QelBool complete, QelBool success) {
    Of(session)->Changed([&](Seen& seen) { seen.addressStates.emplace_back(complete != 0, success != 0); });
  }
  static void OnConnected(QelRtpSession* session, QelIceInstanceReference*, QelBool success) {
    Of(session)->Changed([&](Seen& seen) { seen.connections.push_back(success != 0); });
  }

  QelRtpSession session_{};
  QelRtpPacket packet_{};
  std::mutex sendMutex_;
  QelUint ssrc_;
  bool constructed_ = false;
  std::mutex mutex_;
  std::condition_variable changed_;
  Seen seen_;
};

// The network thread with the UDP and TCP transports and the SRTP plug-in.
class RtpSessionTest : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_TRUE(QelMediaToolsInitialize());
    ASSERT_TRUE(QelRtpInitialize());
    ASSERT_TRUE(QelTransportInitialize());
    ASSERT_NO_FATAL_FAILURE(network_.Start("RtpSessionTest", true));
    transport = network_.udp;
    tcpTransport = network_.tcp;
    srtpFactory = network_.srtpFactory;
    timers = network_.timers;
  }
  void TearDown() override {
    network_.Stop();
    QelTransportUninitialize();
    QelRtpUninitialize();
    QelMediaToolsUninitialize();
  }

  // Points a started session at the peer: RTP to rtpPort, RTCP to rtcpPort.
  bool Connect(Endpoint& from, QelMediaDescription* remote, QelUint16 rtpPort, QelUint16 rtcpPort) {
    Addresses rtp(transport, "127.0.0.1:" + std::to_string(rtpPort), QelAllocatorGetDefault());
    Addresses rtcp(transport, "127.0.0.1:" + std::to_string(rtcpPort), QelAllocatorGetDefault());
    QelBool gathered = false;
    QelBool connected = false;
    return QelRtpSessionSetDestinations(from.session(), rtp.get(), rtcp.get(), remote, false, nullptr, &gathered,
                                        &connected) &&
           connected;
  }

  QelTransport* transport = nullptr;     // UDP
  QelTransport* tcpTransport = nullptr;  // a stream transport
  QelTimerManager* timers = nullptr;
  QelSrtpFactory* srtpFactory = nullptr;

 private:
  MediaTestNetwork network_;
};

}  // namespace qel::test

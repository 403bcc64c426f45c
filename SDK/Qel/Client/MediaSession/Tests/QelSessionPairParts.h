// Media sessions of ours on loopback: the engine and the network thread with
// the UDP transport and the SRTP plug-in, a codec registry with the fake
// codec, and a session that records what its owner callbacks hear. Lines
// carry the fake codec (with RTX and ULP FEC for video) and SRTP keys.
#pragma once

#include "Audio/QelAudioFrame.h"
#include "Audio/QelAudioSampleFormat.h"
#include "Ice/QelIceModule.h"
#include "MediaConnection/Tests/QelMediaConnectionTestSupport.h"
#include "MediaSession/QelClientMediaSession.h"
#include "Os/QelTimeInline.h"
#include "Support/QelFakeCodec.h"
#include "Video/QelVideoFrame.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <mutex>
#include <string>
#include <vector>

namespace qel::test {

// A description of one line of the fake codec: audio "FAKEA" at 48 kHz, or
// video "FAKEV" at 90 kHz with its RTX and ULP FEC formats; SRTP keys unless
// plain RTP is asked for.
inline void BuildSessionLine(QelMediaDescription* description, QelTransport* transport, QelMediaType type, QelInt id,
                             QelAllocator* allocator, bool srtp = true, const char* address = nullptr) {
  mediaconnection::test::MediaLine line = {type, type == QEL_MEDIATYPE_Audio ? "FAKEA" : "FAKEV",
                                           type == QEL_MEDIATYPE_Audio ? 48000u : 90000u, srtp, true};
  if (address != nullptr) line.address = address;
  mediaconnection::test::BuildDescription(description, transport, line, allocator);
  description->id = id;
  if (type != QEL_MEDIATYPE_Video) return;
  QelMediaCodec media;
  QelMediaCodecConstructCopy(&media, &description->payloadFormats.begin->codec);
  QelMediaCodec rtx;
  QelMediaCodecCreateRtx(&rtx, QEL_MEDIATYPE_Video, 90000, allocator);
  QelVector_QelMediaCodecPushBack(&rtx.object->subFormats, &media);
  EXPECT_TRUE(QelMediaDescriptionAddCodec(description, &rtx));
  QelMediaCodec fec;
  QelMediaCodecCreateUlpfec(&fec, QEL_MEDIATYPE_Video, 90000, allocator);
  EXPECT_TRUE(QelMediaDescriptionAddCodec(description, &fec));
  QelMediaCodecDestruct(&fec);
  QelMediaCodecDestruct(&rtx);
  QelMediaCodecDestruct(&media);
}

// What one session's owner heard, from any thread.
struct SessionRecord {
  std::mutex mutex;
  std::condition_variable changed;
  int gathered = 0;
  std::vector<bool> connectivity;
  std::vector<QelFakeCodecFrame> frames;
  std::atomic<int> unknownSources{0};
  std::vector<QelUint> loudest;  // SSRCs the session reported loudest

  template <class Predicate>
  bool WaitFor(Predicate predicate, std::chrono::milliseconds limit = std::chrono::milliseconds(10000)) {
    std::unique_lock<std::mutex> lock(mutex);
    return changed.wait_for(lock, limit, [&] { return predicate(*this); });
  }
};

// One session on the test's network thread; its owner callbacks fill a record.
class TestSession {
 public:
  TestSession(const char* participant, bool useIce, QelCodecRegistry* registry, QelSrtpFactory* srtp,
              QelTimerManager* timers, QelAllocator* allocator, bool resourceManager = false)
      : allocator_(allocator) {
    constructed_ =
        QelClientMediaSessionConstruct(&session_, participant, "display", useIce, nullptr, registry, srtp, timers,
                                       resourceManager, nullptr, nullptr, allocator, &record_) != nullptr;
    if (!constructed_) return;
    session_.callbacks.gatheringComplete = [](QelClientMediaSession*, void* data) {
      auto* record = static_cast<SessionRecord*>(data);
      std::lock_guard<std::mutex> lock(record->mutex);
      ++record->gathered;
      record->changed.notify_all();
    };
    session_.callbacks.connectivityComplete = [](QelClientMediaSession*, QelBool success, void* data) {
      auto* record = static_cast<SessionRecord*>(data);
      std::lock_guard<std::mutex> lock(record->mutex);
      record->connectivity.push_back(success);
      record->changed.notify_all();
    };
    session_.callbacks.mediaReceived = [](QelClientMediaSession*, const QelSourceDescription*, QelUint, void*, QelUint,
                                          const QelSharedPtr_QelMediaFrame* frame, void* data) {
      auto* record = static_cast<SessionRecord*>(data);
      QelFakeCodecFrame read{};
      if (!QelFakeCodecReadFrame(frame, &read)) return;
      std::lock_guard<std::mutex> lock(record->mutex);
      record->frames.push_back(read);
      record->changed.notify_all();
    };
    session_.callbacks.loudestSource = [](QelClientMediaSession*, QelUint ssrc, void*, void* data) {
      auto* record = static_cast<SessionRecord*>(data);
      std::lock_guard<std::mutex> lock(record->mutex);
      record->loudest.push_back(ssrc);
      record->changed.notify_all();
    };
    session_.callbacks.unknownSource = [](QelClientMediaSession*, QelUint, const QelMediaConnection*, QelUint,
                                          void* data) -> QelBool {
      ++static_cast<SessionRecord*>(data)->unknownSources;
      return false;
    };
  }
  ~TestSession() {
    if (constructed_) QelClientMediaSessionDestruct(&session_);
  }
  TestSession(const TestSession&) = delete;
  TestSession& operator=(const TestSession&) = delete;

  bool constructed() const { return constructed_; }
  QelClientMediaSession* get() { return &session_; }
  SessionRecord& record() { return record_; }

  // One connection per media type, ids from 1 in order.
  bool SetLines(QelTransport* transport, std::initializer_list<QelMediaType> types, bool srtp = true) {
    QelVector_QelMediaDescription descriptions;
    QelVector_QelMediaDescriptionConstructDefault(&descriptions, allocator_);
    QelInt id = 1;
    for (QelMediaType type : types) {
      QelMediaDescription description;
      BuildSessionLine(&description, transport, type, id++, allocator_, srtp);
      QelVector_QelMediaDescriptionPushBack(&descriptions, &description);
      QelMediaDescriptionDestruct(&description);
    }
    const bool set = QelClientMediaSessionSetMediaDescriptions(&session_, &descriptions);
    QelVector_QelMediaDescriptionDestruct(&descriptions);
    return set;
  }
  // Gathers and waits for slot 10.
  bool Gather() {
    if (!QelClientMediaSessionGatherAddresses(&session_)) return false;
    return record_.WaitFor([](SessionRecord& r) { return r.gathered > 0; });
  }
  // Connects to the other's current descriptions, as signalling carries them.
  bool ConnectTo(TestSession& other) {
    QelVector_QelMediaDescription remote;
    QelVector_QelMediaDescriptionConstructDefault(&remote, allocator_);
    const bool got = QelClientMediaSessionGetMediaDescriptions(other.get(), &remote);
    const bool connected = got && QelClientMediaSessionConnect(&session_, &remote, true);
    QelVector_QelMediaDescriptionDestruct(&remote);
    return connected;
  }
  // Registers a source of the type with the given SSRCs (secondary 0: none)
  // as local (sent with the line's fake codec, shown) or remote (received).
  bool SendSource(const char* id, QelSourceType type, QelUint primary, QelUint secondary) {
    SourceRecord source(id, type, primary, secondary, allocator_);
    QelClientMediaSessionRegisterResult result;
    QelClientSender* sender =
        QelClientMediaSessionRegisterLocalSource(&session_, &source.description, nullptr, &result);
    EXPECT_EQ(QEL_CLIENTMEDIASESSIONREGISTER_Ok, result);
    if (sender == nullptr) return false;
    QelClientSenderSetFecEnabled(sender, secondary != 0);
    QelClientSenderRelease(sender);
    QelMediaCodec codec;
    QelUint payloadType = 0;
    if (!LineCodec(type == QEL_SOURCETYPE_InteractiveAudio ? "FAKEA" : "FAKEV", &codec, &payloadType)) {
      ADD_FAILURE() << "no line codec";
      return false;
    }
    const bool selected = QelClientMediaSessionSelectCodec(&session_, &source.description.id, &codec, payloadType);
    EXPECT_TRUE(selected) << "codec selection";
    QelMediaCodecDestruct(&codec);
    QelClientMediaSessionEnableEncoder(&session_, &source.description.id, nullptr);
    return selected;
  }
  bool ReceiveSource(const char* id, QelSourceType type, QelUint primary, QelUint secondary) {
    SourceRecord source(id, type, primary, secondary, allocator_);
    QelClientReceiver* receiver = QelClientMediaSessionRegisterRemoteSource(&session_, &source.description, nullptr);
    if (receiver == nullptr) return false;
    QelClientReceiverRelease(receiver);
    return true;
  }
  // One frame of the source: 20 ms of audio, or a 32 x 16 video frame.
  QelClientSenderStatus Encode(const char* id, QelSourceType type) {
    QelString sourceId;
    QelStringConstructCStr(&sourceId, id, allocator_);
    QelMediaFormat format;
    QelClientSenderStatus status;
    if (type == QEL_SOURCETYPE_InteractiveAudio) {
      QelMediaFormatConstruct(&format, QEL_AUDIOFORMAT_In16);
      std::vector<QelInt16> samples(960, 100);
      QelAudioFrame frame;
      QelAudioFrameConstruct(&frame, &format, samples.data(), 1920, 960, 48000, 1, nullptr, allocator_);
      Stamp(&frame);
      status = QelClientMediaSessionEncode(&session_, &sourceId, &frame);
      QelAudioFrameDestruct(&frame);
    } else {
      QelMediaFormatConstructCStr(&format, "I420");
      QelVideoFrame frame;
      QelVideoFrameConstruct(&frame, &format, 32, 16, nullptr, 0, nullptr, allocator_);
      Stamp(&frame);
      status = QelClientMediaSessionEncode(&session_, &sourceId, &frame);
      QelVideoFrameDestruct(&frame);
    }
    QelMediaFormatDestruct(&format);
    QelStringDestruct(&sourceId);
    return status;
  }
  // The codec of that name on the session's connections, and its payload type.
  bool LineCodec(const char* name, QelMediaCodec* codec, QelUint* payloadType) {
    QelVector_QelMediaDescription described;
    QelVector_QelMediaDescriptionConstructDefault(&described, allocator_);
    bool found = false;
    if (QelClientMediaSessionGetMediaDescriptions(&session_, &described)) {
      for (const QelMediaDescription* d = described.begin; d != described.end && !found; ++d) {
        for (const QelPayloadFormat* f = d->payloadFormats.begin; f != d->payloadFormats.end && !found; ++f) {
          if (!QelStringEqualCStr(&f->codec.object->encodingName, name)) continue;
          QelMediaCodecConstructCopy(codec, &f->codec);
          *payloadType = static_cast<QelUint>(f->payloadType);
          found = true;
        }
      }
    }
    QelVector_QelMediaDescriptionDestruct(&described);
    return found;
  }
  bool WaitConnected() {
    return record_.WaitFor([](SessionRecord& r) { return !r.connectivity.empty(); }) && record_.connectivity.front();
  }

 private:
  // The capture times a camera or microphone gives its frames.
  static void Stamp(const QelSharedPtr_QelMediaFrame* frame) {
    QelMediaFrameSetTimes(frame, QelTimeGetCurrentMonotonicTime(), QelTimeGetCurrentWallClockTime());
  }
  struct SourceRecord {
    SourceRecord(const char* id, QelSourceType type, QelUint primary, QelUint secondary, QelAllocator* allocator) {
      QelString text;
      QelStringConstructCStr(&text, id, allocator);
      QelSourceDescriptionConstruct(&description, type, &text, allocator);
      QelStringDestruct(&text);
      QelSourceDescriptionSetPrimarySsrc(&description, primary);
      if (secondary != 0) QelSourceDescriptionSetSecondarySsrc(&description, secondary);
    }
    ~SourceRecord() { QelSourceDescriptionDestruct(&description); }
    QelSourceDescription description;
  };

  QelAllocator* allocator_;
  QelClientMediaSession session_{};
  SessionRecord record_;
  bool constructed_ = false;
};

// The engine, the network thread and a registry with the fake codec.
class SessionPairTest : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_TRUE(QelClientInitialize());
    ASSERT_TRUE(QelIceInitialize());
    ASSERT_NO_FATAL_FAILURE(network_.Start("SessionTest", false));
    QelCodecRegistryConstruct(&registry, QelAllocatorGetDefault());
    QelFakeCodecRegister(&registry, "FAKEA", &settings);
    QelFakeCodecRegister(&registry, "FAKEV", &settings);
    transport = network_.udp;
    srtp = network_.srtpFactory;
    timers = network_.timers;
  }
  void TearDown() override {
    QelCodecRegistryDestruct(&registry);
    network_.Stop();
    QelIceUninitialize();
    QelClientUninitialize();
  }

  QelFakeCodecSettings settings{30, 400, 64, 30};
  QelCodecRegistry registry{};
  QelTransport* transport = nullptr;
  QelSrtpFactory* srtp = nullptr;
  QelTimerManager* timers = nullptr;

 private:
  MediaTestNetwork network_;
};

}  // namespace qel::test

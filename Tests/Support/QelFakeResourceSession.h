// Doubles for the resource manager's surroundings: a media session that
// answers the manager's questions from tables, a recorder of the manager's
// four callbacks, and a pacing encoder: an encoder instance whose
// resource-manager slot behaves as a pacing controller does (it keeps the
// callback it is given, adopts each new operating point and reports it back).
#pragma once

#include "Client/ResourceManager/QelResourceManager.h"
#include "Client/ResourceManager/QelResourceManagerLocalSource.h"
#include "CodecPlugIn/QelEncoderPlugIn.h"
#include "Support/QelFakePacer.h"

#include <map>
#include <string>
#include <vector>

namespace qel::test {

// An encoder instance that only answers its resource-manager slot.
class QelFakePacingEncoder {
 public:
  QelFakePacingEncoder(const char* sourceId, QelAllocator* allocator);
  ~QelFakePacingEncoder();
  QelFakePacingEncoder(const QelFakePacingEncoder&) = delete;
  QelFakePacingEncoder& operator=(const QelFakePacingEncoder&) = delete;
  QelCodecPlugInInstance* Instance() { return &state_.head; }
  QelFakePacer& Pacer() { return state_.pacer; }

  struct State {
    QelCodecPlugInInstance head;
    QelFakePacer pacer;
  };

 private:
  State state_;
  QelMediaCodec codec_;
};

// The pacer behind an instance made by QelFakePacingEncoder or the fake codec; null otherwise.
QelFakePacer* QelFakePacerOf(QelCodecPlugInInstance* instance);

// A media session as the manager sees it.
struct QelFakeResourceSession {
  std::map<std::string, QelUint> sourceTypes;  // others answer 6
  QelUint encodeFactor = 0;
  QelUint decodeFactor = 0;
  QelUint minBitrateSum = 0;
  QelUint maxBitrateSum = 0;
  std::map<std::string, QelUint> targetBitrates;
  std::map<std::string, QelUint> minBitrates;
  std::map<std::string, QelCodecPlugInInstance*> encoders;  // reached through the session
  std::vector<std::pair<std::string, QelLocalSourceShowParameters>> shows;

  static const QelResourceManagerSessionFunctions* Functions();
  // Makes the session the manager's.
  void Attach(QelResourceManager* manager);
};

// One encoder-configuration callback, copied out.
struct QelRecordedEncoderConfig {
  QelUint tag;
  QelUint mask;  // bits 0 to 4 of the settings
  QelOperatingPoint point;
  QelUint threads;
  QelUint bitrate;
  QelUint paceBitrate;
  QelCodecPlugInInstance* encoder;
  QelInt encoderReferences;  // the encoder's count during the callback; 0 without encoder
};

struct QelRecordedSinkConfig {
  std::string name;
  QelUint width;
  QelUint height;
  QelInt64 frameInterval;
  QelUint64 pixelRate;
  QelUint64 bitrate;
};

// Records every callback; with `deliver` set, encoder configurations also go
// to the encoder's slot as the session would hand them.
struct QelResourceManagerCallbackRecorder {
  std::vector<QelRecordedEncoderConfig> encoderConfigs;
  std::vector<QelRecordedSinkConfig> sinkConfigs;
  std::vector<QelUint> sinkCounts;
  int updates = 0;
  bool deliver = false;

  void Attach(QelResourceManager* manager);
};

// A settable monotonic clock for the manager.
struct QelFakeManagerClock {
  QelInt64 now = 1000000000;  // not 0: time 0 marks an empty sample
  void Attach(QelResourceManager* manager);
  void AdvanceMs(QelInt64 ms) { now += ms * 1000000; }
};

// Runs the manager's 250 ms ticks by hand for `ms`, with a send sample every
// 125 ms, as the thread and the network thread would; the monitors evaluate
// at every tick.
void QelDriveSendSamples(QelResourceManager* manager, QelFakeManagerClock* clock, QelInt64 ms, QelUint used,
                         QelUint available);

}  // namespace qel::test

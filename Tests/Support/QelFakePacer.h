// A pacing controller for fake encoders: what an encoder's resource-manager
// slot does with what the manager hands it. It keeps the callback it is
// given, records every input, adopts each new operating point and reports it
// back through the callback. Header only, so that every fake encoder can
// embed one without linking more than the resource manager.
#pragma once

#include "Client/ResourceManager/QelPace.h"
#include "Client/ResourceManager/QelResourceManagerRequests.h"
#include "Os/QelString.h"

#include <string>
#include <vector>

namespace qel::test {

// Bits 0 to 4 of a settings mask.
inline QelUint QelFakePacerBits(const QelBitSet* mask) {
  QelUint bits = 0;
  for (QelUint bit = 0; bit < 5; ++bit) {
    if (QelBitSetIsSet(mask, bit)) bits |= 1u << bit;
  }
  return bits;
}

// What an encoder was handed through its resource-manager slot.
struct QelFakePacerInput {
  QelUint kind;  // QelPaceInputKind
  QelPaceOperatingPoint current;
  std::vector<QelPaceOperatingPoint> admissible;
  QelUint settingsMask;  // bits 0 to 4 of the configuration's settings; 0 for other kinds
  QelOperatingPoint settingsPoint;
  QelUint threads;
  QelUint bitrate;
  bool withCallback;
};

// The pacing controller of one encoder.
struct QelFakePacer {
  std::string sourceId;
  QelEncoderPlugInResourceManagerCallback callback = nullptr;
  void* manager = nullptr;
  QelPaceOperatingPoint current{0, 0, 0};
  std::vector<QelFakePacerInput> inputs;
  bool reportAdoptedPoints = true;  // a new point is reported back as a resolution and frame-rate request
  QelAllocator* allocator = nullptr;

  // Handles one call of the slot.
  void Take(const void* settings, QelEncoderPlugInResourceManagerCallback callbackIn, void* managerIn, QelUint kind);
  // Reports a request through the installed callback (nothing without one).
  void Report(QelUint width, QelUint height, QelUint frameRate, bool resolution, bool frameRate_);
};

inline void QelFakePacer::Take(const void* settings, QelEncoderPlugInResourceManagerCallback callbackIn,
                               void* managerIn, QelUint kind) {
  const auto* input = static_cast<const QelPaceInput*>(settings);
  QelFakePacerInput record{kind, input->current, {}, 0, {0, 0, 0}, 0, 0, callbackIn != nullptr};
  if (input->admissible != nullptr) {
    record.admissible.assign(input->admissible->begin, input->admissible->end);
  }
  if (kind == QEL_PACEINPUT_Configuration && input->settings != nullptr) {
    record.settingsMask = QelFakePacerBits(&input->settings->setMask);
    record.settingsPoint = input->settings->operatingPoint;
    record.threads = input->settings->encoderThreads;
    record.bitrate = input->settings->bitrate;
  }
  inputs.push_back(record);
  if (kind == QEL_PACEINPUT_Setup) {
    if (callbackIn != nullptr) {
      callback = callbackIn;
      manager = managerIn;
    }
    current = input->current;
  } else if (kind == QEL_PACEINPUT_OperatingPoint) {
    const QelPaceOperatingPoint before = current;
    current = input->current;
    if (reportAdoptedPoints) {
      Report(current.width, current.height, current.frameRate,
             before.width != current.width || before.height != current.height, before.frameRate != current.frameRate);
    }
  }
}

inline void QelFakePacer::Report(QelUint width, QelUint height, QelUint frameRate, bool resolution, bool frameRate_) {
  if (callback == nullptr || (!resolution && !frameRate_)) return;
  QelPaceReport report{};
  report.resolutionChanged = resolution;
  report.frameRateChanged = frameRate_;
  report.width = width;
  report.height = height;
  report.frameRate = frameRate;
  QelStringConstructCStr(&report.sourceId, sourceId.c_str(), allocator);
  callback(manager, &report);
  QelStringDestruct(&report.sourceId);
}

}  // namespace qel::test

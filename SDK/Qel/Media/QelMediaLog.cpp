#include "Media/Private/QelMediaLog.h"
#include "Media/Private/QelMediaLogCategories.h"

namespace {

struct Category {
  const char* name;
  const char* description;
  bool required;  // a failed registration fails the module's start
  QelInt index;
};

Category videoPayloadCategories[] = {
    {"QelVideoPayload", "Video payload formatting", true, -1},
    {"QelVideoPacketTracker", "State of received and non-received packets in a video RTP stream", true, -1},
};

Category h264PayloadCategories[] = {
    {"QelH264Payload", "H.264 Payload Formatting", true, -1},
    {"QelH264SvcPacketTracker", "State of received and non-received packets in an H.264 SVC RTP stream", true, -1},
};

Category rtpMediaCategories[] = {
    {"QelMediaPayload", "RTP Payload Formatting", true, -1},
    {"QelMediaConnection", "Media Connection Management", true, -1},
    {"QelDelayDiffTracker", "Delay Difference Calculation", false, -1},
    {"QelAba", "Automatic Bandwidth Adjustment Framework", false, -1},
    {"QelAbaAlgorithm", "Automatic Bandwidth Adjustment Algorithm", true, -1},
    {"QelTfrcLoss", "TCP-Friendly Rate Control Loss Event Rate Calculation", true, -1},
    {"QelRedRtp", "RED Rtp logging", true, -1},
    {"QelEnergyRanker", "Energy Ranker logging", true, -1},
    {"QelFec", "Forward Error Correction", true, -1},
};

template <QelSizeT N>
QelBool Register(Category (&categories)[N]) {
  bool ok = true;
  for (Category& category : categories) {
    category.index = QelLogRegisterCategory(category.name, category.description);
    if (category.index < 0 && category.required) ok = false;
  }
  return ok;
}

template <QelSizeT N>
void Forget(Category (&categories)[N]) {
  for (Category& category : categories) category.index = -1;
}

}  // namespace

namespace qel::media {

QelInt LogVideoPayload() { return videoPayloadCategories[0].index; }
QelInt LogVideoPacketTracker() { return videoPayloadCategories[1].index; }
QelInt LogH264Payload() { return h264PayloadCategories[0].index; }
QelInt LogH264SvcPacketTracker() { return h264PayloadCategories[1].index; }

QelBool RegisterVideoPayloadCategories() { return Register(videoPayloadCategories); }
void ForgetVideoPayloadCategories() { Forget(videoPayloadCategories); }
QelBool RegisterH264PayloadCategories() { return Register(h264PayloadCategories); }
void ForgetH264PayloadCategories() { Forget(h264PayloadCategories); }
QelBool RegisterRtpMediaCategories() { return Register(rtpMediaCategories); }
void ForgetRtpMediaCategories() { Forget(rtpMediaCategories); }
QelInt LogMediaConnection() { return rtpMediaCategories[1].index; }

}  // namespace qel::media

#include "Rtp/QelRtpModule.h"

#include "Os/QelModule.h"
#include "Os/QelOsModule.h"
#include "Os/QelUtilsModule.h"
#include "Rtp/Private/QelRtpLog.h"
#include "Rtp/QelUlpFec.h"

#include <iterator>

namespace {

struct Category {
  const char* name;
  const char* description;
  QelInt index;
};

Category rtpCategories[] = {
    {"QelRtp", "The Real-Time Transport Protocol (RTP)", -1},
    {"QelRtcp", "The Real-Time Tranpsort Control Protocol (RTCP), ordinary traffic", -1},
    {"QelRtcpFeedback", "Real-Time Tranpsort Control Protocol (RTCP) feedback (AVPF) traffic", -1},
    {"QelRtpNack", "Real-Time Tranpsort Control Protocol (RTCP) NACK feedback traffic", -1},
};

Category mediaToolCategories[] = {
    {"QelMediaPayload", "RTP Payload Formatting", -1},
    {"QelRedRtp", "RED Rtp logging", -1},
    {"QelFec", "Forward Error Correction", -1},
};

template <QelSizeT N>
bool Register(Category (&categories)[N]) {
  for (Category& category : categories) {
    category.index = QelLogRegisterCategory(category.name, category.description);
    if (category.index < 0) return false;
  }
  return true;
}

template <QelSizeT N>
void Forget(Category (&categories)[N]) {
  for (Category& category : categories) category.index = -1;
}

void ForgetRtpCategories() { Forget(rtpCategories); }

QelBool InitializeMediaToolCategories() { return Register(mediaToolCategories); }
void ForgetMediaToolCategories() { Forget(mediaToolCategories); }

// Dependencies first. The transport, STUN, ICE and rate-shaper modules join
// this table when they exist.
const QelModuleTableEntry kRtpModules[] = {
    {QelUtilsInitialize, QelUtilsUninitialize},
    {QelOsInitialize, QelOsUninitialize},
    {QelRtpInitializeCategories, ForgetRtpCategories},
};

const QelModuleTableEntry kMediaToolModules[] = {
    {QelRtpInitialize, QelRtpUninitialize},
    {InitializeMediaToolCategories, ForgetMediaToolCategories},
    {QelUlpFecInitialize, nullptr},
};

QelInt rtpUseCount = 0;
QelInt mediaToolsUseCount = 0;

}  // namespace

namespace qel::rtp {

QelInt LogRtp() { return rtpCategories[0].index; }
QelInt LogRtcp() { return rtpCategories[1].index; }
QelInt LogRtcpFeedback() { return rtpCategories[2].index; }
QelInt LogRtpNack() { return rtpCategories[3].index; }
QelInt LogMediaPayload() { return mediaToolCategories[0].index; }
QelInt LogRedRtp() { return mediaToolCategories[1].index; }
QelInt LogFec() { return mediaToolCategories[2].index; }

}  // namespace qel::rtp

QelBool QelRtpInitializeCategories(void) { return Register(rtpCategories); }

QelInt QelRtpGetLogCategory(void) { return qel::rtp::LogRtp(); }
QelInt QelRtcpGetLogCategory(void) { return qel::rtp::LogRtcp(); }

QelBool QelRtpInitialize(void) { return QelModuleInitialize(kRtpModules, std::size(kRtpModules), &rtpUseCount); }

void QelRtpUninitialize(void) { QelModuleUninitialize(kRtpModules, std::size(kRtpModules), &rtpUseCount); }

QelBool QelMediaToolsInitialize(void) {
  return QelModuleInitialize(kMediaToolModules, std::size(kMediaToolModules), &mediaToolsUseCount);
}

void QelMediaToolsUninitialize(void) {
  QelModuleUninitialize(kMediaToolModules, std::size(kMediaToolModules), &mediaToolsUseCount);
}

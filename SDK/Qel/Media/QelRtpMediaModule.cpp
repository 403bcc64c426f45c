#include "Media/QelRtpMediaModule.h"

#include "Media/Private/QelMediaLogCategories.h"
#include "Net/QelNetModule.h"
#include "Os/QelModule.h"
#include "Os/QelOsModule.h"
#include "Os/QelUtilsModule.h"
#include "Rtp/QelRtpModule.h"
#include "Rtp/QelUlpFec.h"

#include <atomic>
#include <iterator>

namespace {

// Raised and lowered by the media connections; read for diagnostics.
std::atomic<QelInt> mediaConnectionCount{0};

// The count is reset after the categories, so that a restart after a full
// stop counts from 0.
const QelModuleTableEntry kRtpMediaModules[] = {
    {QelUtilsInitialize, QelUtilsUninitialize},
    {QelOsInitialize, QelOsUninitialize},
    {QelTransportInitialize, QelTransportUninitialize},
    {QelRtpInitialize, QelRtpUninitialize},
    {QelRtpMediaRegisterLogCategories_, qel::media::ForgetRtpMediaCategories},
    {QelMediaConnectionResetCount, nullptr},
    {QelUlpFecInitialize, nullptr},
};

QelInt rtpMediaUseCount = 0;

}  // namespace

QelBool QelRtpMediaInitialize(void) {
  return QelModuleInitialize(kRtpMediaModules, std::size(kRtpMediaModules), &rtpMediaUseCount);
}

void QelRtpMediaUninitialize(void) {
  QelModuleUninitialize(kRtpMediaModules, std::size(kRtpMediaModules), &rtpMediaUseCount);
}

QelBool QelRtpMediaRegisterLogCategories_(void) { return qel::media::RegisterRtpMediaCategories(); }

QelInt QelMediaConnectionGetCount(void) { return mediaConnectionCount.load(std::memory_order_relaxed); }

QelBool QelMediaConnectionResetCount(void) {
  mediaConnectionCount.store(0, std::memory_order_relaxed);
  return true;
}

void QelMediaConnectionCountUp_(void) { mediaConnectionCount.fetch_add(1, std::memory_order_relaxed); }

void QelMediaConnectionCountDown_(void) { mediaConnectionCount.fetch_sub(1, std::memory_order_relaxed); }

QelInt QelMediaConnectionLogCategory_(void) { return qel::media::LogMediaConnection(); }

#include "MediaSession/QelClientModule.h"

#include "Audio/QelAudioCommon.h"
#include "Client/ResourceManager/QelResourceManagerModule.h"
#include "Media/QelRtpMediaModule.h"
#include "Net/QelNetModule.h"
#include "Os/QelLog.h"
#include "Os/QelModule.h"
#include "Os/QelOsModule.h"
#include "Os/QelUtilsModule.h"
#include "Protocol/QelProtocolModule.h"
#include "Rtp/QelRateShaper.h"
#include "Rtp/QelRtpModule.h"
#include "Rtp/QelRtpPacketCache.h"

#include <atomic>
#include <iterator>

namespace {

struct ClientModuleCategory {
  const char* name;
  const char* description;
};

constexpr ClientModuleCategory kClientModuleCategories[QEL_CLIENTLOG_Count] = {
    {"QelClient", "General client library logging"},
    {"QelClientSender", "Codec-independent aspects of media transmission"},
    {"QelClientReceiver", "Codec-independent aspects of media reception"},
    {"QelClientBw", "Bandwidth allocation for different connections"},
    {"QelClientBitRate", "Bit rate setting for individual sources"},
    {"QelClientBitRateDebug", "Debug info about bit rate setting for individual sources"},
    {"QelCodecNegotiation", "Codec negotiation"},
};

// Read by every thread that logs, written by the starting thread.
std::atomic<QelInt> clientModuleCategoryHandles[QEL_CLIENTLOG_Count] = {-1, -1, -1, -1, -1, -1, -1};

constexpr QelModuleTableEntry kClientModules[] = {
    {QelUtilsInitialize, QelUtilsUninitialize},
    {QelOsInitialize, QelOsUninitialize},
    {QelTransportInitialize, QelTransportUninitialize},
    {QelRtpInitialize, QelRtpUninitialize},
    {QelProtocolSchemasInitialize, QelProtocolSchemasUninitialize},
    {QelRateShaperInitialize, QelRateShaperUninitialize},
    {QelRtpMediaInitialize, QelRtpMediaUninitialize},
    {QelPacketCacheInitialize, QelPacketCacheUninitialize},
    {QelAudioCommonInitialize, QelAudioCommonUninitialize},
    {QelResourceManagerInitialize, QelResourceManagerUninitialize},
    {QelClientRegisterLogCategories_, nullptr},
};

QelInt clientModuleUseCount = 0;

}  // namespace

QelBool QelClientInitialize(void) {
  return QelModuleInitialize(kClientModules, std::size(kClientModules), &clientModuleUseCount);
}

void QelClientUninitialize(void) {
  QelModuleUninitialize(kClientModules, std::size(kClientModules), &clientModuleUseCount);
}

QelBool QelClientRegisterLogCategories_(void) {
  for (QelInt id = 0; id < QEL_CLIENTLOG_Count; ++id) {
    const ClientModuleCategory& category = kClientModuleCategories[id];
    QelInt handle = QelLogCategoryFind(category.name);
    if (handle < 0) handle = QelLogRegisterCategory(category.name, category.description);
    clientModuleCategoryHandles[id].store(handle, std::memory_order_relaxed);
  }
  return true;
}

QelInt QelClientLogCategory(QelClientLogCategoryId id) {
  if (id < 0 || id >= QEL_CLIENTLOG_Count) return -1;
  return clientModuleCategoryHandles[id].load(std::memory_order_relaxed);
}

#include "Signaling/QelSignalingModule.h"

#include "Net/QelNetModule.h"
#include "Os/QelLog.h"
#include "Os/QelModule.h"
#include "Os/QelOsModule.h"
#include "Os/QelUtilsModule.h"
#include "Signaling/Private/QelSignalingLog.h"
#include "Xml/QelXmlModule.h"

namespace {

QelInt useCount = 0;
QelInt signalingCategory = -1;
QelInt statsCategory = -1;
QelInt rttCategory = -1;
QelInt objectsCategory = -1;

void ForgetCategories() { signalingCategory = statsCategory = rttCategory = objectsCategory = -1; }

const QelModuleTableEntry kModuleTable[] = {
    {QelUtilsInitialize, QelUtilsUninitialize},
    {QelOsInitialize, QelOsUninitialize},
    {QelTransportInitialize, QelTransportUninitialize},
    {QelXmlInitialize, QelXmlUninitialize},
    {QelSignalingRegisterLogCategories, ForgetCategories},
};

}  // namespace

namespace qel::signaling {

QelInt SignalingCategory() { return signalingCategory; }
QelInt StatsCategory() { return statsCategory; }
QelInt RttCategory() { return rttCategory; }
QelInt ObjectsCategory() { return objectsCategory; }

}  // namespace qel::signaling

QelBool QelSignalingRegisterLogCategories(void) {
  signalingCategory = QelLogRegisterCategory("QelSignaling", "Signaling");
  statsCategory = QelLogRegisterCategory("QelProtocolStackStats", "Protocol stack transaction statistics");
  rttCategory = QelLogRegisterCategory("QelProtocolStackRtt", "Protocol stack round-trip time statistics");
  objectsCategory = QelLogRegisterCategory("QelProtocolStackObjects", "Protocol stack object tracking");
  return signalingCategory >= 0 && statsCategory >= 0 && rttCategory >= 0 && objectsCategory >= 0;
}

QelBool QelSignalingInitialize(void) {
  return QelModuleInitialize(kModuleTable, sizeof kModuleTable / sizeof kModuleTable[0], &useCount);
}

void QelSignalingUninitialize(void) {
  QelModuleUninitialize(kModuleTable, sizeof kModuleTable / sizeof kModuleTable[0], &useCount);
}

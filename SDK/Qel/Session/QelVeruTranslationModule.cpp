#include "Os/QelLog.h"
#include "Os/QelModule.h"
#include "Os/QelOsModule.h"
#include "Os/QelUtilsModule.h"
#include "Session/QelVeruTransportTranslation.h"
#include "Xml/QelXmlModule.h"

#include <iterator>

namespace {

QelInt useCount = 0;
QelInt logCategory = -1;

// A category stays registered for the life of the log, so nothing undoes it.
// The binding registers the same name; registering it again gives the same
// category.
QelBool RegisterLogCategory(void) {
  const QelInt category = QelLogRegisterCategory("QelVeru", "Session Configuration Exchange Language (VERU)");
  if (category < 0) return false;
  logCategory = category;
  return true;
}

constexpr QelModuleTableEntry kModuleTable[] = {
    {&QelUtilsInitialize, &QelUtilsUninitialize},
    {&QelOsInitialize, &QelOsUninitialize},
    {&QelXmlInitialize, &QelXmlUninitialize},
    {&RegisterLogCategory, nullptr},
};

}  // namespace

QelBool QelVeruTranslationInitialize(void) {
  return QelModuleInitialize(kModuleTable, std::size(kModuleTable), &useCount);
}

void QelVeruTranslationUninitialize(void) { QelModuleUninitialize(kModuleTable, std::size(kModuleTable), &useCount); }

QelInt QelVeruTranslationGetLogCategory(void) { return logCategory; }

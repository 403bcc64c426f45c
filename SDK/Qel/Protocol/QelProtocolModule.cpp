#include "Protocol/QelProtocolModule.h"

#include "Os/QelModule.h"
#include "Os/QelOsModule.h"
#include "Os/QelUtilsModule.h"
#include "Xml/QelXmlModule.h"

#include <iterator>

namespace {

QelInt useCount = 0;

constexpr QelModuleTableEntry kModuleTable[] = {
    {&QelUtilsInitialize, &QelUtilsUninitialize},
    {&QelOsInitialize, &QelOsUninitialize},
    {&QelXmlInitialize, &QelXmlUninitialize},
};

}  // namespace

QelBool QelProtocolSchemasInitialize(void) {
  return QelModuleInitialize(kModuleTable, std::size(kModuleTable), &useCount);
}

void QelProtocolSchemasUninitialize(void) { QelModuleUninitialize(kModuleTable, std::size(kModuleTable), &useCount); }

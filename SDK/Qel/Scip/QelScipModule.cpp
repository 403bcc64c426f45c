#include "Scip/QelScipModule.h"

#include "Os/QelModule.h"
#include "Os/QelOsModule.h"
#include "Os/QelUtilsModule.h"
#include "Veru/QelVeruModule.h"
#include "Xml/QelXmlModule.h"

#include <iterator>

namespace {

QelInt useCount = 0;

constexpr QelModuleTableEntry kModuleTable[] = {
    {&QelUtilsInitialize, &QelUtilsUninitialize},
    {&QelOsInitialize, &QelOsUninitialize},
    {&QelXmlInitialize, &QelXmlUninitialize},
    {&QelVeruBindingInitialize, &QelVeruBindingUninitialize},
};

}  // namespace

QelBool QelScipBindingInitialize(void) { return QelModuleInitialize(kModuleTable, std::size(kModuleTable), &useCount); }

void QelScipBindingUninitialize(void) { QelModuleUninitialize(kModuleTable, std::size(kModuleTable), &useCount); }

#include "Protocol/QelAdminComponentModule.h"

#include "Net/QelNetModule.h"
#include "Os/QelModule.h"
#include "Os/QelOsModule.h"
#include "Os/QelUtilsModule.h"

#include <iterator>

namespace {

QelInt useCount = 0;

constexpr QelModuleTableEntry kModuleTable[] = {
    {&QelUtilsInitialize, &QelUtilsUninitialize},
    {&QelOsInitialize, &QelOsUninitialize},
    {&QelTransportInitialize, &QelTransportUninitialize},
    {nullptr, nullptr},  // reserved: succeeds without doing anything
};

}  // namespace

QelBool QelAdminComponentSchemaInitialize(void) {
  return QelModuleInitialize(kModuleTable, std::size(kModuleTable), &useCount);
}

void QelAdminComponentSchemaUninitialize(void) {
  QelModuleUninitialize(kModuleTable, std::size(kModuleTable), &useCount);
}

#include "Os/QelUtilsModule.h"

#include "Os/QelCurve.h"
#include "Os/QelModule.h"
#include "Os/QelStackTrace.h"
#include "Os/QelVersion.h"

#include <iterator>

namespace {

QelInt utilsModuleUseCount = 0;

constexpr QelModuleTableEntry kUtilsModuleModuleTable[] = {
    {&QelVersionInitialize, &QelVersionUninitialize},
    {&QelStackTraceInitialize, &QelStackTraceUninitialize},
    {&QelCurvesInitialize, &QelCurvesUninitialize},
};

}  // namespace

QelBool QelUtilsInitialize(void) {
  return QelModuleInitialize(kUtilsModuleModuleTable, std::size(kUtilsModuleModuleTable), &utilsModuleUseCount);
}

void QelUtilsUninitialize(void) {
  QelModuleUninitialize(kUtilsModuleModuleTable, std::size(kUtilsModuleModuleTable), &utilsModuleUseCount);
}

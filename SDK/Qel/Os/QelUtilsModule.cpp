#include "Os/QelUtilsModule.h"

#include "Os/QelCurve.h"
#include "Os/QelModule.h"
#include "Os/QelStackTrace.h"
#include "Os/QelVersion.h"

#include <iterator>

namespace {

QelInt useCount = 0;

constexpr QelModuleTableEntry kModuleTable[] = {
    {&QelVersionInitialize, &QelVersionUninitialize},
    {&QelStackTraceInitialize, &QelStackTraceUninitialize},
    {&QelCurvesInitialize, &QelCurvesUninitialize},
};

}  // namespace

QelBool QelUtilsInitialize(void) { return QelModuleInitialize(kModuleTable, std::size(kModuleTable), &useCount); }

void QelUtilsUninitialize(void) { QelModuleUninitialize(kModuleTable, std::size(kModuleTable), &useCount); }

// The ICE module's log category, valid while the module is started.
#pragma once

#include "Os/QelLog.h"
#include "Types/QelTypes.h"

namespace qel::ice {

QelInt IceCategory();

}  // namespace qel::ice

#define QEL_ICE_LOG(level, ...) QEL_LOG((level), ::qel::ice::IceCategory(), __VA_ARGS__)

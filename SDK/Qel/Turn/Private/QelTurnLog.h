// The TURN module's log category, valid while the module is started.
#pragma once

#include "Os/QelDataBuffer.h"
#include "Os/QelLog.h"
#include "Types/QelTypes.h"

namespace qel::turn {

QelInt TurnCategory();
// The SOFTWARE attribute's value.
const QelDataBuffer* SoftwareValue();

}  // namespace qel::turn

#define QEL_TURN_LOG(level, ...) QEL_LOG((level), ::qel::turn::TurnCategory(), __VA_ARGS__)

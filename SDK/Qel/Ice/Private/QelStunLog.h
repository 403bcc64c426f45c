// The STUN module's log category, valid while the module is started.
#pragma once

#include "Os/QelLog.h"
#include "Types/QelTypes.h"

namespace qel::stun {

QelInt StunCategory();

}  // namespace qel::stun

#define QEL_STUN_LOG(level, ...) QEL_LOG((level), ::qel::stun::StunCategory(), __VA_ARGS__)

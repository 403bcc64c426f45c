// The log category the Jingle translation writes to: the signalling one,
// which the signalling stack shares.
#pragma once

#include "Os/QelLog.h"

namespace qel::jingle {

QelInt SignalingCategory();

}  // namespace qel::jingle

#define QEL_JINGLE_LOG(level, ...) QEL_LOG((level), ::qel::jingle::SignalingCategory(), __VA_ARGS__)

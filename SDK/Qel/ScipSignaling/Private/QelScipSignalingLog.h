// The log categories the SCIP signalling code writes to, found or registered
// when the module starts.
#pragma once

#include "Types/QelTypes.h"

namespace qel::scip {

QelInt SignalingCategory();
QelInt SessionDialogCategory();

}  // namespace qel::scip

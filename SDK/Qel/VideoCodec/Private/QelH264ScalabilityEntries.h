// Allocation of the layer entries of a scalability record, shared by its
// construction and its reader.
#pragma once

#include "VideoCodec/QelH264ScalabilityInfo.h"

namespace qel::scalability {

// Cleared entries from allocatedLayers up to n - 1; allocatedLayers becomes
// at least n. False, with the entries of this call freed, on refusal.
bool AllocateUpTo(QelH264ScalabilityInfo* record, QelUint n);

}  // namespace qel::scalability

// What the session's sources share with the stream's.
#pragma once

#include "Ice/QelIceMultimediaSession.h"
#include "Os/QelTimer.h"

namespace qel::ice {

// The pacing timer's callback: one gathering or checking step of one stream.
void IceSessionTimerExpiry(QelTimer* timer, void* data);

}  // namespace qel::ice

// Update processing: measurements and events that may call for a new
// operating point (CPU usage, send and receive bandwidth levels, show
// parameters, the number of sinks, pacing requests) become changes of the
// set's dynamic limits, one solve of the parts they touch, and the appliers
// that hand the result on. Handled at once on the calling thread.
#pragma once

#include "Client/ResourceManager/QelResourceManagerConfig.h"
#include "Client/ResourceManager/QelResourceManagerRequests.h"

struct QelResourceManager;

// Kinds are handled in the order CPU, send, receive, show, sinks, the solve,
// then the pacing request; an encoder-changed kind is not handled.
void QelResourceManagerProcessUpdate(QelResourceManager* manager, const QelResourceManagerUpdateRequest* request);
// A CPU distribution after one step: decreased by the factor (never below
// the minimum) above the over-use threshold, increased by the step (never
// above 100) below the under-use threshold; unchanged (false) otherwise.
QelBool QelResourceManagerStepCpuDistribution(const QelResourceManagerCpuSampling* cpu, QelUint usage,
                                              QelFloat32* distribution);

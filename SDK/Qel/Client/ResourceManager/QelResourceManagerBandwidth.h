// Bandwidth steps and show parameters. A send bandwidth report moves the
// chosen camera one operating point up or down: the nearest candidate is
// pinned in a copy of the set, the send limit raised or lowered to what that
// step needs, and the copy solved. The peer's show parameters become the
// dynamic preference and tradeoff of a source.
#pragma once

#include "Client/ResourceManager/QelResourceManagerRequests.h"
#include "Os/QelString.h"

struct QelResourceManager;

void QelResourceManagerProcessChangeBandwidth(QelResourceManager* manager, QelBool increase,
                                              QelUint measuredSendBitrate);
// The encode budget under which the source would get `pixelRate` and every
// other source its current rate, with the preference shares of a solve.
QelUint64 QelResourceManagerComputeRequiredEncodePixelRate(QelResourceManager* manager, const QelString* sourceId,
                                                           QelUint pixelRate);
// True when a source's limits changed.
QelBool QelResourceManagerSetResourceConstraintsForShowParams(
    QelResourceManager* manager, const QelVector_QelResourceManagerLocalSourcePtr* sources);
// One step of the frame-rate ladder of a maximum rate.
QelFloat32 QelResourceManagerFrameRateStepUp(QelFloat32 maxRate, QelFloat32 rate);
QelFloat32 QelResourceManagerFrameRateStepDown(QelFloat32 maxRate, QelFloat32 rate);

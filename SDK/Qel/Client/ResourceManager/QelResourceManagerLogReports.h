// The manager's two fixed reports: the inputs of a solve (the set's limits
// and every video source's constraints) and the result of an update (the
// entry point and every source and sink configuration).
#pragma once

#include "Client/ResourceManager/QelResourceManagerConfig.h"
#include "Client/ResourceManager/QelResourceManagerConstraints.h"
#include "Client/ResourceManager/QelResourceUpdate.h"

struct QelResourceManager;

void QelResourceManagerLogResourceConstraints(const QelResourceManagerConstraints* set,
                                              const QelResourceManagerConfig* config);
void QelResourceManagerLogVideoSourceConstraints(const QelResourceManagerConstraints* set,
                                                 const QelResourceManagerConfig* config);
void QelResourceManagerLogResourceUpdate(QelResourceManager* manager, QelInt reason);
void QelResourceManagerLogResourceUpdateVideoSourceConfigurations(QelResourceManager* manager);
void QelResourceManagerLogResourceUpdateVideoSinkConfigurations(QelResourceManager* manager);
// Frames per second of an interval; 0 for an interval of 0 or less, which a
// renderer's wishes can produce.
QelFloat32 QelResourceManagerFrameRateOf(QelInt64 frameInterval);

// How the rest of the media engine tells the manager what changed: local
// video sources added, changed or removed, sink constraints, the room's limit
// on the number of sinks, a finished rendering update, encoders created and
// lost, and the peer's show parameters. Changes that matter are solved and
// handed to the appliers at once. The source, sink and sink-count operations
// refuse (false, nothing changed) on a manager built disabled.
#pragma once

#include "Client/ResourceManager/QelResourceManagerLocalSource.h"
#include "Client/ResourceManager/QelResourceUpdate.h"
#include "Client/ResourceManager/QelVideoSink.h"
#include "Client/ResourceManager/QelVideoSourceConstraints.h"

struct QelResourceManager;

// False also when the source's id is already present: the manager keeps one
// record per id, so a later removal by id leaves nothing behind.
QelBool QelResourceManagerAddVideoSourceConstraints(QelResourceManager* manager,
                                                    const QelVideoSourceConstraints* constraints,
                                                    const QelResourceManagerLocalSource* source);
QelBool QelResourceManagerUpdateVideoSourceConstraints(QelResourceManager* manager,
                                                       const QelVideoSourceConstraints* constraints,
                                                       const QelString* sourceId);
// The result of the solve without the source.
QelBool QelResourceManagerRemoveVideoSourceConstraints(QelResourceManager* manager, const QelString* sourceId);

// Sinks take effect at the next solve (normally the rendering update).
QelBool QelResourceManagerUpdateVideoSinkConstraints(QelResourceManager* manager, const QelVideoSinkConstraints* sink);
QelBool QelResourceManagerRemoveVideoSinkConstraints(QelResourceManager* manager, const QelVideoSinkKey* key);
QelBool QelResourceManagerProcessVideoSinkConstraintsAfterRenderingUpdate(QelResourceManager* manager);
QelBool QelResourceManagerSetMaxSinkCount(QelResourceManager* manager, QelUint count);
QelBool QelResourceManagerClearMaxSinkCount(QelResourceManager* manager);

void QelResourceManagerSetEncoderCreated(QelResourceManager* manager, const QelString* sourceId,
                                         QelCodecPlugInInstance* encoder);
void QelResourceManagerSetEncoderDestroyed(QelResourceManager* manager, const QelString* sourceId);
void QelResourceManagerSetSourceShow(QelResourceManager* manager, const QelString* sourceId,
                                     const QelLocalSourceShowParameters* show);

// The CPU distribution a manager starts from: what the measured average
// leaves free, at least the configured minimum.
QelFloat32 QelResourceManagerGetInitialCpuDistribution(QelResourceManager* manager);

// A configuration for one video source without any manager (the local
// camera's first capability); the CPU share is clamped to [0, 100]. `out` is
// constructed only when true. The client API calls this
// QelResourceManagerSolveSourceConstraints.
QelBool QelResourceManagerSelectIdealVideoSourceConfiguration(QelVideoSourceConfiguration* out,
                                                              const QelVideoSourceConstraints* constraints,
                                                              QelFloat32 cpuShare, QelAllocator* allocator);

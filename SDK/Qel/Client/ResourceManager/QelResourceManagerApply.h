// Carries a solve's result outside: new video source configurations to the
// encoders (through the encoder-configuration callback, and for cameras
// through their pacing controllers), sink configurations and the number of
// sinks through the sink callbacks; and takes pacing requests back in. The
// current update changes only here; every merge works on a copy taken under
// the manager's lock and calls the callbacks without it.
#pragma once

#include "Client/ResourceManager/QelPace.h"
#include "Client/ResourceManager/QelResourceUpdate.h"
#include "CodecPlugIn/QelCodecPlugInInstance.h"

struct QelResourceManager;

// Complexity, scalability and rate levels of a mode, in that order; 0 for a
// level the mode does not hold.
void QelResourceManagerGetModeLevels(const QelVideoOperatingMode* mode, QelUint (&levels)[3]);

// Sources configured for the first time get their settings; sources whose
// new configuration is invalid leave the list.
void QelResourceManagerUpdateSourceActivity(QelResourceManager* manager, QelResourceUpdate* current,
                                            const QelResourceUpdate* update);
// Hands each applied source the differences of its new configuration; true
// when an encoder was called.
QelBool QelResourceManagerUpdateSourceConfiguration(QelResourceManager* manager, QelResourceUpdate* current,
                                                    const QelResourceUpdate* update, QelBool applyToCameras,
                                                    QelBool applyToOthers);
// Tells the encoders of sources left without a usable configuration, and
// of new sources, what they got; true when it told any.
QelBool QelResourceManagerNotifySourceFail(QelResourceManager* manager, QelResourceUpdate* current,
                                           const QelResourceUpdate* update);
// New operating points of sources (matched by encoder tag) go to their
// encoders' pacing controllers.
void QelResourceManagerRequestPaceUpdate(QelResourceManager* manager, QelResourceUpdate* current,
                                         const QelResourceUpdate* update);
void QelResourceManagerSetPaceOperatingPoint(QelResourceManager* manager,
                                             const QelVideoSourceConfiguration* configuration);
// Reports new and changed sinks inside their usage guards.
void QelResourceManagerUpdateSinkConfigurations(QelResourceManager* manager, QelResourceUpdate* current,
                                                const QelResourceUpdate* update);
// Reports a changed number of sinks (never -1).
void QelResourceManagerUpdateSinkCount(QelResourceManager* manager, QelResourceUpdate* current,
                                       const QelResourceUpdate* update);
// Hands a camera's encoder the callback, its current point and the points it
// may choose among; through `encoder` when given, else through the session.
void QelResourceManagerSetPaceCallback(QelResourceManager* manager, const QelString* sourceId,
                                       QelEncoderPlugInResourceManagerCallback callback,
                                       QelCodecPlugInInstance* encoder);
// The callback installed in encoders: `report` is a QelPaceReport.
void QelResourceManagerProcessPaceCallback(void* manager, const void* report);
// Applies a pacing request to the source's configuration; the mode (when
// given) is also kept in the source's constraints for later solves.
void QelResourceManagerProcessPaceOperatingModeChange(QelResourceManager* manager, const QelString* sourceId,
                                                      const QelVideoOperatingMode* mode, QelUint width, QelUint height,
                                                      QelUint frameRate, QelUint bitrate, QelBool resolutionChanged,
                                                      QelBool frameRateChanged, QelBool bitrateChanged,
                                                      QelResourceUpdate* out);

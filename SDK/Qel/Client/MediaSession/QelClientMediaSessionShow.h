// Show and hide requests in both directions: towards the far end for the
// sources this end receives, and from the far end for the local sources it
// receives, which reach the show and hide listeners, the resource manager and
// the source's encoder.
#pragma once

#include "Client/ResourceManager/QelResourceManagerLocalSource.h"
#include "MediaSession/QelClientMediaSessionCore.h"
#include "Rtp/QelRtcpApplicationFeedback.h"

// Asks the far end to show one of its sources that this end receives; the
// parameters may be null. True also for an unknown source (nothing is sent).
QelBool QelClientMediaSessionShowSource(QelClientMediaSession* session, const QelString* sourceId,
                                        const QelLocalSourceShowParameters* parameters);
// Asks the far end to stop sending one of its sources that this end
// receives; true also for an unknown source (nothing is sent).
QelBool QelClientMediaSessionHideSource(QelClientMediaSession* session, const QelString* sourceId);

// The items of a show request: each present group in mask order, then the
// enable item (kind 1, value 1). False without memory.
QelBool QelClientMediaSessionEncodeShowItems(const QelLocalSourceShowParameters* parameters,
                                             QelVector_QelRtcpShowParameter* items);
// Decodes a request's items; false when it has no enable item. A two-word
// group counts only once both of its kinds came.
QelBool QelClientMediaSessionDecodeShowItems(const QelVector_QelRtcpShowParameter* items,
                                             QelLocalSourceShowParameters* parameters, QelBool* enable);
// A show or hide request from the far end for a local source.
QelBool QelClientMediaSessionProcessShowHideLocalSource(QelClientMediaSession* session, const QelString* sourceId,
                                                        QelUint ssrc, const QelRtcpPsfbAfbShow* message);

// Keeps a copy of the parameters in the source's sender (for encoders made
// later) and hands it to its encoder.
void QelClientMediaSessionApplySourceShow(QelClientMediaSession* session, const QelString* sourceId,
                                          const QelLocalSourceShowParameters* parameters);

// What the resource manager asks of the media session that owns it. The
// session fills this table when it builds its manager; the manager never
// reaches into the session otherwise, so the session can link the manager
// without the manager linking the session. Every entry may be null; the
// answers then are those of a session without streams.
#pragma once

#include "Client/ResourceManager/QelPace.h"
#include "Os/QelString.h"
#include "Utils/QelSourceType.h"

// The source type a session reports for an id it has no sender for.
constexpr QelUint QEL_RESOURCE_MANAGER_UNKNOWN_SOURCE_TYPE = 6;

struct QelLocalSourceShowParameters;

struct QelResourceManagerSessionFunctions {
  // The QelSourceType of the source's sender; 6 when there is none.
  QelUint (*getSourceType)(void* session, const QelString* sourceId);
  // Average pixel-rate factors of the session's video encoders and decoders; 0 when none.
  QelUint (*getEncodeFactor)(void* session);
  QelUint (*getDecodeFactor)(void* session);
  // Hands the source's encoder a pacing input through its resource-manager
  // slot; the callback is null when only a new operating point is handed.
  void (*setPaceInput)(void* session, const QelString* sourceId, const QelPaceInput* input,
                       QelEncoderPlugInResourceManagerCallback callback, void* manager);
  // Applies show parameters to the source's sender.
  void (*applyShow)(void* session, const QelString* sourceId, const QelLocalSourceShowParameters* show);
  // Sums of the encoders' minimum and maximum bit rates over the video and
  // interactive audio senders (a sender without an encoder counts -1).
  void (*getSendBitrateSums)(void* session, QelUint* minimum, QelUint* maximum);
  // The source's target encode bit rate and its encoder's minimum bit rate; 0 when unknown.
  QelUint (*getTargetEncodeBitrate)(void* session, const QelString* sourceId);
  QelUint (*getEncoderMinBitrate)(void* session, const QelString* sourceId);
};

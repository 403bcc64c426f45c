// How the conference objects reach the media session of their room or call:
// a small table of the session operations they use, so a room, its remote
// participants and their sources are built and tested apart from the media
// session, and the session fills the table where it is embedded.
#pragma once

#include "Types/QelTypes.h"

struct QelSourceDescription;
struct QelSharedPtr_QelRemoteSourceImpl;
typedef QelSharedPtr_QelRemoteSourceImpl QelRemoteSource;
struct QelSharedPtr_QelMediaCodecImpl;
typedef QelSharedPtr_QelMediaCodecImpl QelMediaCodec;
struct QelClientReceiverStatistics;

struct QelConferenceMedia;

struct QelConferenceMediaFunctions {
  // Creates the receiver of a remote source. On success the session keeps
  // `registration` (a counted copy of the source's handle in its own block)
  // and gives it back through QelRemoteSourceReleaseRegistration when the
  // receiver goes; on failure the caller keeps it. False when no media
  // connection carries the source's type or the receiver cannot be made.
  QelBool (*registerRemoteSource)(QelConferenceMedia* media, const QelSourceDescription* description,
                                  QelRemoteSource* registration, const char* participantName);
  // Drops the receiver of the source with that description, if any.
  void (*unregisterRemoteSource)(QelConferenceMedia* media, const QelSourceDescription* description);
  // Questions to the receiver of the source with that description; each is
  // false when there is no receiver (a media without receivers leaves them
  // null). The codec is the one decoded now, constructed in `codec`.
  QelBool (*getReceiverStatistics)(QelConferenceMedia* media, const QelSourceDescription* description,
                                   QelClientReceiverStatistics* statistics);
  QelBool (*getReceiverCodec)(QelConferenceMedia* media, const QelSourceDescription* description, QelMediaCodec* codec);
  QelBool (*setReceiverSelected)(QelConferenceMedia* media, const QelSourceDescription* description, QelBool selected);
};

struct QelConferenceMedia {
  const QelConferenceMediaFunctions* functions;
};

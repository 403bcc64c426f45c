// The session's eight listener lists, one per event, each a vector of
// (callback, user data) in the order of registration. Rooms and calls
// register while they are being built, before any event can be raised, so
// walking takes no lock. Encoder and decoder events may race with the
// session's stop and are delivered inside a use of the session's usage guard:
// once the guard is stopped they reach nobody. Bandwidth and show/hide events
// arrive with packets and are delivered without the guard.
#pragma once

#include "CodecPlugIn/QelCodecPlugInInstance.h"
#include "Os/QelString.h"
#include "Os/QelUsageGuard.h"
#include "Os/QelVector.h"

struct QelClientMediaSession;
struct QelSourceDescription;
struct QelLocalSourceShowParameters;

// Codec events: the source record embedded in the sender or receiver, the
// source's primary SSRC, the instance, the user data of the entry, and the
// owner value the source was registered with.
typedef void (*QelClientMediaSessionCodecCallback)(QelClientMediaSession* session, const QelSourceDescription* source,
                                                   QelUint ssrc, QelCodecPlugInInstance* instance, void* userData,
                                                   void* owner);
// Bandwidth in bps, -1 when none is known.
typedef void (*QelClientMediaSessionBandwidthCallback)(QelClientMediaSession* session, QelInt bandwidth,
                                                       void* userData);
typedef void (*QelClientMediaSessionSourceShowCallback)(QelClientMediaSession* session, const QelString* sourceId,
                                                        const QelLocalSourceShowParameters* parameters, void* userData);
typedef void (*QelClientMediaSessionSourceHideCallback)(QelClientMediaSession* session, const QelString* sourceId,
                                                        void* userData);

#define QEL_CLIENTMEDIASESSION_LISTENER_DECLARE(Name, Callback) \
  struct QelClientMediaSession##Name##Listener {                \
    Callback callback;                                          \
    void* userData;                                             \
  };                                                            \
  QEL_VECTOR_DECLARE_PLAIN(QelClientMediaSession##Name##Listener)

QEL_CLIENTMEDIASESSION_LISTENER_DECLARE(EncoderCreated, QelClientMediaSessionCodecCallback)
QEL_CLIENTMEDIASESSION_LISTENER_DECLARE(EncoderDestroyed, QelClientMediaSessionCodecCallback)
QEL_CLIENTMEDIASESSION_LISTENER_DECLARE(DecoderCreated, QelClientMediaSessionCodecCallback)
QEL_CLIENTMEDIASESSION_LISTENER_DECLARE(DecoderDestroyed, QelClientMediaSessionCodecCallback)
QEL_CLIENTMEDIASESSION_LISTENER_DECLARE(SendBandwidth, QelClientMediaSessionBandwidthCallback)
QEL_CLIENTMEDIASESSION_LISTENER_DECLARE(RecvBandwidth, QelClientMediaSessionBandwidthCallback)
QEL_CLIENTMEDIASESSION_LISTENER_DECLARE(SourceShow, QelClientMediaSessionSourceShowCallback)
QEL_CLIENTMEDIASESSION_LISTENER_DECLARE(SourceHide, QelClientMediaSessionSourceHideCallback)

#undef QEL_CLIENTMEDIASESSION_LISTENER_DECLARE

struct QelClientMediaSessionListeners {
  QelVector_QelClientMediaSessionEncoderCreatedListener encoderCreated;
  QelVector_QelClientMediaSessionEncoderDestroyedListener encoderDestroyed;
  QelVector_QelClientMediaSessionDecoderCreatedListener decoderCreated;
  QelVector_QelClientMediaSessionDecoderDestroyedListener decoderDestroyed;
  QelVector_QelClientMediaSessionSendBandwidthListener sendBandwidth;
  QelVector_QelClientMediaSessionRecvBandwidthListener recvBandwidth;
  QelVector_QelClientMediaSessionSourceShowListener sourceShow;
  QelVector_QelClientMediaSessionSourceHideListener sourceHide;
};

// Every list empty; nothing is allocated until a listener is added.
QelClientMediaSessionListeners* QelClientMediaSessionListenersConstruct(QelClientMediaSessionListeners* listeners,
                                                                        QelAllocator* allocator);
void QelClientMediaSessionListenersDestruct(QelClientMediaSessionListeners* listeners);

// Appending: the caller holds the session's connection lock. Without memory
// the listener is not added and nothing is reported.
void QelClientMediaSessionListenersAddEncoderCreated(QelClientMediaSessionListeners* listeners,
                                                     QelClientMediaSessionCodecCallback callback, void* userData);
void QelClientMediaSessionListenersAddEncoderDestroyed(QelClientMediaSessionListeners* listeners,
                                                       QelClientMediaSessionCodecCallback callback, void* userData);
void QelClientMediaSessionListenersAddDecoderCreated(QelClientMediaSessionListeners* listeners,
                                                     QelClientMediaSessionCodecCallback callback, void* userData);
void QelClientMediaSessionListenersAddDecoderDestroyed(QelClientMediaSessionListeners* listeners,
                                                       QelClientMediaSessionCodecCallback callback, void* userData);
void QelClientMediaSessionListenersAddSourceShow(QelClientMediaSessionListeners* listeners,
                                                 QelClientMediaSessionSourceShowCallback callback, void* userData);
void QelClientMediaSessionListenersAddSourceHide(QelClientMediaSessionListeners* listeners,
                                                 QelClientMediaSessionSourceHideCallback callback, void* userData);

// Walking, in order of registration; entries without a callback are skipped.
// The codec walks run each callback inside a use of the guard.
void QelClientMediaSessionListenersNotifyEncoderCreated(QelClientMediaSessionListeners* listeners, QelUsageGuard* guard,
                                                        QelClientMediaSession* session,
                                                        const QelSourceDescription* source, QelUint ssrc,
                                                        QelCodecPlugInInstance* encoder, void* owner);
void QelClientMediaSessionListenersNotifyEncoderDestroyed(QelClientMediaSessionListeners* listeners,
                                                          QelUsageGuard* guard, QelClientMediaSession* session,
                                                          const QelSourceDescription* source, QelUint ssrc,
                                                          QelCodecPlugInInstance* encoder, void* owner);
void QelClientMediaSessionListenersNotifyDecoderCreated(QelClientMediaSessionListeners* listeners, QelUsageGuard* guard,
                                                        QelClientMediaSession* session,
                                                        const QelSourceDescription* source, QelUint ssrc,
                                                        QelCodecPlugInInstance* decoder, void* owner);
void QelClientMediaSessionListenersNotifyDecoderDestroyed(QelClientMediaSessionListeners* listeners,
                                                          QelUsageGuard* guard, QelClientMediaSession* session,
                                                          const QelSourceDescription* source, QelUint ssrc,
                                                          QelCodecPlugInInstance* decoder, void* owner);
void QelClientMediaSessionListenersNotifySendBandwidth(QelClientMediaSessionListeners* listeners,
                                                       QelClientMediaSession* session, QelInt bandwidth);
void QelClientMediaSessionListenersNotifyRecvBandwidth(QelClientMediaSessionListeners* listeners,
                                                       QelClientMediaSession* session, QelInt bandwidth);
void QelClientMediaSessionListenersNotifySourceShow(QelClientMediaSessionListeners* listeners,
                                                    QelClientMediaSession* session, const QelString* sourceId,
                                                    const QelLocalSourceShowParameters* parameters);
void QelClientMediaSessionListenersNotifySourceHide(QelClientMediaSessionListeners* listeners,
                                                    QelClientMediaSession* session, const QelString* sourceId);

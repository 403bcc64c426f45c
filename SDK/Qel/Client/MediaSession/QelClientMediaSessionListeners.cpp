#include "MediaSession/QelClientMediaSessionListeners.h"

#include "Os/QelElementTraits.h"
#include "Os/QelVectorDefine.h"

QEL_PLAIN_ELEMENT(QelClientMediaSessionEncoderCreatedListener)
QEL_PLAIN_ELEMENT(QelClientMediaSessionEncoderDestroyedListener)
QEL_PLAIN_ELEMENT(QelClientMediaSessionDecoderCreatedListener)
QEL_PLAIN_ELEMENT(QelClientMediaSessionDecoderDestroyedListener)
QEL_PLAIN_ELEMENT(QelClientMediaSessionSendBandwidthListener)
QEL_PLAIN_ELEMENT(QelClientMediaSessionRecvBandwidthListener)
QEL_PLAIN_ELEMENT(QelClientMediaSessionSourceShowListener)
QEL_PLAIN_ELEMENT(QelClientMediaSessionSourceHideListener)

QEL_VECTOR_DEFINE(QelClientMediaSessionEncoderCreatedListener)
QEL_VECTOR_DEFINE(QelClientMediaSessionEncoderDestroyedListener)
QEL_VECTOR_DEFINE(QelClientMediaSessionDecoderCreatedListener)
QEL_VECTOR_DEFINE(QelClientMediaSessionDecoderDestroyedListener)
QEL_VECTOR_DEFINE(QelClientMediaSessionSendBandwidthListener)
QEL_VECTOR_DEFINE(QelClientMediaSessionRecvBandwidthListener)
QEL_VECTOR_DEFINE(QelClientMediaSessionSourceShowListener)
QEL_VECTOR_DEFINE(QelClientMediaSessionSourceHideListener)

namespace {

// Begin and end are read once: a listener appended during a walk (which the
// registration order rules out) would be missed rather than half seen.
template <class Vector, class Call>
void ListenersWalk(const Vector* list, QelUsageGuard* guard, Call call) {
  auto* const end = list->end;
  for (auto* entry = list->begin; entry != end; ++entry) {
    if (guard != nullptr && !QelUsageGuardAcquire(guard)) continue;
    if (entry->callback != nullptr) call(entry->callback, entry->userData);
    if (guard != nullptr) QelUsageGuardRelease(guard);
  }
}

template <class Vector>
void ListenersWalkCodec(const Vector* list, QelUsageGuard* guard, QelClientMediaSession* session,
                        const QelSourceDescription* source, QelUint ssrc, QelCodecPlugInInstance* instance,
                        void* owner) {
  ListenersWalk(list, guard, [&](QelClientMediaSessionCodecCallback callback, void* userData) {
    callback(session, source, ssrc, instance, userData, owner);
  });
}

template <class Vector>
void ListenersWalkBandwidth(const Vector* list, QelClientMediaSession* session, QelInt bandwidth) {
  ListenersWalk(list, nullptr, [&](QelClientMediaSessionBandwidthCallback callback, void* userData) {
    callback(session, bandwidth, userData);
  });
}

}  // namespace

QelClientMediaSessionListeners* QelClientMediaSessionListenersConstruct(QelClientMediaSessionListeners* listeners,
                                                                        QelAllocator* allocator) {
  QelVector_QelClientMediaSessionEncoderCreatedListenerConstructDefault(&listeners->encoderCreated, allocator);
  QelVector_QelClientMediaSessionEncoderDestroyedListenerConstructDefault(&listeners->encoderDestroyed, allocator);
  QelVector_QelClientMediaSessionDecoderCreatedListenerConstructDefault(&listeners->decoderCreated, allocator);
  QelVector_QelClientMediaSessionDecoderDestroyedListenerConstructDefault(&listeners->decoderDestroyed, allocator);
  QelVector_QelClientMediaSessionSendBandwidthListenerConstructDefault(&listeners->sendBandwidth, allocator);
  QelVector_QelClientMediaSessionRecvBandwidthListenerConstructDefault(&listeners->recvBandwidth, allocator);
  QelVector_QelClientMediaSessionSourceShowListenerConstructDefault(&listeners->sourceShow, allocator);
  QelVector_QelClientMediaSessionSourceHideListenerConstructDefault(&listeners->sourceHide, allocator);
  return listeners;
}

void QelClientMediaSessionListenersDestruct(QelClientMediaSessionListeners* listeners) {
  QelVector_QelClientMediaSessionSourceHideListenerDestruct(&listeners->sourceHide);
  QelVector_QelClientMediaSessionSourceShowListenerDestruct(&listeners->sourceShow);
  QelVector_QelClientMediaSessionRecvBandwidthListenerDestruct(&listeners->recvBandwidth);
  QelVector_QelClientMediaSessionSendBandwidthListenerDestruct(&listeners->sendBandwidth);
  QelVector_QelClientMediaSessionDecoderDestroyedListenerDestruct(&listeners->decoderDestroyed);
  QelVector_QelClientMediaSessionDecoderCreatedListenerDestruct(&listeners->decoderCreated);
  QelVector_QelClientMediaSessionEncoderDestroyedListenerDestruct(&listeners->encoderDestroyed);
  QelVector_QelClientMediaSessionEncoderCreatedListenerDestruct(&listeners->encoderCreated);
}

void QelClientMediaSessionListenersAddEncoderCreated(QelClientMediaSessionListeners* listeners,
                                                     QelClientMediaSessionCodecCallback callback, void* userData) {
  const QelClientMediaSessionEncoderCreatedListener entry = {callback, userData};
  QelVector_QelClientMediaSessionEncoderCreatedListenerPushBack(&listeners->encoderCreated, &entry);
}

void QelClientMediaSessionListenersAddEncoderDestroyed(QelClientMediaSessionListeners* listeners,
                                                       QelClientMediaSessionCodecCallback callback, void* userData) {
  const QelClientMediaSessionEncoderDestroyedListener entry = {callback, userData};
  QelVector_QelClientMediaSessionEncoderDestroyedListenerPushBack(&listeners->encoderDestroyed, &entry);
}

void QelClientMediaSessionListenersAddDecoderCreated(QelClientMediaSessionListeners* listeners,
                                                     QelClientMediaSessionCodecCallback callback, void* userData) {
  const QelClientMediaSessionDecoderCreatedListener entry = {callback, userData};
  QelVector_QelClientMediaSessionDecoderCreatedListenerPushBack(&listeners->decoderCreated, &entry);
}

void QelClientMediaSessionListenersAddDecoderDestroyed(QelClientMediaSessionListeners* listeners,
                                                       QelClientMediaSessionCodecCallback callback, void* userData) {
  const QelClientMediaSessionDecoderDestroyedListener entry = {callback, userData};
  QelVector_QelClientMediaSessionDecoderDestroyedListenerPushBack(&listeners->decoderDestroyed, &entry);
}

void QelClientMediaSessionListenersAddSourceShow(QelClientMediaSessionListeners* listeners,
                                                 QelClientMediaSessionSourceShowCallback callback, void* userData) {
  const QelClientMediaSessionSourceShowListener entry = {callback, userData};
  QelVector_QelClientMediaSessionSourceShowListenerPushBack(&listeners->sourceShow, &entry);
}

void QelClientMediaSessionListenersAddSourceHide(QelClientMediaSessionListeners* listeners,
                                                 QelClientMediaSessionSourceHideCallback callback, void* userData) {
  const QelClientMediaSessionSourceHideListener entry = {callback, userData};
  QelVector_QelClientMediaSessionSourceHideListenerPushBack(&listeners->sourceHide, &entry);
}

void QelClientMediaSessionListenersNotifyEncoderCreated(QelClientMediaSessionListeners* listeners, QelUsageGuard* guard,
                                                        QelClientMediaSession* session,
                                                        const QelSourceDescription* source, QelUint ssrc,
                                                        QelCodecPlugInInstance* encoder, void* owner) {
  ListenersWalkCodec(&listeners->encoderCreated, guard, session, source, ssrc, encoder, owner);
}

void QelClientMediaSessionListenersNotifyEncoderDestroyed(QelClientMediaSessionListeners* listeners,
                                                          QelUsageGuard* guard, QelClientMediaSession* session,
                                                          const QelSourceDescription* source, QelUint ssrc,
                                                          QelCodecPlugInInstance* encoder, void* owner) {
  ListenersWalkCodec(&listeners->encoderDestroyed, guard, session, source, ssrc, encoder, owner);
}

void QelClientMediaSessionListenersNotifyDecoderCreated(QelClientMediaSessionListeners* listeners, QelUsageGuard* guard,
                                                        QelClientMediaSession* session,
                                                        const QelSourceDescription* source, QelUint ssrc,
                                                        QelCodecPlugInInstance* decoder, void* owner) {
  ListenersWalkCodec(&listeners->decoderCreated, guard, session, source, ssrc, decoder, owner);
}

void QelClientMediaSessionListenersNotifyDecoderDestroyed(QelClientMediaSessionListeners* listeners,
                                                          QelUsageGuard* guard, QelClientMediaSession* session,
                                                          const QelSourceDescription* source, QelUint ssrc,
                                                          QelCodecPlugInInstance* decoder, void* owner) {
  ListenersWalkCodec(&listeners->decoderDestroyed, guard, session, source, ssrc, decoder, owner);
}

void QelClientMediaSessionListenersNotifySendBandwidth(QelClientMediaSessionListeners* listeners,
                                                       QelClientMediaSession* session, QelInt bandwidth) {
  ListenersWalkBandwidth(&listeners->sendBandwidth, session, bandwidth);
}

void QelClientMediaSessionListenersNotifyRecvBandwidth(QelClientMediaSessionListeners* listeners,
                                                       QelClientMediaSession* session, QelInt bandwidth) {
  ListenersWalkBandwidth(&listeners->recvBandwidth, session, bandwidth);
}

void QelClientMediaSessionListenersNotifySourceShow(QelClientMediaSessionListeners* listeners,
                                                    QelClientMediaSession* session, const QelString* sourceId,
                                                    const QelLocalSourceShowParameters* parameters) {
  ListenersWalk(&listeners->sourceShow, nullptr, [&](QelClientMediaSessionSourceShowCallback callback, void* userData) {
    callback(session, sourceId, parameters, userData);
  });
}

void QelClientMediaSessionListenersNotifySourceHide(QelClientMediaSessionListeners* listeners,
                                                    QelClientMediaSession* session, const QelString* sourceId) {
  ListenersWalk(&listeners->sourceHide, nullptr, [&](QelClientMediaSessionSourceHideCallback callback, void* userData) {
    callback(session, sourceId, userData);
  });
}

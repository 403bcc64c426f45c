#include "Client/Conference/QelLocalSource.h"

#include "Media/QelPayloadFormat.h"
#include "Os/QelSharedPtrTraits.h"
#include "Os/QelVectorDefine.h"
#include "Utils/QelSourceType.h"

#include <cstdio>
#include <new>

QEL_SHAREDPTR_ELEMENT(QelLocalSourceImpl)
QEL_VECTOR_DEFINE(QelLocalSource)

namespace {

void LocalSourceDestroy(QelLocalSourceImpl* source, QelAllocator* allocator) {
  QelLocalSourceSettingsDestruct(&source->settings);
  QelSourceDescriptionDestruct(&source->description);
  QelMutexDestruct(&source->lock);
  QelAllocatorDeallocate(allocator, source, sizeof *source);
}

// The id text of the source, copied under its lock.
void LocalSourceIdText(QelLocalSourceImpl* s, QelString* id) {
  QelMutexLock(&s->lock);
  QelStringConstructCopy(id, &s->description.id);
  QelMutexUnlock(&s->lock);
}

}  // namespace

QelLocalSource* QelLocalSourceConstruct(QelLocalSource* source, QelSourceType type, const char* name,
                                        void* deviceContext, QelClientMediaSession* session,
                                        QelLocalSourceListener* owner, QelAllocator* allocator) {
  auto* s = static_cast<QelLocalSourceImpl*>(QelAllocatorAllocate(allocator, sizeof(QelLocalSourceImpl)));
  if (s == nullptr) return nullptr;
  new (s) QelLocalSourceImpl{};
  QelMutexConstruct(&s->lock);
  QelString id;
  if (!QelStringConstructCStr(&id, "0", allocator)) {
    QelMutexDestruct(&s->lock);
    QelAllocatorDeallocate(allocator, s, sizeof *s);
    return nullptr;
  }
  const QelBool described = QelSourceDescriptionConstruct(&s->description, type, &id, allocator) != nullptr;
  QelStringDestruct(&id);
  if (!described || QelLocalSourceSettingsConstruct(&s->settings, type, allocator) == nullptr) {
    if (described) QelSourceDescriptionDestruct(&s->description);
    QelMutexDestruct(&s->lock);
    QelAllocatorDeallocate(allocator, s, sizeof *s);
    return nullptr;
  }
  s->state = QEL_LOCALSOURCESTATE_Stopped;
  s->mediaSession = session;
  s->owner = owner;
  s->deviceContext = deviceContext;
  s->allocator = allocator;
  if ((name != nullptr && !QelStringAssignCStr(&s->description.name, name)) ||
      !QelSharedPtr_QelLocalSourceImplConstruct(source, s, LocalSourceDestroy, allocator)) {
    LocalSourceDestroy(s, allocator);
    return nullptr;
  }
  return source;
}

QelInt QelLocalSourceStart(const QelLocalSource* source) {
  QelLocalSourceImpl* s = source->object;
  QelMutexLock(&s->lock);
  if (s->state != QEL_LOCALSOURCESTATE_Stopped) {
    QelMutexUnlock(&s->lock);
    return QEL_CLIENTMEDIASESSIONREGISTER_NoMemory;
  }
  s->state = QEL_LOCALSOURCESTATE_Starting;
  QelMutexUnlock(&s->lock);
  // The session keeps this copy as the sender's owner value while the
  // source is registered, so a started source lives until it is stopped.
  auto* copy = static_cast<QelLocalSource*>(QelAllocatorAllocate(s->allocator, sizeof(QelLocalSource)));
  if (copy == nullptr) {
    QelMutexLock(&s->lock);
    s->state = QEL_LOCALSOURCESTATE_Stopped;
    QelMutexUnlock(&s->lock);
    return QEL_CLIENTMEDIASESSIONREGISTER_NoMemory;
  }
  QelSharedPtr_QelLocalSourceImplConstructCopy(copy, source);
  const QelUint number = s->owner->functions->nextSourceNumber(s->owner);
  const QelUint secondary = s->owner->functions->nextSourceNumber(s->owner);
  char text[16];
  std::snprintf(text, sizeof text, "%u", number);
  QelMutexLock(&s->lock);
  QelStringAssignCStr(&s->description.id, text);
  QelSourceDescriptionSetPrimarySsrc(&s->description, number);
  QelSourceDescriptionSetSecondarySsrc(&s->description, secondary);
  QelMutexUnlock(&s->lock);

  QelClientMediaSessionRegisterResult result = QEL_CLIENTMEDIASESSIONREGISTER_NoMemory;
  QelClientSender* sender = QelClientMediaSessionRegisterLocalSource(s->mediaSession, &s->description, copy, &result);
  if (sender == nullptr) {
    QelSharedPtr_QelLocalSourceImplDestruct(copy);
    QelAllocatorDeallocate(s->allocator, copy, sizeof *copy);
    QelMutexLock(&s->lock);
    s->state = QEL_LOCALSOURCESTATE_Stopped;
    QelMutexUnlock(&s->lock);
    return result;
  }
  QelClientSenderRelease(sender);
  s->owner->functions->sourceStarted(s->owner, source);
  QelMutexLock(&s->lock);
  s->sender = sender;
  s->state = QEL_LOCALSOURCESTATE_Started;
  QelMutexUnlock(&s->lock);
  return QEL_CLIENTMEDIASESSIONREGISTER_Ok;
}

void QelLocalSourceReleaseRegistration(void* registration) {
  auto* copy = static_cast<QelLocalSource*>(registration);
  QelAllocator* allocator = copy->object->allocator;
  QelSharedPtr_QelLocalSourceImplDestruct(copy);
  QelAllocatorDeallocate(allocator, copy, sizeof *copy);
}

void QelLocalSourceStop(const QelLocalSource* source) {
  QelLocalSourceImpl* s = source->object;
  QelMutexLock(&s->lock);
  if (s->state != QEL_LOCALSOURCESTATE_Started) {
    QelMutexUnlock(&s->lock);
    return;
  }
  s->state = QEL_LOCALSOURCESTATE_Stopping;
  s->sender = nullptr;
  QelMutexUnlock(&s->lock);
  QelString id;
  LocalSourceIdText(s, &id);
  QelClientMediaSessionUnregisterLocalSource(s->mediaSession, &id);
  QelStringDestruct(&id);
  s->owner->functions->sourceStopped(s->owner, source);
  QelMutexLock(&s->lock);
  s->state = QEL_LOCALSOURCESTATE_Stopped;
  QelMutexUnlock(&s->lock);
}

QelLocalSourceState QelLocalSourceGetState(const QelLocalSource* source) {
  QelLocalSourceImpl* s = source->object;
  QelMutexLock(&s->lock);
  const QelLocalSourceState state = s->state;
  QelMutexUnlock(&s->lock);
  return state;
}

void QelLocalSourceShow_(const QelLocalSource* source, const void* showParameters) {
  QelString id;
  LocalSourceIdText(source->object, &id);
  QelClientMediaSessionEnableEncoder(source->object->mediaSession, &id, showParameters);
  QelStringDestruct(&id);
}

QelBool QelLocalSourceHide_(const QelLocalSource* source) {
  QelString id;
  LocalSourceIdText(source->object, &id);
  QelClientMediaSessionDisableEncoder(source->object->mediaSession, &id);
  QelStringDestruct(&id);
  return true;
}

QelClientSenderStatus QelLocalSourceSendFrame(const QelLocalSource* source, const QelSharedPtr_QelMediaFrame* frame) {
  QelString id;
  LocalSourceIdText(source->object, &id);
  const QelClientSenderStatus status = QelClientMediaSessionEncode(source->object->mediaSession, &id, frame);
  QelStringDestruct(&id);
  return status;
}

QelBool QelLocalSourceSelectCodec(const QelLocalSource* source, const QelMediaCodec* codec, QelUint payloadType) {
  QelString id;
  LocalSourceIdText(source->object, &id);
  const QelBool selected = QelClientMediaSessionSelectCodec(source->object->mediaSession, &id, codec, payloadType);
  QelStringDestruct(&id);
  return selected;
}

void QelLocalSourceNegotiateCodec(const QelLocalSource* source, const QelVector_QelMediaDescription* remote) {
  QelLocalSourceImpl* s = source->object;
  QelMediaType mediaType = QEL_MEDIATYPE_Audio;
  // Types that carry no audio or video find no offer.
  const QelBool carried = QelSourceTypeGetMediaType(QelLocalSourceGetType(source), &mediaType);
  QelVector_QelPayloadFormat offered;
  QelVector_QelPayloadFormatConstructDefault(&offered, s->allocator);
  for (const QelMediaDescription* d = remote->begin; carried && d != remote->end && offered.begin == offered.end; ++d) {
    if (d->mediaType != mediaType) continue;
    QelLocalSourceLogOfferedCodecs(QelLocalSourceGetType(source), d);
    for (const QelPayloadFormat* f = d->payloadFormats.begin; f != d->payloadFormats.end; ++f) {
      const QelString* name = &f->codec.object->encodingName;
      if (f->codec.object->mediaType != mediaType || QelStringEqualCStr(name, "ulpfec") ||
          QelStringEqualCStr(name, "rtx")) {
        continue;
      }
      QelVector_QelPayloadFormatPushBack(&offered, f);
    }
  }
  QelBool selected = false;
  if (offered.begin != offered.end) {
    const QelSizeT count = static_cast<QelSizeT>(offered.end - offered.begin);
    QelSizeT choice = s->owner->functions->chooseCodec(s->owner, source, &offered);
    if (choice >= count) choice = 0;
    const QelPayloadFormat* format = &offered.begin[choice];
    selected = QelLocalSourceSelectCodec(source, &format->codec, static_cast<QelUint>(format->payloadType));
  }
  QelVector_QelPayloadFormatDestruct(&offered);
  if (selected) return;
  QelString id;
  LocalSourceIdText(s, &id);
  QelClientMediaSessionStopEncoder(s->mediaSession, &id);
  QelStringDestruct(&id);
}

void QelLocalSourceNotifyChanged(const QelLocalSource* source) {
  source->object->owner->functions->sourceChanged(source->object->owner, source);
}

const char* QelLocalSourceGetId(const QelLocalSource* source) { return QelStringCStr(&source->object->description.id); }

const char* QelLocalSourceGetName(const QelLocalSource* source) {
  return QelStringCStr(&source->object->description.name);
}

QelSourceType QelLocalSourceGetType(const QelLocalSource* source) { return source->object->description.type; }

QelUint QelLocalSourceGetPrimarySsrc(const QelLocalSource* source) {
  QelLocalSourceImpl* s = source->object;
  QelMutexLock(&s->lock);
  const QelUint ssrc = s->description.ssrcs.begin != s->description.ssrcs.end ? s->description.ssrcs.begin->ssrc : 0;
  QelMutexUnlock(&s->lock);
  return ssrc;
}

void* QelLocalSourceGetDeviceContext(const QelLocalSource* source) { return source->object->deviceContext; }

QelBool QelLocalSourceSetName(const QelLocalSource* source, const char* name) {
  QelLocalSourceImpl* s = source->object;
  QelMutexLock(&s->lock);
  const QelBool set = QelStringAssignCStr(&s->description.name, name) != nullptr;
  QelMutexUnlock(&s->lock);
  return set;
}

QelBool QelLocalSourceAppendDescription(const QelLocalSource* source, QelVector_QelSourceDescription* descriptions) {
  QelLocalSourceImpl* s = source->object;
  QelMutexLock(&s->lock);
  const QelBool appended = QelVector_QelSourceDescriptionPushBack(descriptions, &s->description);
  QelMutexUnlock(&s->lock);
  return appended;
}

QelBool QelLocalSourceHasId(const QelLocalSource* source, const QelString* id) {
  QelLocalSourceImpl* s = source->object;
  QelMutexLock(&s->lock);
  const QelBool same = QelStringEqual(&s->description.id, id);
  QelMutexUnlock(&s->lock);
  return same;
}

QelBool QelLocalSourceGetStats(const QelLocalSource* source, QelClientSenderStatistics* statistics) {
  QelLocalSourceImpl* s = source->object;
  QelMutexLock(&s->lock);
  QelClientSender* sender = s->sender;
  if (sender != nullptr) QelClientSenderAcquire(sender);
  QelMutexUnlock(&s->lock);
  if (sender == nullptr) return false;
  QelClientSenderGetStatistics(sender, statistics);
  QelClientSenderRelease(sender);
  return true;
}

QelBool QelLocalSourceVectorFind(const QelVector_QelLocalSource* sources, const QelString* id, QelLocalSource* source) {
  for (const QelLocalSource* s = sources->begin; s != sources->end; ++s) {
    if (QelLocalSourceHasId(s, id)) return QelSharedPtr_QelLocalSourceImplConstructCopy(source, s) != nullptr;
  }
  return false;
}

void QelLocalSourceVectorTake(QelVector_QelLocalSource* sources, const QelLocalSource* source,
                              QelLocalSource* removed) {
  *removed = QelLocalSource{};
  for (QelLocalSource* s = sources->begin; s != sources->end; ++s) {
    if (s->object != source->object) continue;
    *removed = *s;
    *s = QelLocalSource{};
    QelVector_QelLocalSourceErase(sources, s);
    return;
  }
}

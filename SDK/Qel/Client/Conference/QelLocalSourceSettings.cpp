// A local source's capture and encode constraints, which its owner hands to
// the resource manager while the source runs.
#include "Client/Conference/QelLocalSource.h"

QelLocalSourceSettings* QelLocalSourceSettingsConstruct(QelLocalSourceSettings* settings, QelSourceType type,
                                                        QelAllocator* allocator) {
  settings->kind = type == QEL_SOURCETYPE_InteractiveAudio || type == QEL_SOURCETYPE_NoninteractiveAudio
                       ? QEL_LOCALSOURCESETTINGS_Audio
                       : QEL_LOCALSOURCESETTINGS_Video;
  if (QelVideoSourceConstraintsConstruct(&settings->video, allocator) == nullptr) return nullptr;
  if (QelAudioSourceConstraintsConstruct(&settings->audio, allocator) == nullptr) {
    QelVideoSourceConstraintsDestruct(&settings->video);
    return nullptr;
  }
  return settings;
}

void QelLocalSourceSettingsDestruct(QelLocalSourceSettings* settings) {
  QelAudioSourceConstraintsDestruct(&settings->audio);
  QelVideoSourceConstraintsDestruct(&settings->video);
}

QelBool QelLocalSourceGetSettings(const QelLocalSource* source, QelLocalSourceSettings* settings) {
  QelLocalSourceImpl* s = source->object;
  QelMutexLock(&s->lock);
  settings->kind = s->settings.kind;
  const QelBool copied = QelVideoSourceConstraintsAssign(&settings->video, &s->settings.video) != nullptr &&
                         QelAudioSourceConstraintsAssign(&settings->audio, &s->settings.audio) != nullptr;
  QelMutexUnlock(&s->lock);
  return copied;
}

QelBool QelLocalSourceSetSettings(const QelLocalSource* source, const QelLocalSourceSettings* settings) {
  QelLocalSourceImpl* s = source->object;
  QelMutexLock(&s->lock);
  const QelBool copied = settings->kind == QEL_LOCALSOURCESETTINGS_Video
                             ? QelVideoSourceConstraintsAssign(&s->settings.video, &settings->video) != nullptr
                             : QelAudioSourceConstraintsAssign(&s->settings.audio, &settings->audio) != nullptr;
  if (copied) s->settings.kind = settings->kind;
  QelMutexUnlock(&s->lock);
  return copied;
}

QelBool QelLocalSourceGetVideoConstraints(const QelLocalSource* source, QelVideoSourceConstraints* constraints) {
  QelLocalSourceImpl* s = source->object;
  QelMutexLock(&s->lock);
  const QelBool copied = s->settings.kind == QEL_LOCALSOURCESETTINGS_Video &&
                         QelVideoSourceConstraintsAssign(constraints, &s->settings.video) != nullptr &&
                         QelStringAssign(&constraints->sourceId, &s->description.id) != nullptr;
  QelMutexUnlock(&s->lock);
  return copied;
}

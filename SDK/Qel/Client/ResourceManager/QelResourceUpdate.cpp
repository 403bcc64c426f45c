#include "Client/ResourceManager/QelResourceUpdate.h"

#include "CodecConfig/QelVideoCodecCommonConfigAuto.h"
#include "Os/QelElementTraits.h"
#include "Os/QelVectorDefine.h"

QEL_RECORD_ELEMENT(QelVideoSourceConfiguration)
QEL_RECORD_ELEMENT(QelVideoSinkConfiguration)
QEL_PLAIN_ELEMENT(QelAudioSourceConfiguration)

QelVideoSourceConfiguration* QelVideoSourceConfigurationConstruct(QelVideoSourceConfiguration* configuration,
                                                                  const QelString* sourceId,
                                                                  const QelOperatingPoint* point,
                                                                  const QelVideoOperatingMode* mode,
                                                                  const QelUint (&values)[5]) {
  if (QelStringConstructCopy(&configuration->sourceId, sourceId) == nullptr) return nullptr;
  configuration->operatingPoint = *point;
  QelVideoOperatingModeConstructCopy(&configuration->operatingMode, mode);
  configuration->encoderThreads = values[0];
  configuration->bitrate = values[1];
  configuration->paceBitrate = values[2];
  configuration->active = values[3];
  configuration->encoderTag = values[4];
  return configuration;
}

QelVideoSourceConfiguration* QelVideoSourceConfigurationConstructCopy(QelVideoSourceConfiguration* configuration,
                                                                      const QelVideoSourceConfiguration* other) {
  const QelUint values[5] = {other->encoderThreads, other->bitrate, other->paceBitrate, other->active,
                             other->encoderTag};
  return QelVideoSourceConfigurationConstruct(configuration, &other->sourceId, &other->operatingPoint,
                                              &other->operatingMode, values);
}

QelVideoSourceConfiguration* QelVideoSourceConfigurationAssign(QelVideoSourceConfiguration* configuration,
                                                               const QelVideoSourceConfiguration* other) {
  if (QelStringAssign(&configuration->sourceId, &other->sourceId) == nullptr) return nullptr;
  configuration->operatingPoint = other->operatingPoint;
  QelVideoOperatingModeAssign(&configuration->operatingMode, &other->operatingMode);
  configuration->encoderThreads = other->encoderThreads;
  configuration->bitrate = other->bitrate;
  configuration->paceBitrate = other->paceBitrate;
  configuration->active = other->active;
  configuration->encoderTag = other->encoderTag;
  return configuration;
}

void QelVideoSourceConfigurationDestruct(QelVideoSourceConfiguration* configuration) {
  QelVideoOperatingModeDestruct(&configuration->operatingMode);
  QelStringDestruct(&configuration->sourceId);
}

QelBool QelVideoSourceConfigurationEqual(const QelVideoSourceConfiguration* a, const QelVideoSourceConfiguration* b) {
  return QelOperatingPointEqual(&a->operatingPoint, &b->operatingPoint) &&
         QelVideoOperatingModeEqual(&a->operatingMode, &b->operatingMode) && a->encoderThreads == b->encoderThreads &&
         a->bitrate == b->bitrate && a->paceBitrate == b->paceBitrate;
}

QelVideoSinkConfiguration* QelVideoSinkConfigurationConstruct(QelVideoSinkConfiguration* configuration,
                                                              const QelSharedPtr_QelVideoSinkHandle* handle,
                                                              const QelVideoSinkKey* key, QelUint width, QelUint height,
                                                              QelInt64 frameInterval, QelUint64 pixelRate,
                                                              QelUint64 bitrate, QelUint value) {
  if (QelVideoSinkKeyConstructCopy(&configuration->key, key) == nullptr) return nullptr;
  QelSharedPtr_QelVideoSinkHandleConstructCopy(&configuration->handle, handle);
  configuration->width = width;
  configuration->height = height;
  configuration->frameInterval = frameInterval;
  configuration->pixelRate = pixelRate;
  configuration->bitrate = bitrate;
  configuration->value = value;
  return configuration;
}

QelVideoSinkConfiguration* QelVideoSinkConfigurationConstructCopy(QelVideoSinkConfiguration* configuration,
                                                                  const QelVideoSinkConfiguration* other) {
  return QelVideoSinkConfigurationConstruct(configuration, &other->handle, &other->key, other->width, other->height,
                                            other->frameInterval, other->pixelRate, other->bitrate, other->value);
}

QelVideoSinkConfiguration* QelVideoSinkConfigurationAssign(QelVideoSinkConfiguration* configuration,
                                                           const QelVideoSinkConfiguration* other) {
  if (QelVideoSinkKeyAssign(&configuration->key, &other->key) == nullptr) return nullptr;
  QelSharedPtr_QelVideoSinkHandleAssign(&configuration->handle, &other->handle);
  configuration->width = other->width;
  configuration->height = other->height;
  configuration->frameInterval = other->frameInterval;
  configuration->pixelRate = other->pixelRate;
  configuration->bitrate = other->bitrate;
  configuration->value = other->value;
  return configuration;
}

void QelVideoSinkConfigurationDestruct(QelVideoSinkConfiguration* configuration) {
  QelSharedPtr_QelVideoSinkHandleDestruct(&configuration->handle);
  QelVideoSinkKeyDestruct(&configuration->key);
}

QelBool QelVideoSinkConfigurationEqual(const QelVideoSinkConfiguration* a, const QelVideoSinkConfiguration* b) {
  return a->width == b->width && a->height == b->height && a->frameInterval == b->frameInterval &&
         a->pixelRate == b->pixelRate && a->bitrate == b->bitrate;
}

QelAudioSourceConfiguration* QelAudioSourceConfigurationConstruct(QelAudioSourceConfiguration* configuration,
                                                                  const QelUint (&values)[4], QelUint value) {
  for (QelSizeT i = 0; i < 4; ++i) configuration->values[i] = values[i];
  configuration->value = value;
  return configuration;
}

QEL_VECTOR_DEFINE(QelVideoSourceConfiguration)
QEL_VECTOR_DEFINE(QelVideoSinkConfiguration)
QEL_VECTOR_DEFINE(QelAudioSourceConfiguration)

QelResourceUpdate* QelResourceUpdateConstruct(QelResourceUpdate* update, QelAllocator* allocator) {
  QelVector_QelVideoSourceConfigurationConstructDefault(&update->videoSources, allocator);
  QelVector_QelAudioSourceConfigurationConstructDefault(&update->audioSources, allocator);
  QelVector_QelVideoSinkConfigurationConstructDefault(&update->videoSinks, allocator);
  update->videoSinkCount = -1;
  update->decodePixelRate = 0;
  update->audioDecodeRate = 0;
  return update;
}

void QelResourceUpdateDestruct(QelResourceUpdate* update) {
  QelVector_QelVideoSinkConfigurationDestruct(&update->videoSinks);
  QelVector_QelAudioSourceConfigurationDestruct(&update->audioSources);
  QelVector_QelVideoSourceConfigurationDestruct(&update->videoSources);
}

void QelResourceUpdateClear(QelResourceUpdate* update) {
  QelVector_QelVideoSourceConfigurationClear(&update->videoSources);
  QelVector_QelAudioSourceConfigurationClear(&update->audioSources);
  QelVector_QelVideoSinkConfigurationClear(&update->videoSinks);
  update->videoSinkCount = -1;
  update->decodePixelRate = 0;
  update->audioDecodeRate = 0;
}

QelBool QelResourceUpdateSetVideoSources(QelResourceUpdate* update, const QelVector_QelVideoSourceConfiguration* list) {
  return QelVector_QelVideoSourceConfigurationAssign(&update->videoSources, list) != nullptr;
}

QelBool QelResourceUpdateSetAudioSources(QelResourceUpdate* update, const QelVector_QelAudioSourceConfiguration* list) {
  return QelVector_QelAudioSourceConfigurationAssign(&update->audioSources, list) != nullptr;
}

QelBool QelResourceUpdateSetVideoSinks(QelResourceUpdate* update, const QelVector_QelVideoSinkConfiguration* list) {
  return QelVector_QelVideoSinkConfigurationAssign(&update->videoSinks, list) != nullptr;
}

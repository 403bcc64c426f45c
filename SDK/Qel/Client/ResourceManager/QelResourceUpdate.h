// What a solve produces: a configuration for each local video and audio
// source's encoder and for each remote video sink, the number of sinks and
// the decode rates. The manager keeps the configuration last applied.
#pragma once

#include "Client/ResourceManager/QelOperatingPoint.h"
#include "Client/ResourceManager/QelVideoSink.h"
#include "CodecConfig/QelVideoCodecCommonConfigAutoRecords.h"
#include "Os/QelString.h"
#include "Os/QelVector.h"

struct QelVideoSourceConfiguration {
  QelString sourceId;
  QelOperatingPoint operatingPoint;
  QelVideoOperatingMode operatingMode;
  QelUint encoderThreads;
  QelUint bitrate;
  QelUint paceBitrate;
  QelUint active;
  QelUint encoderTag;
};

QelVideoSourceConfiguration* QelVideoSourceConfigurationConstruct(QelVideoSourceConfiguration* configuration,
                                                                  const QelString* sourceId,
                                                                  const QelOperatingPoint* point,
                                                                  const QelVideoOperatingMode* mode,
                                                                  const QelUint (&values)[5]);
QelVideoSourceConfiguration* QelVideoSourceConfigurationConstructCopy(QelVideoSourceConfiguration* configuration,
                                                                      const QelVideoSourceConfiguration* other);
QelVideoSourceConfiguration* QelVideoSourceConfigurationAssign(QelVideoSourceConfiguration* configuration,
                                                               const QelVideoSourceConfiguration* other);
void QelVideoSourceConfigurationDestruct(QelVideoSourceConfiguration* configuration);
// The operating point, the operating mode (the same record) and the first
// three values; not the source id nor the last two values.
QelBool QelVideoSourceConfigurationEqual(const QelVideoSourceConfiguration* a, const QelVideoSourceConfiguration* b);

struct QelVideoSinkConfiguration {
  QelSharedPtr_QelVideoSinkHandle handle;
  QelVideoSinkKey key;
  QelUint width;
  QelUint height;
  QelInt64 frameInterval;
  QelUint64 pixelRate;
  QelUint64 bitrate;
  QelUint value;
};

QelVideoSinkConfiguration* QelVideoSinkConfigurationConstruct(QelVideoSinkConfiguration* configuration,
                                                              const QelSharedPtr_QelVideoSinkHandle* handle,
                                                              const QelVideoSinkKey* key, QelUint width, QelUint height,
                                                              QelInt64 frameInterval, QelUint64 pixelRate,
                                                              QelUint64 bitrate, QelUint value);
QelVideoSinkConfiguration* QelVideoSinkConfigurationConstructCopy(QelVideoSinkConfiguration* configuration,
                                                                  const QelVideoSinkConfiguration* other);
QelVideoSinkConfiguration* QelVideoSinkConfigurationAssign(QelVideoSinkConfiguration* configuration,
                                                           const QelVideoSinkConfiguration* other);
void QelVideoSinkConfigurationDestruct(QelVideoSinkConfiguration* configuration);
// Size, interval, pixel rate and bit rate; not the key, the handle nor the last value.
QelBool QelVideoSinkConfigurationEqual(const QelVideoSinkConfiguration* a, const QelVideoSinkConfiguration* b);

struct QelAudioSourceConfiguration {
  QelUint values[4];
  QelUint value;
};

QelAudioSourceConfiguration* QelAudioSourceConfigurationConstruct(QelAudioSourceConfiguration* configuration,
                                                                  const QelUint (&values)[4], QelUint value);

QEL_VECTOR_DECLARE(QelVideoSourceConfiguration)
QEL_VECTOR_DECLARE(QelVideoSinkConfiguration)
QEL_VECTOR_DECLARE_PLAIN(QelAudioSourceConfiguration)

struct QelResourceUpdate {
  QelVector_QelVideoSourceConfiguration videoSources;
  QelVector_QelAudioSourceConfiguration audioSources;
  QelVector_QelVideoSinkConfiguration videoSinks;
  QelInt videoSinkCount;  // -1 until a solve sets it
  QelUint64 decodePixelRate;
  QelUint64 audioDecodeRate;
};

QelResourceUpdate* QelResourceUpdateConstruct(QelResourceUpdate* update, QelAllocator* allocator);
void QelResourceUpdateDestruct(QelResourceUpdate* update);
// Empties the three lists (keeping their storage); no sink count, rates 0.
void QelResourceUpdateClear(QelResourceUpdate* update);
inline QelInt QelResourceUpdateGetVideoSinkCount(const QelResourceUpdate* update) { return update->videoSinkCount; }
inline void QelResourceUpdateSetVideoSinkCount(QelResourceUpdate* update, QelInt count) {
  update->videoSinkCount = count;
}
inline void QelResourceUpdateSetDecodePixelRate(QelResourceUpdate* update, QelUint64 rate) {
  update->decodePixelRate = rate;
}
inline void QelResourceUpdateSetAudioDecodeRate(QelResourceUpdate* update, QelUint64 rate) {
  update->audioDecodeRate = rate;
}
QelBool QelResourceUpdateSetVideoSources(QelResourceUpdate* update, const QelVector_QelVideoSourceConfiguration* list);
QelBool QelResourceUpdateSetAudioSources(QelResourceUpdate* update, const QelVector_QelAudioSourceConfiguration* list);
QelBool QelResourceUpdateSetVideoSinks(QelResourceUpdate* update, const QelVector_QelVideoSinkConfiguration* list);

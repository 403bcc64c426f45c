// The records that cross the manager's boundary: the settings handed to a
// source's encoder, and the update request that measurements, show changes,
// encoder changes and encoder pacing hand to the manager's update processing.
#pragma once

#include "Client/ResourceManager/QelOperatingPoint.h"
#include "CodecConfig/QelVideoCodecCommonConfigAutoRecords.h"
#include "Os/QelBitSet.h"
#include "Os/QelVector.h"

struct QelResourceManagerEncoderSettings {
  QelOperatingPoint operatingPoint;     // bit 0
  QelVideoOperatingMode operatingMode;  // bit 1
  QelUint encoderThreads;               // bit 2
  QelUint bitrate;                      // bit 3
  QelUint value;                        // bit 4
  QelBitSet setMask;
};

QelResourceManagerEncoderSettings* QelResourceManagerEncoderSettingsConstruct(
    QelResourceManagerEncoderSettings* settings, QelAllocator* allocator);
void QelResourceManagerEncoderSettingsDestruct(QelResourceManagerEncoderSettings* settings);
void QelResourceManagerEncoderSettingsSetOperatingPoint(QelResourceManagerEncoderSettings* settings,
                                                        const QelOperatingPoint* point);
void QelResourceManagerEncoderSettingsSetOperatingMode(QelResourceManagerEncoderSettings* settings,
                                                       const QelVideoOperatingMode* mode);
void QelResourceManagerEncoderSettingsSetEncoderThreads(QelResourceManagerEncoderSettings* settings, QelUint count);
void QelResourceManagerEncoderSettingsSetBitrate(QelResourceManagerEncoderSettings* settings, QelUint bitrate);
void QelResourceManagerEncoderSettingsSetValue(QelResourceManagerEncoderSettings* settings, QelUint value);

// The manager's record of one local video source (its operations come with
// the manager's source operations); requests refer to them, never own them.
struct QelResourceManagerLocalSource;
typedef QelResourceManagerLocalSource* QelResourceManagerLocalSourcePtr;
QEL_VECTOR_DECLARE_PLAIN(QelResourceManagerLocalSourcePtr)

enum QelResourceManagerUpdateKind : QelUint {
  QEL_RESOURCEUPDATEKIND_Cpu = 0,
  QEL_RESOURCEUPDATEKIND_SendBandwidth = 1,
  QEL_RESOURCEUPDATEKIND_ReceiveBandwidth = 2,
  QEL_RESOURCEUPDATEKIND_ShowChanged = 3,
  QEL_RESOURCEUPDATEKIND_EncoderChanged = 4,
  QEL_RESOURCEUPDATEKIND_SinkCount = 5,
  QEL_RESOURCEUPDATEKIND_Pace = 8,
};

// Usage level of a bandwidth measurement.
enum QelResourceManagerBandwidthLevel : QelUint {
  QEL_BANDWIDTHLEVEL_Low = 0,
  QEL_BANDWIDTHLEVEL_Normal = 1,
  QEL_BANDWIDTHLEVEL_High = 2,
};

struct QelResourceManagerBandwidthMeasurement {
  QelUint usage;      // bits per second
  QelUint available;  // bits per second
  QelUint level;      // QelResourceManagerBandwidthLevel
};

struct QelResourceManagerPaceRequest {
  QelResourceManagerLocalSource* source;
  QelUint width;
  QelUint height;
  QelUint frameRate;
  QelUint bitrate;
  QelVideoOperatingMode operatingMode;  // empty for none
  QelBool changeResolution;
  QelBool changeFrameRate;
  QelBool changeBitrate;
};

struct QelResourceManagerUpdateRequest {
  QelUint previousCpuUsage;  // percent
  QelUint currentCpuUsage;
  QelResourceManagerBandwidthMeasurement send;
  QelResourceManagerBandwidthMeasurement receive;
  QelVector_QelResourceManagerLocalSourcePtr showChanged;
  QelVector_QelResourceManagerLocalSourcePtr encoderChanged;
  QelResourceManagerPaceRequest pace;
  QelBitSet kindMask;
};

// CPU and bandwidth values 0, both levels normal, empty lists and mask.
QelResourceManagerUpdateRequest* QelResourceManagerUpdateRequestConstruct(QelResourceManagerUpdateRequest* request,
                                                                          QelAllocator* allocator);
void QelResourceManagerUpdateRequestDestruct(QelResourceManagerUpdateRequest* request);
void QelResourceManagerUpdateRequestSetCpuUsage(QelResourceManagerUpdateRequest* request, QelUint previous,
                                                QelUint current);
void QelResourceManagerUpdateRequestSetSendBandwidth(QelResourceManagerUpdateRequest* request,
                                                     const QelResourceManagerBandwidthMeasurement* measurement);
void QelResourceManagerUpdateRequestSetReceiveBandwidth(QelResourceManagerUpdateRequest* request,
                                                        const QelResourceManagerBandwidthMeasurement* measurement);
// False (nothing marked) when the reference cannot be appended.
QelBool QelResourceManagerUpdateRequestAddShowChanged(QelResourceManagerUpdateRequest* request,
                                                      QelResourceManagerLocalSource* source);
QelBool QelResourceManagerUpdateRequestAddEncoderChanged(QelResourceManagerUpdateRequest* request,
                                                         QelResourceManagerLocalSource* source);
void QelResourceManagerUpdateRequestMarkSinkCountChanged(QelResourceManagerUpdateRequest* request);
void QelResourceManagerUpdateRequestSetPace(QelResourceManagerUpdateRequest* request,
                                            const QelResourceManagerPaceRequest* pace);
inline QelBool QelResourceManagerUpdateRequestHas(const QelResourceManagerUpdateRequest* request,
                                                  QelResourceManagerUpdateKind kind) {
  return QelBitSetIsSet(&request->kindMask, kind);
}

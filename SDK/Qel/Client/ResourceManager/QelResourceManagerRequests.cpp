#include "Client/ResourceManager/QelResourceManagerRequests.h"

#include "CodecConfig/QelVideoCodecCommonConfigAuto.h"
#include "Os/QelVectorDefine.h"

QEL_PLAIN_ELEMENT(QelResourceManagerLocalSourcePtr)
QEL_VECTOR_DEFINE(QelResourceManagerLocalSourcePtr)

QelResourceManagerEncoderSettings* QelResourceManagerEncoderSettingsConstruct(
    QelResourceManagerEncoderSettings* settings, QelAllocator* allocator) {
  QelOperatingPointConstruct(&settings->operatingPoint, 0, 0, 0);
  settings->operatingMode = QelVideoOperatingMode{};
  settings->encoderThreads = 0;
  settings->bitrate = 0;
  settings->value = 0;
  QelBitSetConstructDefault(&settings->setMask, allocator);
  return settings;
}

void QelResourceManagerEncoderSettingsDestruct(QelResourceManagerEncoderSettings* settings) {
  QelVideoOperatingModeDestruct(&settings->operatingMode);
  QelBitSetDestruct(&settings->setMask);
}

void QelResourceManagerEncoderSettingsSetOperatingPoint(QelResourceManagerEncoderSettings* settings,
                                                        const QelOperatingPoint* point) {
  settings->operatingPoint = *point;
  (void)QelBitSetSet(&settings->setMask, 0);
}

void QelResourceManagerEncoderSettingsSetOperatingMode(QelResourceManagerEncoderSettings* settings,
                                                       const QelVideoOperatingMode* mode) {
  QelVideoOperatingModeAssign(&settings->operatingMode, mode);
  (void)QelBitSetSet(&settings->setMask, 1);
}

void QelResourceManagerEncoderSettingsSetEncoderThreads(QelResourceManagerEncoderSettings* settings, QelUint count) {
  settings->encoderThreads = count;
  (void)QelBitSetSet(&settings->setMask, 2);
}

void QelResourceManagerEncoderSettingsSetBitrate(QelResourceManagerEncoderSettings* settings, QelUint bitrate) {
  settings->bitrate = bitrate;
  (void)QelBitSetSet(&settings->setMask, 3);
}

void QelResourceManagerEncoderSettingsSetValue(QelResourceManagerEncoderSettings* settings, QelUint value) {
  settings->value = value;
  (void)QelBitSetSet(&settings->setMask, 4);
}

QelResourceManagerUpdateRequest* QelResourceManagerUpdateRequestConstruct(QelResourceManagerUpdateRequest* request,
                                                                          QelAllocator* allocator) {
  request->previousCpuUsage = 0;
  request->currentCpuUsage = 0;
  request->send = QelResourceManagerBandwidthMeasurement{0, 0, QEL_BANDWIDTHLEVEL_Normal};
  request->receive = QelResourceManagerBandwidthMeasurement{0, 0, QEL_BANDWIDTHLEVEL_Normal};
  QelVector_QelResourceManagerLocalSourcePtrConstructDefault(&request->showChanged, allocator);
  QelVector_QelResourceManagerLocalSourcePtrConstructDefault(&request->encoderChanged, allocator);
  request->pace = QelResourceManagerPaceRequest{};
  QelBitSetConstructDefault(&request->kindMask, allocator);
  return request;
}

void QelResourceManagerUpdateRequestDestruct(QelResourceManagerUpdateRequest* request) {
  QelBitSetDestruct(&request->kindMask);
  QelVideoOperatingModeDestruct(&request->pace.operatingMode);
  QelVector_QelResourceManagerLocalSourcePtrDestruct(&request->encoderChanged);
  QelVector_QelResourceManagerLocalSourcePtrDestruct(&request->showChanged);
}

void QelResourceManagerUpdateRequestSetCpuUsage(QelResourceManagerUpdateRequest* request, QelUint previous,
                                                QelUint current) {
  request->previousCpuUsage = previous;
  request->currentCpuUsage = current;
  (void)QelBitSetSet(&request->kindMask, QEL_RESOURCEUPDATEKIND_Cpu);
}

void QelResourceManagerUpdateRequestSetSendBandwidth(QelResourceManagerUpdateRequest* request,
                                                     const QelResourceManagerBandwidthMeasurement* measurement) {
  request->send = *measurement;
  (void)QelBitSetSet(&request->kindMask, QEL_RESOURCEUPDATEKIND_SendBandwidth);
}

void QelResourceManagerUpdateRequestSetReceiveBandwidth(QelResourceManagerUpdateRequest* request,
                                                        const QelResourceManagerBandwidthMeasurement* measurement) {
  request->receive = *measurement;
  (void)QelBitSetSet(&request->kindMask, QEL_RESOURCEUPDATEKIND_ReceiveBandwidth);
}

QelBool QelResourceManagerUpdateRequestAddShowChanged(QelResourceManagerUpdateRequest* request,
                                                      QelResourceManagerLocalSource* source) {
  return QelVector_QelResourceManagerLocalSourcePtrPushBack(&request->showChanged, &source) &&
         QelBitSetSet(&request->kindMask, QEL_RESOURCEUPDATEKIND_ShowChanged);
}

QelBool QelResourceManagerUpdateRequestAddEncoderChanged(QelResourceManagerUpdateRequest* request,
                                                         QelResourceManagerLocalSource* source) {
  return QelVector_QelResourceManagerLocalSourcePtrPushBack(&request->encoderChanged, &source) &&
         QelBitSetSet(&request->kindMask, QEL_RESOURCEUPDATEKIND_EncoderChanged);
}

void QelResourceManagerUpdateRequestMarkSinkCountChanged(QelResourceManagerUpdateRequest* request) {
  (void)QelBitSetSet(&request->kindMask, QEL_RESOURCEUPDATEKIND_SinkCount);
}

void QelResourceManagerUpdateRequestSetPace(QelResourceManagerUpdateRequest* request,
                                            const QelResourceManagerPaceRequest* pace) {
  QelVideoOperatingMode mode = request->pace.operatingMode;
  request->pace = *pace;
  // The request holds its own reference to the wanted mode.
  request->pace.operatingMode = mode;
  QelVideoOperatingModeAssign(&request->pace.operatingMode, &pace->operatingMode);
  (void)QelBitSetSet(&request->kindMask, QEL_RESOURCEUPDATEKIND_Pace);
}

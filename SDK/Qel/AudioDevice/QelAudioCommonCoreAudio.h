// Services shared by the capture and playback layers and the device
// managers: their start (use-counted), the system checks (always met here),
// real-time scheduling of a device thread, the endpoint lists by direction
// and the endpoints' master volume (the sound card's mixer, or the null
// device's own setting).
#pragma once

#include "AudioDevice/QelAudioDeviceManagerCoreAudio.h"

QelBool QelAudioCommonCoreAudioInitialize(void);
void QelAudioCommonCoreAudioUninitialize(void);
QelBool QelAudioCommonCoreAudioIsWindowsVersionOrGreater(QelUint major, QelUint minor, QelUint servicePackMajor);
QelBool QelAudioCommonCoreAudioIsVistaOrGreater(void);
QelBool QelAudioCommonCoreAudioGetRenderDevices(QelAudioDeviceManagerCoreAudio* manager,
                                                QelVector_QelAudioDeviceInfo* list);
QelBool QelAudioCommonCoreAudioGetCaptureDevices(QelAudioDeviceManagerCoreAudio* manager,
                                                 QelVector_QelAudioDeviceInfo* list);
// Real-time (FIFO) scheduling for the calling device thread; false, and
// nothing changed, when the process may not have it.
QelBool QelAudioCommonCoreAudioJoinProAudio(void);
// The master volume of the endpoint `id` in percent; false when it has none.
// Both log under the caller's category.
QelBool QelAudioCommonCoreAudioGetMasterVolume(const char* id, QelBool render, QelUint* volume, QelInt category);
QelBool QelAudioCommonCoreAudioSetMasterVolume(const char* id, QelBool render, QelUint volume, QelInt category);

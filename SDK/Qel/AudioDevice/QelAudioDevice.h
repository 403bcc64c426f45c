// The receive side and the audio devices: the jitter buffer and its ring,
// streams, mixer and limiter, the DTMF tone generator, playback streams and
// the playback device, audio device records, and the Linux device layer
// (ALSA endpoints, udev endpoint notifications, the clocked null device),
// the microphone capturer with its debug recordings and the capturer manager.
#pragma once

#include "AudioDevice/QelAudioBuffer.h"
#include "AudioDevice/QelAudioBufferStateCalculator.h"
#include "AudioDevice/QelAudioBufferStatistics.h"
#include "AudioDevice/QelAudioCapturer.h"
#include "AudioDevice/QelAudioCapturerCoreAudio.h"
#include "AudioDevice/QelAudioCapturerManager.h"
#include "AudioDevice/QelAudioClock.h"
#include "AudioDevice/QelAudioCommonCoreAudio.h"
#include "AudioDevice/QelAudioDeviceInfo.h"
#include "AudioDevice/QelAudioDeviceManagerCoreAudio.h"
#include "AudioDevice/QelAudioEndpointNotifications.h"
#include "AudioDevice/QelAudioGenericFile.h"
#include "AudioDevice/QelAudioLimiter.h"
#include "AudioDevice/QelAudioManagerCore.h"
#include "AudioDevice/QelAudioManagerPlatform.h"
#include "AudioDevice/QelAudioMixer.h"
#include "AudioDevice/QelAudioNullDevice.h"
#include "AudioDevice/QelAudioPcm.h"
#include "AudioDevice/QelAudioPlaybackDevice.h"
#include "AudioDevice/QelAudioPlaybackDeviceCoreAudio.h"
#include "AudioDevice/QelAudioPlaybackManager.h"
#include "AudioDevice/QelAudioPlaybackStream.h"
#include "AudioDevice/QelAudioRecording.h"
#include "AudioDevice/QelAudioRecordingFolder.h"
#include "AudioDevice/QelAudioRecordingUniqueId.h"
#include "AudioDevice/QelAudioRequestTiming.h"
#include "AudioDevice/QelAudioRingBuffer.h"
#include "AudioDevice/QelAudioStream.h"
#include "AudioDevice/QelAudioTimeStamp.h"
#include "AudioDevice/QelAudioToneGenerator.h"
#include "AudioDevice/QelAudioWaveFileReader.h"
#include "AudioDevice/QelWavFile.h"

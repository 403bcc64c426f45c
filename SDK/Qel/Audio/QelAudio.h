// The audio core: frames and their queues, pools and factories, the byte
// ring between audio threads, level and vector kernels, sample-rate
// conversion (block interpolator, streaming resampler, capture stream
// repacketizer), frame conversion and re-cutting to fixed intervals, G.711
// mu-law and the float mix of playing streams, with the start of the audio
// log categories.
#pragma once

#include "Audio/QelAudioCommon.h"
#include "Audio/QelAudioDataBuffer.h"
#include "Audio/QelAudioFrame.h"
#include "Audio/QelAudioFrameBuffer.h"
#include "Audio/QelAudioFrameConverter.h"
#include "Audio/QelAudioFrameFactory.h"
#include "Audio/QelAudioFrameFifo.h"
#include "Audio/QelAudioFramePool.h"
#include "Audio/QelAudioFrameRepacketizer.h"
#include "Audio/QelAudioG711.h"
#include "Audio/QelAudioInterpolator.h"
#include "Audio/QelAudioLevels.h"
#include "Audio/QelAudioMixFloat.h"
#include "Audio/QelAudioRepacketizer.h"
#include "Audio/QelAudioResampler.h"
#include "Audio/QelAudioSampleFormat.h"
#include "Audio/QelAudioSpinLock.h"
#include "Audio/QelAudioStreamFormat.h"
#include "Audio/QelAudioTimingAnalysis.h"
#include "Audio/QelAudioVector.h"

// The per-thread identifier that debug recordings put into their file names:
// a process-wide map from thread to text under one lock, set up on first use
// and torn down by QelAudioRecordingUninitialize. A recording takes the
// identifier of the thread that constructs it.
#pragma once

#include "Os/QelList.h"
#include "Os/QelPair.h"
#include "Os/QelString.h"
#include "Os/QelThreadId.h"
#include "Os/QelUnordered.h"

QEL_PAIR_DECLARE(QelThreadId, QelString)
QEL_LIST_DECLARE(QelPair_QelThreadId__QelString)
QEL_UNORDERED_DECLARE(QelThreadId, QelString)

// Sets the calling thread's identifier to the current local time.
QelBool QelAudioRecordingSetUniqueID(void);
QelBool QelAudioRecordingSetUniqueIDCStr(const char* text);
// A copy of the calling thread's identifier, empty when it has none; false
// when the copy cannot be made.
QelBool QelAudioRecordingGetUniqueID(QelString* id);
// Empties the map; the next use sets it up again.
void QelAudioRecordingUniqueIdUninitialize(void);

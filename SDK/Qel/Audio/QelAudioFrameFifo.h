// The blocking queue of audio frames between threads (the microphone path,
// received audio per participant): QelFifo_QelAudioFrame, over the circular
// buffer of frame handles QelDeque_QelAudioFrame. Pushing queues one more
// reference to the frame; popping hands that reference over.
#pragma once

#include "Audio/QelAudioFrame.h"
#include "Os/QelDeque.h"
#include "Os/QelFifo.h"

QEL_DEQUE_DECLARE(QelAudioFrame)
QEL_FIFO_DECLARE(QelAudioFrame)

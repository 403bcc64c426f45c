// The bounded blocking queue of video frame handles that hands pictures from
// a producing thread to a consuming one (the local camera offers each new
// frame without waiting and its delivery thread pops them). It holds counted
// references: a push adds one, a pop hands the queue's to the caller, and
// frames still queued at destruction are released. The owner stops the queue
// before destroying it, so that no thread is left waiting on it.
#pragma once

#include "Os/QelDeque.h"
#include "Os/QelFifo.h"
#include "Video/QelVideoFrame.h"

QEL_DEQUE_DECLARE(QelVideoFrame)
QEL_FIFO_DECLARE(QelVideoFrame)

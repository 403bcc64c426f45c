#include "Video/QelVideoFrameQueue.h"

#include "Os/QelDequeDefine.h"
#include "Os/QelFifoDefine.h"
#include "Os/QelSharedPtrTraits.h"

QEL_SHAREDPTR_ELEMENT(QelMediaFrame)
QEL_DEQUE_DEFINE(QelVideoFrame)
QEL_FIFO_DEFINE(QelVideoFrame)

#include "Video/QelVideoFrameQueue.h"

#include "Os/QelFifoDefine.h"
#include "Os/QelSharedPtrTraits.h"

QEL_SHAREDPTR_ELEMENT(QelMediaFrame)

QEL_FIFO_DEFINE(QelVideoFrame)

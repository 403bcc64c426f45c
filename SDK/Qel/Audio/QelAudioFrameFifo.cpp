#include "Audio/QelAudioFrameFifo.h"

#include "Os/QelDequeDefine.h"
#include "Os/QelFifoDefine.h"
#include "Os/QelSharedPtrTraits.h"

QEL_SHAREDPTR_ELEMENT(QelMediaFrame)
QEL_DEQUE_DEFINE(QelAudioFrame)
QEL_FIFO_DEFINE(QelAudioFrame)

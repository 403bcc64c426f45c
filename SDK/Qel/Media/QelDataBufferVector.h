// A list of data buffers that share their storage blocks: the NAL units of
// one RTP packet, each a view into the packet.
#pragma once

#include "Os/QelDataBuffer.h"
#include "Os/QelVector.h"

QEL_VECTOR_DECLARE(QelDataBuffer)

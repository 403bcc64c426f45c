// A layer's reference pictures, shared by the layer's records in both
// banks and by quality layers with the layer they refine. Every record
// that points to the list holds one use of it; the last one to let go
// destroys it, so no record is left pointing to freed pictures whichever
// record gives up its buffers first.
#pragma once

#include "H264Common/QelH264Dpb.h"

struct QelH264DecFrameList {
  QelH264Dpb dpb;
  QelUint users;
  QelAllocator* allocator;
};

// A list for numRefFrames references of width x height samples with
// MaxFrameNum maxFrameNum, held once by the caller; null on failure.
QelH264DecFrameList* QelH264DecFrameListCreate(QelAllocator* allocator, QelUint numRefFrames, QelUint width,
                                               QelUint height, QelUint mbCount, QelUint maxFrameNum);
// slot lets go of what it held and holds list (which may be null).
void QelH264DecFrameListShare(QelH264DecFrameList** slot, QelH264DecFrameList* list);
// slot lets go of what it held; the list is destroyed with its last user.
void QelH264DecFrameListRelease(QelH264DecFrameList** slot);

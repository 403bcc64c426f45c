#include "H264Decoder/QelH264DecFrameList.h"

#include <cstring>

QelH264DecFrameList* QelH264DecFrameListCreate(QelAllocator* allocator, QelUint numRefFrames, QelUint width,
                                               QelUint height, QelUint mbCount, QelUint maxFrameNum) {
  if (sizeof(QelH264DecFrameList) > allocator->maxSingleAllocation) return nullptr;
  void* memory = QelAllocatorAllocate(allocator, sizeof(QelH264DecFrameList));
  if (memory == nullptr) return nullptr;
  std::memset(memory, 0, sizeof(QelH264DecFrameList));
  auto* list = static_cast<QelH264DecFrameList*>(memory);
  list->allocator = allocator;
  list->users = 1;
  list->dpb.maxFrameNum = maxFrameNum;
  if (QelH264DpbConstruct(&list->dpb, numRefFrames, width, height, mbCount, false, 0, allocator) == nullptr) {
    QelAllocatorDeallocate(allocator, memory, sizeof(QelH264DecFrameList));
    return nullptr;
  }
  return list;
}

void QelH264DecFrameListShare(QelH264DecFrameList** slot, QelH264DecFrameList* list) {
  if (*slot == list) return;
  if (list != nullptr) ++list->users;
  QelH264DecFrameListRelease(slot);
  *slot = list;
}

void QelH264DecFrameListRelease(QelH264DecFrameList** slot) {
  QelH264DecFrameList* list = *slot;
  *slot = nullptr;
  if (list == nullptr || --list->users > 0) return;
  QelH264DpbDestruct(&list->dpb);
  QelAllocatorDeallocate(list->allocator, list, sizeof(QelH264DecFrameList));
}

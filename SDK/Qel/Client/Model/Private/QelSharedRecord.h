// Records held only through shared pointers: the record lives in a block of
// its own from the allocator given at creation, and the pointer's deleter
// destroys it and gives the block back to that allocator.
#pragma once

#include "Os/QelAllocator.h"

namespace qel::model {

template <class Record, void (*kDestruct)(Record*)>
void DeleteSharedRecord(Record* record, QelAllocator* allocator) {
  kDestruct(record);
  QelAllocatorDeallocate(allocator, record, sizeof(Record));
}

// Takes a block, lets `construct` build the record in it and shares it with
// `share` (the pointer's ConstructWithDeleter). Null, with the block given
// back, when any step fails.
template <class Shared, class Record, void (*kDestruct)(Record*), class Construct>
Shared* CreateSharedRecord(Shared* shared, QelAllocator* allocator, Construct construct,
                           Shared* (*share)(Shared*, Record*, void (*)(Record*, QelAllocator*), QelAllocator*)) {
  auto* record = static_cast<Record*>(QelAllocatorAllocate(allocator, sizeof(Record)));
  if (record == nullptr) return nullptr;
  if (!construct(record)) {
    QelAllocatorDeallocate(allocator, record, sizeof(Record));
    return nullptr;
  }
  if (share(shared, record, &DeleteSharedRecord<Record, kDestruct>, allocator) == nullptr) {
    kDestruct(record);
    QelAllocatorDeallocate(allocator, record, sizeof(Record));
    return nullptr;
  }
  return shared;
}

}  // namespace qel::model

// A release callback for frames over external buffers that records its calls.
#pragma once

#include "Types/QelTypes.h"

namespace qel::test {

struct ReleaseLog {
  int calls = 0;
  QelUint8* data = nullptr;
  QelUint size = 0;
};

// The release callback; the context is a ReleaseLog.
inline void RecordRelease(QelUint8* data, QelUint size, void* context) {
  auto* log = static_cast<ReleaseLog*>(context);
  ++log->calls;
  log->data = data;
  log->size = size;
}

}  // namespace qel::test

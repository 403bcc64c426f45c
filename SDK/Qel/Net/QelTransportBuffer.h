// One (pointer, length) piece of a gather send, laid out like the system's
// iovec so that a piece array goes to sendmsg unchanged.
#pragma once

#include "Types/QelTypes.h"

struct QelTransportBuffer {
  const void* data;
  QelSizeT length;
};

// A socket's receiver: Start sets it and Stop clears it on the user's thread
// while network threads read it for each event, so both sides go through
// atomic loads and stores.
#pragma once

#include "Net/QelTransportPlugIn.h"

#include <atomic>

namespace qel::net {

inline QelTransportReceiver* LoadReceiver(QelTransportReceiver*& slot) {
  return std::atomic_ref<QelTransportReceiver*>(slot).load(std::memory_order_acquire);
}

inline void StoreReceiver(QelTransportReceiver*& slot, QelTransportReceiver* receiver) {
  std::atomic_ref<QelTransportReceiver*>(slot).store(receiver, std::memory_order_release);
}

}  // namespace qel::net

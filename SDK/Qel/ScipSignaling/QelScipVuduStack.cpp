#include "ScipSignaling/QelScipVuduStack.h"

namespace {

QelScipVuduStackFactory vuduFactory = nullptr;

}  // namespace

void QelScipSignalingSetVuduStackFactory(QelScipVuduStackFactory factory) {
  __atomic_store_n(&vuduFactory, factory, __ATOMIC_RELEASE);
}

QelScipVuduStackFactory QelScipSignalingGetVuduStackFactory(void) {
  return __atomic_load_n(&vuduFactory, __ATOMIC_ACQUIRE);
}

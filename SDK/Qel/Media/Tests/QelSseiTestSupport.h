// Hand-built scalability SEIs for the tests of what reads them.
#pragma once

#include "Media/QelSseiModel.h"

#include <initializer_list>

namespace qel::test {

// A scalability SEI announcing the layers (layer id, temporal, dependency,
// quality) in the order given.
inline QelSsei MakeSsei(QelAllocator* allocator, std::initializer_list<QelSseiLayer> layers) {
  QelSsei ssei{};
  ssei.allocator = allocator;
  for (QelSseiLayer layer : layers) ssei.layers[ssei.layerCount++] = layer;
  return ssei;
}

}  // namespace qel::test

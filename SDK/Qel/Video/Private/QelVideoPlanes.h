// The destination planes of an I420 picture and where a sample lands when a
// plane is turned, shared by the conversion kernels.
#pragma once

#include "Video/Private/QelVideoBlockWalk.h"

namespace qel::video {

struct I420Planes {
  QelUint8* y;
  QelInt yStride;
  QelUint8* u;
  QelInt uStride;
  QelUint8* v;
  QelInt vStride;
};

struct Rotated {
  QelUint column, row;
};

// Where sample (x, y) of a width x height plane lands once turned clockwise;
// any rotation other than 90, 180 and 270 leaves it in place.
inline Rotated Rotate(QelUint x, QelUint y, QelUint width, QelUint height, QelInt rotation) {
  switch (rotation) {
    case 90: return {height - 1 - y, x};
    case 180: return {width - 1 - x, height - 1 - y};
    case 270: return {y, width - 1 - x};
    default: return {x, y};
  }
}

}  // namespace qel::video

#include "Video/QelVideoBlockCopy.h"

#include "Video/Private/QelVideoBlockWalk.h"

#include <cstring>

namespace {

using qel::video::Row;

template <class T>
void Copy(const T* src, QelInt srcStride, T* dst, QelInt dstStride, QelUint width, QelUint height) {
  for (QelUint r = 0; r < height; ++r) std::memcpy(Row(dst, dstStride, r), Row(src, srcStride, r), width * sizeof(T));
}

template <class T>
void Fill(T* dst, QelInt stride, QelUint width, QelUint height, T value) {
  for (QelUint r = 0; r < height; ++r) {
    T* row = Row(dst, stride, r);
    for (QelUint c = 0; c < width; ++c) row[c] = value;
  }
}

// The fixed sizes are the general loops with constant bounds, which the
// compiler unrolls.
template <QelUint W, QelUint H>
void SetBytes(QelUint8* dst, QelInt stride, QelUint value) {
  Fill<QelUint8>(dst, stride, W, H, static_cast<QelUint8>(value));
}

}  // namespace

#define QEL_VIDEO_DEFINE_BLOCK_COPY_(W, H)                                                                 \
  void QelCopy##W##x##H##_C(const QelUint8* src, QelInt srcStride, QelUint8* dst, QelInt dstStride) {      \
    Copy(src, srcStride, dst, dstStride, W, H);                                                            \
  }                                                                                                        \
  void QelCopy##W##x##H##Int16_C(const QelInt16* src, QelInt srcStride, QelInt16* dst, QelInt dstStride) { \
    Copy(src, srcStride, dst, dstStride, W, H);                                                            \
  }                                                                                                        \
  void QelMemZero##W##x##H##_C(QelUint8* dst, QelInt stride) { Fill<QelUint8>(dst, stride, W, H, 0); }     \
  void QelMemZero##W##x##H##Int16_C(QelInt16* dst, QelInt stride) { Fill<QelInt16>(dst, stride, W, H, 0); }
QEL_VIDEO_BLOCK_SIZES(QEL_VIDEO_DEFINE_BLOCK_COPY_)

void QelCopyWxH_(const QelUint8* src, QelInt srcStride, QelUint8* dst, QelInt dstStride, QelUint width,
                 QelUint height) {
  Copy(src, srcStride, dst, dstStride, width, height);
}

void QelCopyWxHInt16_(const QelInt16* src, QelInt srcStride, QelInt16* dst, QelInt dstStride, QelUint width,
                      QelUint height) {
  Copy(src, srcStride, dst, dstStride, width, height);
}

void QelMemSet8x8_C(QelUint8* dst, QelInt stride, QelUint value) { SetBytes<8, 8>(dst, stride, value); }
void QelMemSet16x16_C(QelUint8* dst, QelInt stride, QelUint value) { SetBytes<16, 16>(dst, stride, value); }
void QelMemSetWxH_C(QelUint8* dst, QelInt stride, QelUint width, QelUint height, QelUint value) {
  Fill<QelUint8>(dst, stride, width, height, static_cast<QelUint8>(value));
}
void QelMemSet2x2_(QelUint8* dst, QelInt stride, QelUint value) { SetBytes<2, 2>(dst, stride, value); }
void QelMemSet4x4_(QelUint8* dst, QelInt stride, QelUint value) { SetBytes<4, 4>(dst, stride, value); }
void QelMemSet4x8_(QelUint8* dst, QelInt stride, QelUint value) { SetBytes<4, 8>(dst, stride, value); }
void QelMemSet8x4_(QelUint8* dst, QelInt stride, QelUint value) { SetBytes<8, 4>(dst, stride, value); }
void QelMemSet8x16_(QelUint8* dst, QelInt stride, QelUint value) { SetBytes<8, 16>(dst, stride, value); }
void QelMemSet16x8_(QelUint8* dst, QelInt stride, QelUint value) { SetBytes<16, 8>(dst, stride, value); }
void QelMemSet16x32_(QelUint8* dst, QelInt stride, QelUint value) { SetBytes<16, 32>(dst, stride, value); }
void QelMemSet32x16_(QelUint8* dst, QelInt stride, QelUint value) { SetBytes<32, 16>(dst, stride, value); }
void QelMemSet32x32_(QelUint8* dst, QelInt stride, QelUint value) { SetBytes<32, 32>(dst, stride, value); }
void QelMemSet32x64_(QelUint8* dst, QelInt stride, QelUint value) { SetBytes<32, 64>(dst, stride, value); }
void QelMemSet64x32_(QelUint8* dst, QelInt stride, QelUint value) { SetBytes<64, 32>(dst, stride, value); }
void QelMemSet64x64_(QelUint8* dst, QelInt stride, QelUint value) { SetBytes<64, 64>(dst, stride, value); }

void QelMemZero_C(QelUint8* dst, QelUint size) {
  if (size != 0) std::memset(dst, 0, size);
}

void QelMemZeroDual_(QelUint8* dst1, QelUint8* dst2, QelUint size) {
  QelMemZero_C(dst1, size);
  QelMemZero_C(dst2, size);
}

void QelMemZero2x2_(QelUint8* dst, QelInt stride) { Fill<QelUint8>(dst, stride, 2, 2, 0); }

void QelMemZeroWxH_(QelUint8* dst, QelInt stride, QelUint width, QelUint height) {
  Fill<QelUint8>(dst, stride, width, height, 0);
}

void QelMemZeroWxHInt16_(QelInt16* dst, QelInt stride, QelUint width, QelUint height) {
  Fill<QelInt16>(dst, stride, width, height, 0);
}

void QelMemZeroWxHInt16Dual_(QelInt16* dst1, QelInt16* dst2, QelInt stride, QelUint width, QelUint height) {
  QelMemZeroWxHInt16_(dst1, stride, width, height);
  QelMemZeroWxHInt16_(dst2, stride, width, height);
}

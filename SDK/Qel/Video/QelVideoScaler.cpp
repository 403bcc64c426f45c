#include "Video/QelVideoScaler.h"

#include "Video/Private/QelVideoBlockWalk.h"
#include "Video/QelVideoBlockCopy.h"
#include "Video/QelVideoCommonOptimizedFunctions.h"

#include <cmath>
#include <cstring>
#include <mutex>
#include <numeric>

namespace {

using qel::video::Row;

constexpr QelSizeT kSincSize = 16384;
constexpr QelUint kTaps = 8;

struct SincTable {
  QelInt16 values[kSincSize];
  QelInt16 differences[kSincSize];
};

// Built under a once-flag: two threads making their first scalers together
// both wait for one complete table.
SincTable sinc;
std::once_flag sincBuilt;

void BuildSinc() {
  constexpr double kPi = 3.14159265358979323846;
  sinc.values[0] = 27197;
  for (QelSizeT i = 1; i < kSincSize; ++i) {
    const float x = static_cast<float>(i) / 1024.0f;
    const float w = 16.0f - x;
    const float window = 0.3635819f - 0.4891775f * static_cast<float>(std::cos(2 * kPi * w / 32)) +
                         0.1365995f * static_cast<float>(std::cos(4 * kPi * w / 32)) -
                         0.0106411f * static_cast<float>(std::cos(6 * kPi * w / 32));
    const float value = window * static_cast<float>(std::sin(2.607522 * x)) / static_cast<float>(kPi * x) * 32768.0f;
    sinc.values[i] = static_cast<QelInt16>(std::fmin(value, 32767.0f));
  }
  for (QelSizeT i = 0; i + 2 < kSincSize; ++i) {
    sinc.differences[i] = static_cast<QelInt16>(sinc.values[i + 1] - sinc.values[i]);
  }
  sinc.differences[kSincSize - 2] = sinc.differences[kSincSize - 1] = 0;
}

const SincTable& Sinc() {
  std::call_once(sincBuilt, BuildSinc);
  return sinc;
}

QelInt8 SincAt(const SincTable& table, QelUint64 position) {
  const QelSizeT i = static_cast<QelSizeT>(position >> 16);
  const QelInt g = static_cast<QelInt16>(static_cast<QelUint16>(position));
  return static_cast<QelInt8>((table.values[i] + ((table.differences[i] * g) >> 16)) >> 10);
}

// The phases of a filter from in to out samples; false when there would be
// more than the maximum, or a phase with no weight.
bool BuildFilter(QelVideoScalerFilter* filter, QelUint in, QelUint out, QelAllocator* allocator) {
  const SincTable& table = Sinc();
  const QelUint64 ratio = (QelUint64{out} << 32) / (QelUint64{in} << 16);
  const QelUint64 step = std::min<QelUint64>(ratio, 65536) << 10;
  const QelUint64 phases = std::lcm(QelUint64{in}, QelUint64{out}) / in;
  if (phases > QEL_VIDEO_SCALER_MAX_PHASES) return false;
  auto* c = static_cast<QelInt8*>(QelAllocatorAllocate(allocator, phases * kTaps));
  if (c == nullptr) return false;
  for (QelUint64 p = 0; p < phases; ++p) {
    const QelUint64 e = (out + p * in - 1) % out + 1;
    const QelUint64 fraction = ((out - e) << 32) / (QelUint64{out} << 16);
    const QelUint64 l = (fraction * step) >> 16;
    QelInt8* phase = c + p * kTaps;
    for (QelUint t = 0; t < 4; ++t) {
      phase[t] = SincAt(table, (4 - t) * step - l);
      phase[4 + t] = SincAt(table, l + t * step);
    }
    QelInt sum = 0;
    for (QelUint t = 0; t < kTaps; ++t) sum += phase[t];
    if (sum == 0) {
      QelAllocatorDeallocate(allocator, c, phases * kTaps);
      return false;
    }
    QelInt normalised = 0;
    for (QelUint t = 0; t < kTaps; ++t) {
      phase[t] = static_cast<QelInt8>((64 * phase[t] + (sum >> 1)) / sum);
      normalised += phase[t];
    }
    phase[3] = static_cast<QelInt8>(phase[3] + 64 - normalised);
  }
  *filter = QelVideoScalerFilter{allocator, static_cast<QelUint>(phases), c};
  return true;
}

void ReleaseFilter(QelVideoScalerFilter* filter) {
  if (filter->coefficients != nullptr) {
    QelAllocatorDeallocate(filter->allocator, filter->coefficients, QelSizeT{filter->phaseCount} * kTaps);
  }
  *filter = QelVideoScalerFilter{};
}

void Horizontal(const QelVideoScalerFilter& f, const QelUint8* src, QelInt srcPitch, QelUint srcWidth, QelUint rows,
                QelUint8* dst, QelInt dstPitch, QelUint dstWidth) {
  QelVideoCommonOptimizedFunctions.QelResampleGeneralHorizontal_(src, srcPitch, srcWidth, rows, dst, dstPitch, dstWidth,
                                                                 f.coefficients, f.phaseCount, 32, 6);
}

void Vertical(const QelVideoScalerFilter& f, const QelUint8* src, QelInt srcPitch, QelUint columns, QelUint srcHeight,
              QelUint8* dst, QelInt dstPitch, QelUint dstHeight) {
  QelVideoCommonOptimizedFunctions.QelResampleGeneralVertical_(src, srcPitch, columns, srcHeight, dst, dstPitch,
                                                               dstHeight, f.coefficients, f.phaseCount, 32, 6);
}

}  // namespace

const QelInt16* QelVideoScalerGetSincTable(void) { return Sinc().values; }
const QelInt16* QelVideoScalerGetSincDifferences(void) { return Sinc().differences; }

QelVideoScaler* QelVideoScalerConstruct(QelVideoScaler* scaler, QelUint srcWidth, QelUint srcHeight, QelUint dstWidth,
                                        QelUint dstHeight, QelAllocator* allocator) {
  if (srcWidth == 0 || srcHeight == 0 || dstWidth == 0 || dstHeight == 0) return nullptr;
  *scaler = QelVideoScaler{};
  scaler->allocator = allocator;
  QelAlignedAllocatorConstruct(&scaler->alignedAllocator, 16, allocator);
  scaler->srcWidth = srcWidth;
  scaler->srcHeight = srcHeight;
  scaler->dstWidth = dstWidth;
  scaler->dstHeight = dstHeight;
  scaler->halfTaps = kTaps / 2;
  bool ok = (srcWidth == dstWidth || BuildFilter(&scaler->horizontal, srcWidth, dstWidth, allocator)) &&
            (srcHeight == dstHeight || BuildFilter(&scaler->vertical, srcHeight, dstHeight, allocator));
  if (ok && srcWidth != dstWidth && srcHeight != dstHeight) {
    scaler->intermediateSize = dstHeight < srcHeight ? QelSizeT{dstWidth} * srcHeight : QelSizeT{srcWidth} * dstHeight;
    scaler->intermediate =
        static_cast<QelUint8*>(QelAllocatorAllocate(&scaler->alignedAllocator.allocator, scaler->intermediateSize));
    ok = scaler->intermediate != nullptr;
  }
  if (ok) return scaler;
  QelVideoScalerDestruct(scaler);
  return nullptr;
}

void QelVideoScalerDestruct(QelVideoScaler* scaler) {
  ReleaseFilter(&scaler->horizontal);
  ReleaseFilter(&scaler->vertical);
  if (scaler->intermediate != nullptr) {
    QelAllocatorDeallocate(&scaler->alignedAllocator.allocator, scaler->intermediate, scaler->intermediateSize);
    scaler->intermediate = nullptr;
  }
  QelAlignedAllocatorDestruct(&scaler->alignedAllocator);
}

void QelVideoScalerScalePlane(QelVideoScaler* scaler, const QelUint8* src, QelInt srcPitch, QelUint srcWidth,
                              QelUint srcHeight, QelUint8* dst, QelInt dstPitch, QelUint dstWidth, QelUint dstHeight) {
  const bool sameWidth = srcWidth == dstWidth, sameHeight = srcHeight == dstHeight;
  if (sameWidth && sameHeight) {
    QelCopyWxH_(src, srcPitch, dst, dstPitch, dstWidth, dstHeight);
  } else if (sameWidth) {
    Vertical(scaler->vertical, src, srcPitch, srcWidth, srcHeight, dst, dstPitch, dstHeight);
  } else if (sameHeight) {
    Horizontal(scaler->horizontal, src, srcPitch, srcWidth, srcHeight, dst, dstPitch, dstWidth);
  } else if (dstHeight < srcHeight) {
    const QelInt pitch = static_cast<QelInt>(dstWidth);
    Horizontal(scaler->horizontal, src, srcPitch, srcWidth, srcHeight, scaler->intermediate, pitch, dstWidth);
    Vertical(scaler->vertical, scaler->intermediate, pitch, dstWidth, srcHeight, dst, dstPitch, dstHeight);
  } else {
    const QelInt pitch = static_cast<QelInt>(srcWidth);
    Vertical(scaler->vertical, src, srcPitch, srcWidth, srcHeight, scaler->intermediate, pitch, dstHeight);
    Horizontal(scaler->horizontal, scaler->intermediate, pitch, srcWidth, dstHeight, dst, dstPitch, dstWidth);
  }
}

QelBool QelI420Resize_(const QelUint8* srcY, QelInt srcYPitch, const QelUint8* srcU, QelInt srcUPitch,
                       const QelUint8* srcV, QelInt srcVPitch, QelUint srcWidth, QelUint srcHeight, QelUint8* dstY,
                       QelInt dstYPitch, QelUint8* dstU, QelInt dstUPitch, QelUint8* dstV, QelInt dstVPitch,
                       QelUint dstWidth, QelUint dstHeight, QelAllocator* allocator) {
  const auto even = [](QelUint size) { return size != 0 && size % 2 == 0; };
  if (!even(srcWidth) || !even(srcHeight) || !even(dstWidth) || !even(dstHeight)) return false;
  const QelUint8* sources[3] = {srcY, srcU, srcV};
  const QelInt sourcePitches[3] = {srcYPitch, srcUPitch, srcVPitch};
  QelUint8* destinations[3] = {dstY, dstU, dstV};
  const QelInt destinationPitches[3] = {dstYPitch, dstUPitch, dstVPitch};
  const auto plane = [](int p, QelUint size) { return p == 0 ? size : size / 2; };
  if (2 * dstWidth == srcWidth && 2 * dstHeight == srcHeight) {
    for (int p = 0; p < 3; ++p) {
      QelVideoCommonOptimizedFunctions.QelLpfResizeBlk4To1_(sources[p], sourcePitches[p], destinations[p],
                                                            destinationPitches[p], plane(p, dstWidth),
                                                            plane(p, dstHeight), 0, 0);
    }
    return true;
  }
  if (dstWidth == srcWidth && dstHeight == srcHeight) {
    for (int p = 0; p < 3; ++p) {
      QelCopyWxH_(sources[p], sourcePitches[p], destinations[p], destinationPitches[p], plane(p, dstWidth),
                  plane(p, dstHeight));
    }
    return true;
  }
  QelVideoScaler scaler;
  if (QelVideoScalerConstruct(&scaler, srcWidth, srcHeight, dstWidth, dstHeight, allocator) == nullptr) return false;
  for (int p = 0; p < 3; ++p) {
    QelVideoScalerScalePlane(&scaler, sources[p], sourcePitches[p], plane(p, srcWidth), plane(p, srcHeight),
                             destinations[p], destinationPitches[p], plane(p, dstWidth), plane(p, dstHeight));
  }
  QelVideoScalerDestruct(&scaler);
  return true;
}

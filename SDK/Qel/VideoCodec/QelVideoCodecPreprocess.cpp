#include "VideoCodec/QelVideoCodecPreprocess.h"

#include "Video/QelVideoCommonOptimizedFunctions.h"
#include "VideoCodec/QelVideoCodecCommon.h"

#include <cstddef>

namespace {

// Running pointers to one macroblock of each plane set.
struct VideoCodecPreprocessCursor {
  const QelVideoCodecPlanes* planes;
  QelUint8* y;
  QelUint8* u;
  QelUint8* v;

  VideoCodecPreprocessCursor(const QelVideoCodecPlanes* p, QelUint column, QelUint row) : planes(p) {
    y = At(p->y, p->lumaStride, 16, column, row);
    u = At(p->u, p->chromaStride, 8, column, row);
    v = At(p->v, p->chromaStride, 8, column, row);
  }
  static QelUint8* At(QelUint8* origin, QelInt stride, QelUint side, QelUint column, QelUint row) {
    if (origin == nullptr) return nullptr;
    return origin + static_cast<std::ptrdiff_t>(stride) * side * row + side * column;
  }
  void Next() {
    if (y != nullptr) y += 16;
    if (u != nullptr) u += 8;
    if (v != nullptr) v += 8;
  }
};

// Calls visit(index, column, row, cursors...) for each macroblock of the run.
template <typename Visit>
void VideoCodecPreprocessWalk(const QelVideoCodecFilterJob* job, QelUint start, QelUint end, Visit visit) {
  const QelUint count = job->mbWidth * job->mbHeight;
  if (job->mbWidth == 0 || end > count) end = count;
  QelUint index = start;
  while (index < end) {
    const QelUint row = index / job->mbWidth;
    QelUint column = index % job->mbWidth;
    VideoCodecPreprocessCursor current(&job->current, column, row), reference(&job->reference, column, row),
        output(&job->output, column, row), copy(&job->copy, column, row), smoothed(&job->smoothed, column, row);
    for (; column < job->mbWidth && index < end; ++column, ++index) {
      visit(index, column, row, current, reference, output, copy, smoothed);
      current.Next();
      reference.Next();
      output.Next();
      copy.Next();
      smoothed.Next();
    }
  }
}

void VideoCodecPreprocessSmoothBlock(const QelVideoCodecFilterJob* job, QelUint column, QelUint row, QelUint strength,
                                     const VideoCodecPreprocessCursor& source,
                                     const VideoCodecPreprocessCursor& target) {
  const QelVideoCommonOptimizedFunctionsTable& kernels = QelVideoCommonOptimizedFunctions;
  if (strength < 2) {
    kernels.QelCopy16x16_(source.y, job->output.lumaStride, target.y, job->smoothed.lumaStride);
    return;
  }
  kernels.QelLpf5x5VariableStrength_(source.y, job->output.lumaStride, 16, 16, target.y, job->smoothed.lumaStride,
                                     job->scratch, column > 0, column + 1 < job->mbWidth, row > 0,
                                     row + 1 < job->mbHeight, strength);
}

}  // namespace

QelUint QelVideoCodecFilterBlocks(const QelVideoCodecFilterJob* job, QelUint start, QelUint end, QelUint* maximum) {
  const QelVideoCommonOptimizedFunctionsTable& kernels = QelVideoCommonOptimizedFunctions;
  const QelVideoCodecFilterSettings* f = job->filter;
  const bool filtering = f->enabled != 0 && job->filterOn && !job->detectionOnly;
  QelUint background = 0;
  VideoCodecPreprocessWalk(
      job, start, end,
      [&](QelUint index, QelUint, QelUint, const auto& cur, const auto& ref, const auto& out, const auto& copy,
          const auto&) {
        if (!job->filterOn || f->enabled == 0) {
          kernels.QelAdjustDynamicRange16x16_(cur.y, job->current.lumaStride, out.y, job->output.lumaStride, f->minY,
                                              f->maxY, f->offsetY, f->slopeY);
          if (copy.y != nullptr) {
            kernels.QelCopy16x16_(cur.y, job->current.lumaStride, copy.y, job->copy.lumaStride);
            kernels.QelCopy8x8_(cur.u, job->current.chromaStride, copy.u, job->copy.chromaStride);
            kernels.QelCopy8x8_(cur.v, job->current.chromaStride, copy.v, job->copy.chromaStride);
          }
          return;
        }
        const QelVideoTemporalFilterFunction kernel = filtering
                                                          ? kernels.QelTFilterProcessYuv420Blk16x16_
                                                          : kernels.QelTFilterProcessYuv420Blk16x16BkgDetectionOnly_;
        QelUint* result = &job->results[index];
        const QelUint flags = kernel(
            &f->thresholds, cur.y, cur.u, cur.v, job->current.lumaStride, job->current.chromaStride, ref.y, ref.u,
            ref.v, job->reference.lumaStride, job->reference.chromaStride, out.y, out.u, out.v, job->output.lumaStride,
            job->output.chromaStride, result, f->minY, f->maxY, f->offsetY, f->slopeY, job->scratch);
        job->status[index] = static_cast<QelUint8>((job->status[index] & 0x80) | (flags & 0x7F));
        if (maximum != nullptr && *result > *maximum) *maximum = *result;
        if ((flags & 7) == 7) ++background;
      });
  return background;
}

void QelVideoCodecStrongFilterAndSmooth(const QelVideoCodecFilterJob* job, QelUint start, QelUint end,
                                        QelInt smoothingMode) {
  const QelVideoCommonOptimizedFunctionsTable& kernels = QelVideoCommonOptimizedFunctions;
  const QelVideoCodecFilterSettings* f = job->filter;
  if (f->enabled != 0 && job->filterOn && job->smoothingOn && (job->second == nullptr || job->second->enabled == 0)) {
    VideoCodecPreprocessWalk(job, start, end,
                             [&](QelUint index, QelUint, QelUint, const auto& cur, const auto& ref, const auto& out,
                                 const auto&, const auto&) {
                               if ((job->status[index] & 1) == 0) return;
                               kernels.QelTFilterProcessYuv420Blk16x16StrongFilter_(
                                   f->strength, cur.y, cur.u, cur.v, job->current.lumaStride, job->current.chromaStride,
                                   ref.y, ref.u, ref.v, job->reference.lumaStride, job->reference.chromaStride, out.y,
                                   out.u, out.v, job->output.lumaStride, job->output.chromaStride, 7);
                             });
  }
  if (smoothingMode < 0) return;
  VideoCodecPreprocessWalk(job, start, end,
                           [&](QelUint index, QelUint column, QelUint row, const auto&, const auto&, const auto& out,
                               const auto&, const auto& smoothed) {
                             const QelUint strength =
                                 job->smoothingOn ? QelVideoCodecSmoothingStrength(job->values[index],
                                                                                   static_cast<QelUint>(smoothingMode),
                                                                                   job->activity[index] >> 4)
                                                  : 0;
                             VideoCodecPreprocessSmoothBlock(job, column, row, strength, out, smoothed);
                           });
}

void QelVideoCodecSmooth(const QelVideoCodecFilterJob* job, QelUint start, QelUint end, QelUint mode) {
  const QelUint strength = QelVideoCodecSmoothingStrength(60, mode, 0);
  VideoCodecPreprocessWalk(
      job, start, end,
      [&](QelUint, QelUint column, QelUint row, const auto&, const auto&, const auto& out, const auto&,
          const auto& smoothed) { VideoCodecPreprocessSmoothBlock(job, column, row, strength, out, smoothed); });
}

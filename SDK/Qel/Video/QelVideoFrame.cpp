#include "Video/QelVideoFrame.h"

#include <cstdint>
#include <cstring>

namespace {

constexpr QelUint kI420 = QelVideoFourCc("I420");
// Room for rounding each of the three plane starts of an "I420" frame up to
// 16 bytes.
constexpr QelSizeT kI420Spare = 64;

QelVideoFrameImpl* Impl(const QelVideoFrame* frame) { return reinterpret_cast<QelVideoFrameImpl*>(frame->object); }

// The deleter of every frame made here; it also tells a video frame from any
// other media frame.
void Delete(QelMediaFrame* media, QelAllocator* allocator) {
  QelMediaFrameDestruct(media);
  QelAllocatorDeallocate(allocator, reinterpret_cast<QelVideoFrameImpl*>(media), sizeof(QelVideoFrameImpl));
}

void ClearHandle(QelVideoFrame* frame) { *frame = QelVideoFrame{nullptr, nullptr, nullptr, nullptr}; }

QelVideoFrameImpl* NewImpl(QelUint width, QelUint height, const QelVideoPlane* planes, QelUint planeCount,
                           QelAllocator* allocator) {
  auto* impl = static_cast<QelVideoFrameImpl*>(QelAllocatorAllocate(allocator, sizeof(QelVideoFrameImpl)));
  if (impl == nullptr) return nullptr;
  impl->width = width;
  impl->height = height;
  impl->planeCount = planeCount;
  for (QelUint i = 0; i < planeCount; ++i) impl->planes[i] = planes[i];
  return impl;
}

// Hands a record whose media frame is built to the handle; on failure the
// record is destroyed, which releases what its media frame holds, except
// caller memory: the caller keeps that when construction fails.
QelVideoFrame* Share(QelVideoFrame* frame, QelVideoFrameImpl* impl, QelAllocator* allocator,
                     bool callerMemory = false) {
  if (QelSharedPtr_QelMediaFrameConstruct(frame, &impl->media, Delete, allocator) != nullptr) return frame;
  if (callerMemory) impl->media.release = nullptr;
  Delete(&impl->media, allocator);
  ClearHandle(frame);
  return nullptr;
}

// The format laid out without margins or alignment; 0, and an empty handle,
// when it cannot be.
QelUint LayOut(QelVideoFrame* frame, QelVideoPlane* planes, const QelMediaFormat* format, QelUint8* buffer,
               QelSizeT bufferSize, QelUint width, QelUint height) {
  const QelUint count = QelVideoPlaneConstructArrayFromFormat(planes, QEL_VIDEO_MAX_PLANES, format, buffer, bufferSize,
                                                              width, height, false);
  if (count == 0) ClearHandle(frame);
  return count;
}

// The new pitch of a plane keeps its rows and its column.
void Repitch(QelVideoPlane* plane, QelSizeT pitch) {
  if (plane->pitch == 0 || plane->pitch == pitch) return;
  const QelSizeT rows = (plane->size + plane->pitch - 1) / plane->pitch;
  plane->offset = (plane->offset / plane->pitch) * pitch + plane->offset % plane->pitch;
  plane->size = rows * pitch;
  plane->pitch = pitch;
}

QelSizeT RoundUp(QelSizeT value, QelSizeT multiple) { return (value + multiple - 1) / multiple * multiple; }

// Luma pitch a multiple of 16, chroma of 8: chroma planes that are not take
// half the rounded luma pitch. A pitch never shrinks, since every source row
// must fit its new row: a chroma pitch above half the luma pitch is only
// rounded up itself.
void AlignI420(QelVideoPlane* planes, QelUint count) {
  if (count != 3) return;
  const bool aligned = planes[0].pitch % 16 == 0 && planes[1].pitch % 8 == 0 && planes[2].pitch % 8 == 0;
  if (aligned) return;
  const QelSizeT pitch = RoundUp(planes[0].pitch, 16);
  if (planes[0].pitch % 16 != 0) Repitch(&planes[0], pitch);
  for (QelUint i = 1; i < 3; ++i) {
    if (planes[i].pitch % 8 != 0)
      Repitch(&planes[i], pitch / 2 >= planes[i].pitch ? pitch / 2 : RoundUp(planes[i].pitch, 8));
  }
}

void CopyPixels(const QelVideoPlane& from, const QelVideoPlane& to) {
  if (from.pitch == 0) {
    std::memcpy(to.buffer + to.offset, from.buffer + from.offset, from.size - from.offset);
    return;
  }
  const QelSizeT bytes = from.pitch - from.offset % from.pitch;
  for (QelSizeT r = 0; r < from.height; ++r) {
    std::memcpy(to.buffer + to.offset + r * to.pitch, from.buffer + from.offset + r * from.pitch, bytes);
  }
}

QelUint8* AlignUp16(QelUint8* address) {
  const auto value = reinterpret_cast<std::uintptr_t>(address);
  return address + ((16 - value % 16) % 16);
}

QelVideoFrame* Rebuild(QelVideoFrame* frame, bool copyPixels) {
  const QelVideoFrameImpl* impl = Impl(frame);
  QelVideoPlane planes[QEL_VIDEO_MAX_PLANES];
  for (QelUint i = 0; i < impl->planeCount; ++i) {
    planes[i] = impl->planes[i];
    if (!copyPixels) planes[i].buffer = nullptr;
  }
  QelVideoFrame fresh;
  if (QelVideoFrameConstructWithPlanes(&fresh, &impl->media.format, impl->width, impl->height, planes, impl->planeCount,
                                       &impl->media.properties, impl->media.allocator) == nullptr)
    return nullptr;
  QelSharedPtr_QelMediaFrameSwap(frame, &fresh);
  QelVideoFrameDestruct(&fresh);
  return frame;
}

}  // namespace

QelVideoFrame* QelVideoFrameConstructWithPlanes(QelVideoFrame* frame, const QelMediaFormat* format, QelUint width,
                                                QelUint height, const QelVideoPlane* planes, QelUint planeCount,
                                                const QelProperties* properties, QelAllocator* allocator) {
  ClearHandle(frame);
  if (planeCount > QEL_VIDEO_MAX_PLANES) return nullptr;
  QelVideoPlane placed[QEL_VIDEO_MAX_PLANES];
  const bool i420 = format->code == kI420;
  for (QelUint i = 0; i < planeCount; ++i) {
    if (!QelVideoPlaneIsConsistent(&planes[i])) return nullptr;
    placed[i] = planes[i];
  }
  if (i420) AlignI420(placed, planeCount);
  QelSizeT total = i420 ? kI420Spare : 0;
  for (QelUint i = 0; i < planeCount; ++i) {
    if (__builtin_add_overflow(total, placed[i].size, &total)) return nullptr;
  }
  if (total > QEL_VIDEO_MAX_FRAME_BYTES) return nullptr;
  QelVideoFrameImpl* impl = NewImpl(width, height, placed, planeCount, allocator);
  if (impl == nullptr) return nullptr;
  if (QelMediaFrameConstruct(&impl->media, nullptr, static_cast<QelUint>(total), format, QEL_MEDIATYPE_Video,
                             properties, allocator) == nullptr) {
    QelAllocatorDeallocate(allocator, impl, sizeof *impl);
    return nullptr;
  }
  QelUint8* start = impl->media.data;
  for (QelUint i = 0; i < planeCount; ++i) {
    if (i420 && start != nullptr) start = AlignUp16(start);
    impl->planes[i].buffer = start;
    if (start != nullptr) start += impl->planes[i].size;
    if (planes[i].buffer != nullptr && impl->planes[i].buffer != nullptr) CopyPixels(planes[i], impl->planes[i]);
  }
  return Share(frame, impl, allocator);
}

QelVideoFrame* QelVideoFrameConstruct(QelVideoFrame* frame, const QelMediaFormat* format, QelUint width, QelUint height,
                                      QelUint8* buffer, QelSizeT bufferSize, const QelProperties* properties,
                                      QelAllocator* allocator) {
  QelVideoPlane planes[QEL_VIDEO_MAX_PLANES];
  const QelUint count = LayOut(frame, planes, format, buffer, bufferSize, width, height);
  if (count == 0) return nullptr;
  return QelVideoFrameConstructWithPlanes(frame, format, width, height, planes, count, properties, allocator);
}

QelVideoFrame* QelVideoFrameConstructWithExternalBuffer(QelVideoFrame* frame, const QelMediaFormat* format,
                                                        QelUint8* data, QelUint dataSize, void* dataAllocator,
                                                        QelMediaFrameReleaseFunction release, QelUint width,
                                                        QelUint height, const QelVideoPlane* planes, QelUint planeCount,
                                                        const QelProperties* properties, QelAllocator* allocator) {
  ClearHandle(frame);
  if (planeCount > QEL_VIDEO_MAX_PLANES) return nullptr;
  QelVideoFrameImpl* impl = NewImpl(width, height, planes, planeCount, allocator);
  if (impl == nullptr) return nullptr;
  if (QelMediaFrameConstructWithExternalBuffer(&impl->media, data, dataSize, dataAllocator, release, format,
                                               QEL_MEDIATYPE_Video, properties, allocator) == nullptr) {
    QelAllocatorDeallocate(allocator, impl, sizeof *impl);
    return nullptr;
  }
  return Share(frame, impl, allocator, true);
}

QelVideoFrame* QelVideoFrameConstructWithExternalBufferFromFormat(QelVideoFrame* frame, const QelMediaFormat* format,
                                                                  QelUint8* data, QelUint dataSize, void* dataAllocator,
                                                                  QelMediaFrameReleaseFunction release, QelUint width,
                                                                  QelUint height, QelUint8* pixels, QelSizeT pixelsSize,
                                                                  const QelProperties* properties,
                                                                  QelAllocator* allocator) {
  QelVideoPlane planes[QEL_VIDEO_MAX_PLANES];
  const QelUint count = LayOut(frame, planes, format, pixels, pixelsSize, width, height);
  if (count == 0) return nullptr;
  return QelVideoFrameConstructWithExternalBuffer(frame, format, data, dataSize, dataAllocator, release, width, height,
                                                  planes, count, properties, allocator);
}

QelVideoFrame* QelVideoFrameConstructDefault(QelVideoFrame* frame, QelAllocator* allocator) {
  ClearHandle(frame);
  QelVideoFrameImpl* impl = NewImpl(0, 0, nullptr, 0, allocator);
  if (impl == nullptr) return nullptr;
  const QelMediaFormat none{QelVideoFourCc("NULL")};
  if (QelMediaFrameConstruct(&impl->media, nullptr, 0, &none, QEL_MEDIATYPE_Video, nullptr, allocator) == nullptr) {
    QelAllocatorDeallocate(allocator, impl, sizeof *impl);
    return nullptr;
  }
  return Share(frame, impl, allocator);
}

QelVideoFrame* QelVideoFrameConstructCopy(QelVideoFrame* frame, const QelVideoFrame* other) {
  return QelSharedPtr_QelMediaFrameConstructCopy(frame, other);
}

QelVideoFrame* QelVideoFrameConstructFromMediaFrame(QelVideoFrame* frame,
                                                    const QelSharedPtr_QelMediaFrame* mediaFrame) {
  if (mediaFrame->object == nullptr || mediaFrame->object->type != QEL_MEDIATYPE_Video ||
      mediaFrame->deleter != Delete) {
    ClearHandle(frame);
    return nullptr;
  }
  return QelSharedPtr_QelMediaFrameConstructCopy(frame, mediaFrame);
}

void QelVideoFrameDestruct(QelVideoFrame* frame) { QelSharedPtr_QelMediaFrameDestruct(frame); }

QelVideoFrame* QelVideoFrameAssign(QelVideoFrame* frame, const QelVideoFrame* other) {
  return QelSharedPtr_QelMediaFrameAssign(frame, other);
}

QelBool QelVideoFrameIsUnique(const QelVideoFrame* frame) {
  return frame->ref != nullptr && QelSharedPtrRefCountGetUseCount(frame->ref) == 1;
}

QelBool QelVideoFrameMakeExclusive(QelVideoFrame* frame) {
  return QelVideoFrameIsUnique(frame) || Rebuild(frame, true) != nullptr;
}

QelBool QelVideoFrameMakeExclusiveNoCopy(QelVideoFrame* frame) {
  return QelVideoFrameIsUnique(frame) || Rebuild(frame, false) != nullptr;
}

QelVideoFrameImpl* QelVideoFrameGetImpl(const QelVideoFrame* frame) { return Impl(frame); }
QelAllocator* QelVideoFrameGetAllocator(const QelVideoFrame* frame) { return Impl(frame)->media.allocator; }
const QelMediaFormat* QelVideoFrameGetFormat(const QelVideoFrame* frame) { return &Impl(frame)->media.format; }
QelUint QelVideoFrameGetWidth(const QelVideoFrame* frame) { return Impl(frame)->width; }
QelUint QelVideoFrameGetHeight(const QelVideoFrame* frame) { return Impl(frame)->height; }
QelUint QelVideoFrameGetNumberOfPlanes(const QelVideoFrame* frame) { return Impl(frame)->planeCount; }

const QelVideoPlane* QelVideoFrameGetPlane(const QelVideoFrame* frame, QelUint index) {
  const QelVideoFrameImpl* impl = Impl(frame);
  return index < impl->planeCount ? &impl->planes[index] : nullptr;
}

QelSizeT QelVideoFrameGetPlaneOffset(const QelVideoFrame* frame, QelUint index) {
  const QelVideoPlane* plane = QelVideoFrameGetPlane(frame, index);
  return plane == nullptr ? 0 : plane->offset;
}

QelUint8* QelVideoFrameGetPlaneData(const QelVideoFrame* frame, QelUint index) {
  const QelVideoPlane* plane = QelVideoFrameGetPlane(frame, index);
  return plane == nullptr || plane->buffer == nullptr ? nullptr : plane->buffer + plane->offset;
}

namespace {

// Room from the first visible sample for rows of `bytes` bytes.
bool Room(const QelVideoPlane& plane, QelSizeT bytes, QelSizeT rows) {
  if (plane.pitch == 0) return false;
  return plane.pitch - plane.offset % plane.pitch >= bytes &&
         plane.size / plane.pitch - plane.offset / plane.pitch >= rows;
}

}  // namespace

QelBool QelVideoFrameCanHold(const QelVideoFrame* frame, QelUint width, QelUint height) {
  const QelVideoFrameImpl* impl = Impl(frame);
  const QelMediaFormat* format = &impl->media.format;
  const QelVideoPlane* p = impl->planes;
  if (impl->planeCount < QelVideoFormatGetPlaneCount(format)) return false;
  switch (QelVideoFormatGetClass(format)) {
    case QEL_VIDEOFORMATCLASS_Planar420:
      return Room(p[0], width, height) && Room(p[1], width / 2, height / 2) && Room(p[2], width / 2, height / 2);
    case QEL_VIDEOFORMATCLASS_SemiPlanar420: return Room(p[0], width, height) && Room(p[1], width, height / 2);
    case QEL_VIDEOFORMATCLASS_Packed16:
    case QEL_VIDEOFORMATCLASS_Packed24:
    case QEL_VIDEOFORMATCLASS_Packed32:
      return Room(p[0], QelSizeT{width} * QelVideoFormatGetBytesPerPixel(format), height);
    default: return false;
  }
}

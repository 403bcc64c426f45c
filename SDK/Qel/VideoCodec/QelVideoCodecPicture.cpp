#include "VideoCodec/QelVideoCodecPicture.h"

#include "Utils/QelMediaFormat.h"
#include "Video/QelVideoCommonOptimizedFunctions.h"
#include "Video/QelVideoFormat.h"
#include "Video/QelVideoFrameConvert.h"
#include "Video/QelVideoFrameProperties.h"

#include <cstddef>
#include <cstring>
#include <initializer_list>

namespace {

constexpr const char* kVideoCodecPictureLumaPadding = "lumaPadding";
constexpr QelUint kVideoCodecPictureMaxPadding = 0xFFFF;

void VideoCodecPictureClear(QelVideoCodecPicture* picture, QelUint width, QelUint height, QelAllocator* allocator) {
  std::memset(picture, 0, sizeof(*picture));
  picture->allocator = allocator;
  picture->resetByte = 1;
  picture->width = picture->windowWidth = width;
  picture->height = picture->windowHeight = height;
}

bool VideoCodecPictureIsI420(const QelVideoCodecPicture* picture) {
  return picture->frame != nullptr && QelVideoFrameGetImpl(picture->frame) != nullptr &&
         QelVideoFormatGetClass(QelVideoFrameGetFormat(picture->frame)) == QEL_VIDEOFORMATCLASS_Planar420 &&
         QelVideoFrameGetNumberOfPlanes(picture->frame) == 3;
}

QelProperties* VideoCodecPictureBag(const QelVideoCodecPicture* picture) {
  return &QelVideoFrameGetImpl(picture->frame)->media.properties;
}

// Origins, bases and strides follow the frame's planes, which a copy on
// write may have moved or realigned.
void VideoCodecPictureTakePlanes(QelVideoCodecPicture* picture) {
  if (!VideoCodecPictureIsI420(picture)) return;
  QelUint8** origins[3] = {&picture->y, &picture->u, &picture->v};
  for (QelUint p = 0; p < 3; ++p) {
    picture->planeBase[p] = QelVideoFrameGetPlane(picture->frame, p)->buffer;
    *origins[p] = QelVideoFrameGetPlaneData(picture->frame, p);
  }
  picture->lumaStride = static_cast<QelInt>(QelVideoFrameGetPlane(picture->frame, 0)->pitch);
  picture->chromaStride = static_cast<QelInt>(QelVideoFrameGetPlane(picture->frame, 1)->pitch);
}

void VideoCodecPictureReleaseFrame(QelVideoCodecPicture* picture) {
  if (picture->frame == nullptr) return;
  QelVideoFrameDestruct(picture->frame);
  QelAllocatorDeallocate(picture->allocator, picture->frame, sizeof(QelVideoFrame));
  picture->frame = nullptr;
}

QelVideoFrame* VideoCodecPictureAllocateFrame(QelAllocator* allocator) {
  if (sizeof(QelVideoFrame) > allocator->maxSingleAllocation) return nullptr;
  return static_cast<QelVideoFrame*>(QelAllocatorAllocate(allocator, sizeof(QelVideoFrame)));
}

void VideoCodecPicturePlane(QelVideoPlane* plane, QelUint width, QelUint height, QelUint padding) {
  const QelSizeT pitch = QelSizeT{width} + 2 * QelSizeT{padding};
  QelVideoPlaneConstruct(plane, nullptr, pitch * (QelSizeT{height} + 2 * QelSizeT{padding}), width, height, pitch,
                         QelSizeT{padding} * pitch + padding);
}

// Bytes of one 16-bit plane of the picture, 0 when it cannot be counted.
QelSizeT VideoCodecPictureInt16Bytes(QelUint width, QelUint height, QelUint padding) {
  QelSizeT bytes = 0;
  const QelSizeT columns = QelSizeT{width} + 2 * QelSizeT{padding}, rows = QelSizeT{height} + 2 * QelSizeT{padding};
  if (__builtin_mul_overflow(columns, rows, &bytes) || __builtin_mul_overflow(bytes, sizeof(QelInt16), &bytes))
    return 0;
  return bytes;
}

struct VideoCodecPictureInt16Plane {
  QelInt16** buffer;
  QelInt16** origin;
  QelUint width;
  QelUint height;
  QelUint padding;
};

void VideoCodecPictureInt16Planes(QelVideoCodecPicture* picture, VideoCodecPictureInt16Plane (&planes)[3]) {
  const QelUint cw = picture->width / 2, ch = picture->height / 2;
  planes[0] = {&picture->lumaBuffer16, &picture->luma16, picture->width, picture->height, picture->lumaPadding};
  planes[1] = {&picture->uBuffer16, &picture->u16, cw, ch, picture->chromaPadding};
  planes[2] = {&picture->vBuffer16, &picture->v16, cw, ch, picture->chromaPadding};
}

void VideoCodecPictureFreeInt16(QelVideoCodecPicture* picture) {
  VideoCodecPictureInt16Plane planes[3];
  VideoCodecPictureInt16Planes(picture, planes);
  for (const VideoCodecPictureInt16Plane& plane : planes) {
    if (*plane.buffer != nullptr)
      QelAllocatorDeallocate(picture->allocator, *plane.buffer,
                             VideoCodecPictureInt16Bytes(plane.width, plane.height, plane.padding));
    *plane.buffer = *plane.origin = nullptr;
  }
}

}  // namespace

QelVideoCodecPicture* QelVideoCodecPictureConstruct(QelVideoCodecPicture* picture, QelUint width, QelUint height,
                                                    QelUint lumaPadding, QelUint chromaPadding, QelUint blocks,
                                                    QelBool block16, QelUint value, QelAllocator* allocator) {
  VideoCodecPictureClear(picture, width, height, allocator);
  picture->value = value;
  if (lumaPadding > kVideoCodecPictureMaxPadding || chromaPadding > kVideoCodecPictureMaxPadding) return nullptr;
  picture->lumaPadding = static_cast<QelUint16>(lumaPadding);
  picture->chromaPadding = static_cast<QelUint16>(chromaPadding);
  QelVideoPlane planes[3];
  VideoCodecPicturePlane(&planes[0], width, height, lumaPadding);
  VideoCodecPicturePlane(&planes[1], (width + 1) / 2, (height + 1) / 2, chromaPadding);
  VideoCodecPicturePlane(&planes[2], (width + 1) / 2, (height + 1) / 2, chromaPadding);
  picture->frame = VideoCodecPictureAllocateFrame(allocator);
  if (picture->frame == nullptr) return nullptr;
  QelMediaFormat format;
  QelMediaFormatConstructCStr(&format, "I420");
  const bool built = QelVideoFrameConstructWithPlanes(picture->frame, &format, width, height, planes, 3, nullptr,
                                                      allocator) != nullptr;
  QelMediaFormatDestruct(&format);
  if (!built) {
    QelAllocatorDeallocate(allocator, picture->frame, sizeof(QelVideoFrame));
    picture->frame = nullptr;
    return nullptr;
  }
  VideoCodecPictureTakePlanes(picture);
  if (blocks != 0) {
    const QelSizeT bytes = QelSizeT{blocks} * (block16 ? 16 : 36);
    picture->blockInfo = bytes <= allocator->maxSingleAllocation
                             ? static_cast<QelUint8*>(QelAllocatorAllocate(allocator, bytes))
                             : nullptr;
    if (picture->blockInfo == nullptr) {
      VideoCodecPictureReleaseFrame(picture);
      return nullptr;
    }
    std::memset(picture->blockInfo, 0, bytes);
    picture->blockInfoSize = bytes;
  }
  return picture;
}

QelVideoCodecPicture* QelVideoCodecPictureConstructInt16(QelVideoCodecPicture* picture, QelUint width, QelUint height,
                                                         QelUint lumaPadding, QelUint chromaPadding,
                                                         QelAllocator* allocator) {
  VideoCodecPictureClear(picture, width, height, allocator);
  if (lumaPadding > kVideoCodecPictureMaxPadding || chromaPadding > kVideoCodecPictureMaxPadding) return nullptr;
  picture->is16Bit = 1;
  picture->lumaPadding = static_cast<QelUint16>(lumaPadding);
  picture->chromaPadding = static_cast<QelUint16>(chromaPadding);
  picture->lumaStride = static_cast<QelInt>(width + 2 * lumaPadding);
  picture->chromaStride = static_cast<QelInt>(width / 2 + 2 * chromaPadding);
  VideoCodecPictureInt16Plane planes[3];
  VideoCodecPictureInt16Planes(picture, planes);
  for (const VideoCodecPictureInt16Plane& plane : planes) {
    const QelSizeT bytes = VideoCodecPictureInt16Bytes(plane.width, plane.height, plane.padding);
    if (bytes != 0 && bytes <= allocator->maxSingleAllocation)
      *plane.buffer = static_cast<QelInt16*>(QelAllocatorAllocate(allocator, bytes));
    if (*plane.buffer == nullptr) {
      VideoCodecPictureFreeInt16(picture);
      return nullptr;
    }
    const QelSizeT stride = QelSizeT{plane.width} + 2 * QelSizeT{plane.padding};
    *plane.origin = *plane.buffer + QelSizeT{plane.padding} * stride + plane.padding;
  }
  return picture;
}

QelVideoCodecPicture* QelVideoCodecPictureConstructEmpty(QelVideoCodecPicture* picture, QelUint width, QelUint height,
                                                         QelAllocator* allocator) {
  VideoCodecPictureClear(picture, width, height, allocator);
  picture->lumaStride = static_cast<QelInt>(width);
  picture->chromaStride = static_cast<QelInt>(width / 2);
  picture->frame = VideoCodecPictureAllocateFrame(allocator);
  if (picture->frame == nullptr) return nullptr;
  if (QelVideoFrameConstructDefault(picture->frame, allocator) == nullptr) {
    QelAllocatorDeallocate(allocator, picture->frame, sizeof(QelVideoFrame));
    picture->frame = nullptr;
    return nullptr;
  }
  return picture;
}

QelVideoCodecPicture* QelVideoCodecPictureInit(QelVideoCodecPicture* picture, QelUint width, QelUint height) {
  VideoCodecPictureClear(picture, width, height, nullptr);
  return picture;
}

void QelVideoCodecPictureDestruct(QelVideoCodecPicture* picture) {
  if (picture->allocator != nullptr) {
    VideoCodecPictureFreeInt16(picture);
    VideoCodecPictureReleaseFrame(picture);
    if (picture->blockInfo != nullptr)
      QelAllocatorDeallocate(picture->allocator, picture->blockInfo, picture->blockInfoSize);
  }
  std::memset(picture, 0, sizeof(*picture));
}

void QelVideoCodecPictureReset(QelVideoCodecPicture* picture) {
  picture->resetWords[0] = picture->resetWords[1] = 0;
  picture->resetPointer = nullptr;
  picture->resetByte = 1;
  picture->paddingPresent = 0;
  if (VideoCodecPictureIsI420(picture))
    QelPropertiesSetUint(VideoCodecPictureBag(picture), kVideoCodecPictureLumaPadding, 0, true);
}

void QelVideoCodecPicturePadPlane(QelUint8* origin, QelUint width, QelInt stride, QelUint height, QelBool top,
                                  QelBool bottom, QelUint padding) {
  if (padding == 0 || width == 0 || height == 0) return;
  const QelVideoCommonOptimizedFunctionsTable& kernels = QelVideoCommonOptimizedFunctions;
  kernels.QelImagePadLeftOrRight_(origin, origin - padding, stride, padding, height);
  kernels.QelImagePadLeftOrRight_(origin + width - 1, origin + width, stride, padding, height);
  const QelSizeT rowWidth = QelSizeT{width} + 2 * QelSizeT{padding};
  QelUint8* firstRow = origin - padding;
  if (top)
    kernels.QelImagePadTopOrBottom_(firstRow, firstRow - static_cast<std::ptrdiff_t>(stride) * padding, stride,
                                    rowWidth, padding);
  QelUint8* lastRow = firstRow + static_cast<std::ptrdiff_t>(stride) * (height - 1);
  if (bottom) kernels.QelImagePadTopOrBottom_(lastRow, lastRow + stride, stride, rowWidth, padding);
}

void QelVideoCodecPicturePad(QelVideoCodecPicture* picture) {
  if (!VideoCodecPictureIsI420(picture)) return;
  const QelUint cw = (picture->width + 1) / 2, ch = (picture->height + 1) / 2;
  QelVideoCodecPicturePadPlane(picture->y, picture->width, picture->lumaStride, picture->height, true, true,
                               picture->lumaPadding);
  QelVideoCodecPicturePadPlane(picture->u, cw, picture->chromaStride, ch, true, true, picture->chromaPadding);
  QelVideoCodecPicturePadPlane(picture->v, cw, picture->chromaStride, ch, true, true, picture->chromaPadding);
  QelVideoCodecPictureSetPadding(picture, picture->lumaPadding);
}

void QelVideoCodecPicturePadInt16Chroma(QelVideoCodecPicture* picture) {
  if (picture->u16 == nullptr || picture->chromaPadding == 0) return;
  const QelInt stride = picture->chromaStride;
  const QelUint w = picture->width / 2, h = picture->height / 2;
  if (w == 0 || h == 0) return;
  for (QelInt16* plane : {picture->u16, picture->v16}) {
    for (QelUint r = 0; r < h; ++r) {
      QelInt16* row = plane + static_cast<std::ptrdiff_t>(stride) * r;
      row[-1] = row[0];
      row[w] = row[w - 1];
    }
    std::memcpy(plane - stride - 1, plane - 1, (w + 2) * sizeof(QelInt16));
    QelInt16* last = plane + static_cast<std::ptrdiff_t>(stride) * (h - 1) - 1;
    std::memcpy(last + stride, last, (w + 2) * sizeof(QelInt16));
  }
}

void QelVideoCodecPictureSetPadding(QelVideoCodecPicture* picture, QelUint padding) {
  picture->paddingPresent = padding != 0;
  if (VideoCodecPictureIsI420(picture))
    QelPropertiesSetUint(VideoCodecPictureBag(picture), kVideoCodecPictureLumaPadding, padding, true);
}

QelBool QelVideoCodecPictureGetPaddingFlag(QelVideoCodecPicture* picture) {
  if (!VideoCodecPictureIsI420(picture)) return false;
  const QelUint* padding = QelPropertiesGetUint(VideoCodecPictureBag(picture), kVideoCodecPictureLumaPadding);
  if (padding == nullptr) return false;
  picture->paddingPresent = *padding != 0;
  return true;
}

QelBool QelVideoCodecPictureSetRotation(QelVideoCodecPicture* picture, QelUint degrees) {
  if (picture->frame == nullptr || QelVideoFrameGetImpl(picture->frame) == nullptr) return false;
  return QelVideoFrameSetRotation(picture->frame, degrees & 0xFFFF);
}

QelBool QelVideoCodecPictureIsExclusive(const QelVideoCodecPicture* picture) {
  return picture->frame != nullptr && QelVideoFrameIsUnique(picture->frame);
}

QelBool QelVideoCodecPictureMakeExclusive(QelVideoCodecPicture* picture) {
  if (picture->frame == nullptr || !QelVideoFrameMakeExclusive(picture->frame)) return false;
  VideoCodecPictureTakePlanes(picture);
  return true;
}

QelBool QelVideoCodecPictureMakeWritable(QelVideoCodecPicture* picture) {
  if (picture->frame == nullptr || !QelVideoFrameMakeExclusiveNoCopy(picture->frame)) return false;
  VideoCodecPictureTakePlanes(picture);
  return true;
}

QelBool QelVideoCodecPictureSetWindow(QelVideoCodecPicture* picture, QelUint width, QelUint height, QelUint x,
                                      QelUint y) {
  if (!VideoCodecPictureIsI420(picture) || x < picture->windowX || y < picture->windowY) return false;
  if (!QelVideoFrameCrop(picture->frame, width, height, x - picture->windowX, y - picture->windowY)) return false;
  picture->windowWidth = width;
  picture->windowHeight = height;
  picture->windowX = x;
  picture->windowY = y;
  return true;
}

QelBool QelVideoCodecPictureSetMargins(QelVideoCodecPicture* picture, QelUint top, QelUint left, QelUint bottom,
                                       QelUint right) {
  const QelUint64 across = 2 * (QelUint64{left} + right), down = 2 * (QelUint64{top} + bottom);
  if (across >= picture->width || down >= picture->height) return false;
  const QelUint width = picture->width - static_cast<QelUint>(across);
  const QelUint height = picture->height - static_cast<QelUint>(down);
  if (width == picture->windowWidth && height == picture->windowHeight && 2 * left == picture->windowX &&
      2 * top == picture->windowY)
    return true;
  return QelVideoCodecPictureSetWindow(picture, width, height, 2 * left, 2 * top);
}

QelVideoCodecPicture* QelVideoCodecPicturePyramidCreate(QelUint levels, QelUint width, QelUint height,
                                                        QelAllocator* allocator) {
  QelVideoCodecPicture* first = nullptr;
  QelVideoCodecPicture* last = nullptr;
  for (QelUint level = 0; level < levels; ++level) {
    auto* picture = sizeof(QelVideoCodecPicture) <= allocator->maxSingleAllocation
                        ? static_cast<QelVideoCodecPicture*>(QelAllocatorAllocate(allocator, sizeof(*last)))
                        : nullptr;
    if (picture != nullptr &&
        QelVideoCodecPictureConstruct(picture, width, height, 0, 0, 0, false, 0, allocator) == nullptr) {
      QelAllocatorDeallocate(allocator, picture, sizeof(*picture));
      picture = nullptr;
    }
    if (picture == nullptr) {
      if (first != nullptr) QelVideoCodecPicturePyramidDestroy(first);
      return nullptr;
    }
    picture->previous = last;
    if (last != nullptr)
      last->next = picture;
    else
      first = picture;
    last = picture;
    width /= 2;
    height /= 2;
  }
  return first;
}

void QelVideoCodecPicturePyramidDestroy(QelVideoCodecPicture* first) {
  if (first == nullptr) return;
  QelVideoCodecPicture* level = first;
  while (level->next != nullptr) level = level->next;
  for (;;) {
    QelVideoCodecPicture* larger = level == first ? nullptr : level->previous;
    QelAllocator* allocator = level->allocator;
    QelVideoCodecPictureDestruct(level);
    QelAllocatorDeallocate(allocator, level, sizeof(*level));
    if (larger == nullptr) return;
    level = larger;
  }
}

void QelVideoCodecPicturePyramidSetLevel(QelVideoCodecPicture* first, QelInt level) {
  for (QelVideoCodecPicture* picture = first; picture != nullptr; picture = picture->next) picture->level = level;
}

QelBool QelVideoCodecPictureCopyFromFrame(QelVideoCodecPicture* picture, const QelVideoFrame* frame) {
  if (!VideoCodecPictureIsI420(picture) || QelVideoFrameGetImpl(frame) == nullptr ||
      QelVideoFormatGetClass(QelVideoFrameGetFormat(frame)) != QEL_VIDEOFORMATCLASS_Planar420 ||
      QelVideoFrameGetWidth(frame) != picture->width || QelVideoFrameGetHeight(frame) != picture->height)
    return false;
  QelUint8* targets[3] = {picture->y, picture->u, picture->v};
  for (QelUint p = 0; p < 3; ++p) {
    const QelVideoPlane* plane = QelVideoFrameGetPlane(frame, p);
    const QelUint8* source = QelVideoFrameGetPlaneData(frame, p);
    const QelInt stride = p == 0 ? picture->lumaStride : picture->chromaStride;
    for (QelUint r = 0; r < plane->height; ++r)
      std::memcpy(targets[p] + static_cast<std::ptrdiff_t>(stride) * r, source + plane->pitch * r, plane->width);
  }
  return true;
}

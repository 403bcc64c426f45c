#include "Video/QelVideoFrameSources.h"

#include "Os/QelFile.h"
#include "Utils/QelBase64.h"
#include "Video/QelJpegDecoder.h"

#include <cctype>
#include <cstring>

namespace {

constexpr const char kDataUriPrefix[] = "data:image/jpeg;base64,";
constexpr QelSizeT kPrefixLength = sizeof kDataUriPrefix - 1;
constexpr QelSizeT kBmpHeader = 54;

// Blocks of the frame sources go back to their allocator through release.
void GiveBack(QelUint8* data, QelUint size, void* allocator) {
  QelAllocatorDeallocate(static_cast<QelAllocator*>(allocator), data, size);
}

bool HasPrefix(const char* text, QelSizeT length) {
  if (length < kPrefixLength) return false;
  for (QelSizeT i = 0; i < kPrefixLength; ++i) {
    if (std::tolower(static_cast<unsigned char>(text[i])) != kDataUriPrefix[i]) return false;
  }
  return true;
}

QelUint Little16(const QelUint8* p) { return QelUint{p[0]} | QelUint{p[1]} << 8; }
QelUint Little32(const QelUint8* p) { return Little16(p) | Little16(p + 2) << 16; }

// The BMP's pixel rows, bottom-up in the file, into a new block top-down.
QelVideoFrame* ReadBmp(QelVideoFrame* frame, QelFile* file, QelAllocator* allocator) {
  QelUint8 header[kBmpHeader];
  if (QelFileRead(file, header, sizeof header) != sizeof header || header[0] != 'B' || header[1] != 'M') return nullptr;
  const QelUint fileSize = Little32(header + 2), offset = Little32(header + 10);
  // Signed sides: a negative height (a top-down file) and any side outside
  // the shared maximum are refused before any size is computed.
  const QelInt width = static_cast<QelInt>(Little32(header + 18)), height = static_cast<QelInt>(Little32(header + 22));
  const QelUint bitsPerPixel = Little16(header + 28), compression = Little32(header + 30);
  QelSizeT imageSize = Little32(header + 34);
  if (bitsPerPixel != 24 || compression != 0) return nullptr;
  if (width <= 0 || height <= 0 || width > static_cast<QelInt>(QEL_VIDEO_MAX_DIMENSION) ||
      height > static_cast<QelInt>(QEL_VIDEO_MAX_DIMENSION))
    return nullptr;
  if (imageSize == 0) {
    if (fileSize < offset) return nullptr;
    imageSize = fileSize - offset;
  }
  // In size_t, so that pitch x height cannot wrap past the comparison.
  const QelSizeT pitch = (3 * static_cast<QelSizeT>(width) + 3) / 4 * 4;
  if (pitch * static_cast<QelSizeT>(height) != imageSize) return nullptr;
  auto* raw = static_cast<QelUint8*>(QelAllocatorAllocate(allocator, imageSize));
  auto* rows = raw == nullptr ? nullptr : static_cast<QelUint8*>(QelAllocatorAllocate(allocator, imageSize));
  QelVideoFrame* result = nullptr;
  if (rows != nullptr && QelFileSetPosition(file, offset) && QelFileRead(file, raw, imageSize) == imageSize) {
    for (QelSizeT r = 0; r < static_cast<QelSizeT>(height); ++r) {
      std::memcpy(rows + r * pitch, raw + (static_cast<QelSizeT>(height) - 1 - r) * pitch, pitch);
    }
    const QelMediaFormat format{QelVideoFourCc("24BG")};
    QelVideoPlane plane;
    QelVideoPlaneConstruct(&plane, rows, imageSize, static_cast<QelUint>(width), static_cast<QelUint>(height), pitch,
                           0);
    result = QelVideoFrameConstructWithExternalBuffer(frame, &format, rows, static_cast<QelUint>(imageSize), allocator,
                                                      GiveBack, static_cast<QelUint>(width),
                                                      static_cast<QelUint>(height), &plane, 1, nullptr, allocator);
  }
  if (result == nullptr && rows != nullptr) QelAllocatorDeallocate(allocator, rows, imageSize);
  if (raw != nullptr) QelAllocatorDeallocate(allocator, raw, imageSize);
  return result;
}

}  // namespace

QelVideoFrame* QelVideoFrameConstructFromJpegDataUri(QelVideoFrame* frame, const QelString* uri,
                                                     QelAllocator* allocator) {
  *frame = QelVideoFrame{};
  const char* text = QelStringCStr(uri);
  const QelSizeT length = std::strlen(text);
  if (!HasPrefix(text, length)) return nullptr;
  const QelSizeT capacity = 3 * ((length - kPrefixLength) / 4) + 1;
  if (capacity > QEL_VIDEO_MAX_FRAME_BYTES) return nullptr;
  auto* bytes = static_cast<QelUint8*>(QelAllocatorAllocate(allocator, capacity));
  if (bytes == nullptr) return nullptr;
  QelSizeT decoded = 0;
  QelJpegDecoder decoder;
  bool ok = QelBase64Decode(text + kPrefixLength, bytes, &decoded);
  if (ok) {
    QelJpegDecoderConstruct(&decoder, bytes, decoded);
    ok = QelJpegDecoderReadHeaders(&decoder) == QEL_JPEGSTATUS_Ok;
  }
  if (ok) {
    const QelMediaFormat format{QelVideoFourCc("JPEG")};
    QelVideoPlane plane;
    QelVideoPlaneConstruct(&plane, bytes, decoded, decoder.width, decoder.height, 0, 0);
    ok = QelVideoFrameConstructWithExternalBuffer(frame, &format, bytes, static_cast<QelUint>(capacity), allocator,
                                                  GiveBack, decoder.width, decoder.height, &plane, 1, nullptr,
                                                  allocator) != nullptr;
  }
  if (!ok) QelAllocatorDeallocate(allocator, bytes, capacity);
  return ok ? frame : nullptr;
}

QelVideoFrame* QelVideoFrameConstructFromBmpFile(QelVideoFrame* frame, const char* path, QelAllocator* allocator) {
  *frame = QelVideoFrame{};
  QelFile file{nullptr};
  if (QelFileOpen(&file, path, QEL_FILEMODE_Read | QEL_FILEMODE_Binary) == nullptr) return nullptr;
  QelVideoFrame* result = ReadBmp(frame, &file, allocator);
  QelFileClose(&file);
  return result;
}

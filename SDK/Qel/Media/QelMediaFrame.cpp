#include "Media/QelMediaFrame.h"

#include <cstring>

namespace {

constexpr const char* kElapsedTime = "elapsedTime";
constexpr const char* kTimestamp = "timestamp";
constexpr const char* kCodecMimeType = "codecMimeType";

// Owned data goes back the way external data does: through release, with the
// allocator as context.
void ReleaseOwnedData(QelUint8* data, QelUint size, void* allocator) {
  QelAllocatorDeallocate(static_cast<QelAllocator*>(allocator), data, size);
}

bool ConstructProperties(QelMediaFrame* frame, const QelProperties* properties, QelAllocator* allocator) {
  if (QelPropertiesConstruct(&frame->properties, allocator) == nullptr) return false;
  if (properties == nullptr || QelPropertiesMerge(&frame->properties, properties) != nullptr) return true;
  QelPropertiesDestruct(&frame->properties);
  return false;
}

void Fill(QelMediaFrame* frame, QelUint8* data, QelUint size, void* releaseContext,
          QelMediaFrameReleaseFunction release, const QelMediaFormat* format, QelMediaType type,
          QelAllocator* allocator) {
  frame->type = type;
  QelMediaFormatConstructCopy(&frame->format, format);
  frame->data = data;
  frame->size = size;
  frame->release = release;
  frame->releaseContext = releaseContext;
  frame->allocator = allocator;
}

QelTime GetTime(const QelSharedPtr_QelMediaFrame* reference, const char* name) {
  const QelTime* time = QelPropertiesGetTime(&reference->object->properties, name);
  return time == nullptr ? QEL_TIME_INFINITE : *time;
}

// Wraps a built frame in its block; on failure the frame is destroyed and the block freed.
QelSharedPtr_QelMediaFrame* Share(QelSharedPtr_QelMediaFrame* reference, QelMediaFrame* frame,
                                  QelAllocator* allocator) {
  if (QelSharedPtr_QelMediaFrameConstructDefaultDeleter(reference, frame, allocator) != nullptr) return reference;
  QelMediaFrameDelete(frame, allocator);
  return nullptr;
}

}  // namespace

QelMediaFrame* QelMediaFrameConstruct(QelMediaFrame* frame, const void* source, QelUint size,
                                      const QelMediaFormat* format, QelMediaType type, const QelProperties* properties,
                                      QelAllocator* allocator) {
  QelUint8* data = nullptr;
  if (size != 0) {
    data = static_cast<QelUint8*>(QelAllocatorAllocate(allocator, size));
    if (data == nullptr) return nullptr;
    if (source != nullptr) std::memcpy(data, source, size);
  }
  if (!ConstructProperties(frame, properties, allocator)) {
    if (data != nullptr) QelAllocatorDeallocate(allocator, data, size);
    return nullptr;
  }
  Fill(frame, data, size, data != nullptr ? allocator : nullptr, data != nullptr ? ReleaseOwnedData : nullptr, format,
       type, allocator);
  return frame;
}

QelMediaFrame* QelMediaFrameConstructWithExternalBuffer(QelMediaFrame* frame, QelUint8* data, QelUint size,
                                                        void* releaseContext, QelMediaFrameReleaseFunction release,
                                                        const QelMediaFormat* format, QelMediaType type,
                                                        const QelProperties* properties, QelAllocator* allocator) {
  if (!ConstructProperties(frame, properties, allocator)) return nullptr;
  Fill(frame, data, size, releaseContext, release, format, type, allocator);
  return frame;
}

void QelMediaFrameDestruct(QelMediaFrame* frame) {
  if (frame->release != nullptr) frame->release(frame->data, frame->size, frame->releaseContext);
  QelPropertiesDestruct(&frame->properties);
  QelMediaFormatDestruct(&frame->format);
}

QelMediaType QelMediaFrameGetType(const QelMediaFrame* frame) { return frame->type; }

QelUint8* QelMediaFrameGetData(const QelMediaFrame* frame) { return frame->data; }

void QelMediaFrameDelete(QelMediaFrame* frame, QelAllocator* allocator) {
  QelMediaFrameDestruct(frame);
  QelAllocatorDeallocate(allocator, frame, sizeof *frame);
}

QelSharedPtr_QelMediaFrame* QelSharedPtr_QelMediaFrameConstructDefaultDeleter(QelSharedPtr_QelMediaFrame* reference,
                                                                              QelMediaFrame* frame,
                                                                              QelAllocator* allocator) {
  return QelSharedPtr_QelMediaFrameConstruct(reference, frame, QelMediaFrameDelete, allocator);
}

QelSharedPtr_QelMediaFrame* QelMediaFrameCreate(QelSharedPtr_QelMediaFrame* reference, const void* source, QelUint size,
                                                const QelMediaFormat* format, QelMediaType type,
                                                const QelProperties* properties, QelAllocator* allocator) {
  auto* frame = static_cast<QelMediaFrame*>(QelAllocatorAllocate(allocator, sizeof(QelMediaFrame)));
  if (frame == nullptr) return nullptr;
  if (QelMediaFrameConstruct(frame, source, size, format, type, properties, allocator) == nullptr) {
    QelAllocatorDeallocate(allocator, frame, sizeof *frame);
    return nullptr;
  }
  return Share(reference, frame, allocator);
}

QelSharedPtr_QelMediaFrame* QelMediaFrameCreateWithExternalBuffer(QelSharedPtr_QelMediaFrame* reference, QelUint8* data,
                                                                  QelUint size, void* releaseContext,
                                                                  QelMediaFrameReleaseFunction release,
                                                                  const QelMediaFormat* format, QelMediaType type,
                                                                  const QelProperties* properties,
                                                                  QelAllocator* allocator) {
  auto* frame = static_cast<QelMediaFrame*>(QelAllocatorAllocate(allocator, sizeof(QelMediaFrame)));
  if (frame == nullptr) return nullptr;
  if (QelMediaFrameConstructWithExternalBuffer(frame, data, size, releaseContext, release, format, type, properties,
                                               allocator) == nullptr) {
    QelAllocatorDeallocate(allocator, frame, sizeof *frame);
    return nullptr;
  }
  return Share(reference, frame, allocator);
}

QelBool QelMediaFrameSetTimes(const QelSharedPtr_QelMediaFrame* reference, QelTime elapsedTime, QelTime timestamp) {
  QelProperties* properties = &reference->object->properties;
  if (!QelPropertiesSetTime(properties, kElapsedTime, elapsedTime, true)) return false;
  if (QelPropertiesSetTime(properties, kTimestamp, timestamp, true)) return true;
  QelPropertiesRemoveValue(properties, kElapsedTime);
  return false;
}

QelBool QelMediaFrameSetCodecMimeType(const QelSharedPtr_QelMediaFrame* reference, const QelString* mimeType) {
  return QelPropertiesSetString(&reference->object->properties, kCodecMimeType, mimeType, true);
}

QelBool QelMediaFrameSetCodecMimeTypeCStr(const QelSharedPtr_QelMediaFrame* reference, const char* mimeType) {
  return QelPropertiesSetStringCStr(&reference->object->properties, kCodecMimeType, mimeType, true);
}

QelBool QelMediaFrameGetCodecMimeType(const QelSharedPtr_QelMediaFrame* reference, QelString* mimeType) {
  const QelString* stored = QelPropertiesGetString(&reference->object->properties, kCodecMimeType);
  return stored != nullptr && QelStringAssign(mimeType, stored) != nullptr;
}

QelTime QelMediaFrameGetElapsedTime(const QelSharedPtr_QelMediaFrame* reference) {
  return GetTime(reference, kElapsedTime);
}

QelTime QelMediaFrameGetTimestamp(const QelSharedPtr_QelMediaFrame* reference) {
  return GetTime(reference, kTimestamp);
}

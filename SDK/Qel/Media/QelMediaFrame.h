// The common base of audio and video frames: one block of media data with its
// format, its media type and a bag of named properties, shared between
// threads through QelSharedPtr_QelMediaFrame.
#pragma once

#include "Media/QelMediaCodec.h"
#include "Os/QelProperties.h"
#include "Os/QelSharedPtrInline.h"
#include "Os/QelString.h"
#include "Os/QelTime.h"
#include "Utils/QelMediaFormat.h"

typedef void (*QelMediaFrameReleaseFunction)(QelUint8* data, QelUint size, void* releaseContext);

struct QelMediaFrame {
  QelMediaType type;
  QelMediaFormat format;
  QelUint8* data;  // null when the frame has none
  QelUint size;
  QelMediaFrameReleaseFunction release;  // called once at destruction; null for none
  QelProperties properties;              // "elapsedTime", "timestamp", "codecMimeType" and the derived frames' own
  void* releaseContext;                  // the allocator when the frame owns its data
  QelAllocator* allocator;
};

QEL_SHAREDPTR_DECLARE(QelMediaFrame)

// A frame owning `size` bytes from the allocator, copied from `source` when
// given; size 0 gives no data. Properties are copied when given. Null,
// nothing left, on failure.
QelMediaFrame* QelMediaFrameConstruct(QelMediaFrame* frame, const void* source, QelUint size,
                                      const QelMediaFormat* format, QelMediaType type, const QelProperties* properties,
                                      QelAllocator* allocator);
// A frame over the caller's buffer; release(data, size, context) runs at
// destruction. Null on failure, without calling release.
QelMediaFrame* QelMediaFrameConstructWithExternalBuffer(QelMediaFrame* frame, QelUint8* data, QelUint size,
                                                        void* releaseContext, QelMediaFrameReleaseFunction release,
                                                        const QelMediaFormat* format, QelMediaType type,
                                                        const QelProperties* properties, QelAllocator* allocator);
void QelMediaFrameDestruct(QelMediaFrame* frame);
QelMediaType QelMediaFrameGetType(const QelMediaFrame* frame);
QelUint8* QelMediaFrameGetData(const QelMediaFrame* frame);

// A frame in a block of the allocator behind a new shared reference; on
// failure nothing stays allocated.
QelSharedPtr_QelMediaFrame* QelMediaFrameCreate(QelSharedPtr_QelMediaFrame* reference, const void* source, QelUint size,
                                                const QelMediaFormat* format, QelMediaType type,
                                                const QelProperties* properties, QelAllocator* allocator);
QelSharedPtr_QelMediaFrame* QelMediaFrameCreateWithExternalBuffer(QelSharedPtr_QelMediaFrame* reference, QelUint8* data,
                                                                  QelUint size, void* releaseContext,
                                                                  QelMediaFrameReleaseFunction release,
                                                                  const QelMediaFormat* format, QelMediaType type,
                                                                  const QelProperties* properties,
                                                                  QelAllocator* allocator);
// The deleter of created frames: destroys the frame and frees its block.
void QelMediaFrameDelete(QelMediaFrame* frame, QelAllocator* allocator);
// A shared reference over a frame in a block of `allocator`, with QelMediaFrameDelete.
QelSharedPtr_QelMediaFrame* QelSharedPtr_QelMediaFrameConstructDefaultDeleter(QelSharedPtr_QelMediaFrame* reference,
                                                                              QelMediaFrame* frame,
                                                                              QelAllocator* allocator);

// Sets "elapsedTime" and "timestamp" together; false, with neither left set
// by this call, when either cannot be set.
QelBool QelMediaFrameSetTimes(const QelSharedPtr_QelMediaFrame* reference, QelTime elapsedTime, QelTime timestamp);
QelBool QelMediaFrameSetCodecMimeType(const QelSharedPtr_QelMediaFrame* reference, const QelString* mimeType);
QelBool QelMediaFrameSetCodecMimeTypeCStr(const QelSharedPtr_QelMediaFrame* reference, const char* mimeType);
// False, output unchanged, unless "codecMimeType" holds a string.
QelBool QelMediaFrameGetCodecMimeType(const QelSharedPtr_QelMediaFrame* reference, QelString* mimeType);
// QEL_TIME_INFINITE when the property is absent or not a time.
QelTime QelMediaFrameGetElapsedTime(const QelSharedPtr_QelMediaFrame* reference);
QelTime QelMediaFrameGetTimestamp(const QelSharedPtr_QelMediaFrame* reference);

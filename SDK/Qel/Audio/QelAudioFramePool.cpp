#include "Audio/QelAudioFramePool.h"

#include "Audio/Private/QelAudioLog.h"

namespace {

#define POOL_LOG(level, ...) QEL_AUDIO_LOG(level, QEL_AUDIOLOG_Buffer, __VA_ARGS__)

using Node = QelListNode_QelVoidPtr;

constexpr QelInt kManyFrames = 1000;

QelAudioFrame* FrameOf(const Node* node) { return static_cast<QelAudioFrame*>(node->element); }

const char* NameOf(const QelAudioFramePool* pool) { return QelStringCStr(&pool->name); }

// The node after `node`, wrapping past the list head to the first node; null
// for an empty list.
Node* After(QelAudioFramePool* pool, Node* node) {
  Node* next = QelList_QelVoidPtrNext(node);
  if (next == QelList_QelVoidPtrEnd(&pool->frames)) next = QelList_QelVoidPtrNext(next);
  return next == QelList_QelVoidPtrEnd(&pool->frames) ? nullptr : next;
}

void FreeFrame(QelAudioFramePool* pool, QelAudioFrame* frame) {
  QelAudioFrameDestruct(frame);
  QelAllocatorDeallocate(pool->allocator, frame, sizeof *frame);
}

// An empty frame linked before `position`; null when memory runs out.
Node* CreateFrame(QelAudioFramePool* pool, Node* position) {
  auto* frame = static_cast<QelAudioFrame*>(QelAllocatorAllocate(pool->allocator, sizeof(QelAudioFrame)));
  if (frame == nullptr) return nullptr;
  if (QelAudioFrameConstructDefault(frame, pool->allocator) == nullptr) {
    QelAllocatorDeallocate(pool->allocator, frame, sizeof *frame);
    return nullptr;
  }
  QelVoidPtr element = frame;
  Node* node = QelList_QelVoidPtrInsert(&pool->frames, position, &element);
  if (node == nullptr) {
    FreeFrame(pool, frame);
    return nullptr;
  }
  ++pool->frameCount;
  POOL_LOG(QEL_LOGLEVEL_Debug, "Empty frame constructed for %s", NameOf(pool));
  if (pool->frameCount > kManyFrames) POOL_LOG(QEL_LOGLEVEL_Warning, "Creating over 1000 frames for %s", NameOf(pool));
  return node;
}

// Lets go of the cursor's frame; the next node becomes the cursor.
void DropCursor(QelAudioFramePool* pool) {
  Node* node = pool->cursor;
  pool->cursor = After(pool, node);
  if (pool->cursor == node) pool->cursor = nullptr;
  FreeFrame(pool, FrameOf(node));
  QelList_QelVoidPtrErase(&pool->frames, node);
  --pool->frameCount;
}

}  // namespace

QelAudioFramePool* QelAudioFramePoolConstruct(QelAudioFramePool* pool, QelInt capacity, QelAllocator* allocator) {
  if (QelMutexConstruct(&pool->lock) == nullptr) return nullptr;
  if (QelStringConstructCStr(&pool->name, "", allocator) == nullptr) {
    QelMutexDestruct(&pool->lock);
    return nullptr;
  }
  QelList_QelVoidPtrConstruct(&pool->frames, allocator);
  pool->allocator = allocator;
  pool->capacity = capacity;
  pool->frameCount = 0;
  pool->cursor = nullptr;
  return pool;
}

QelAudioFramePool* QelAudioFramePoolConstructCopy(QelAudioFramePool* pool, const QelAudioFramePool* source) {
  return QelAudioFramePoolConstruct(pool, source->capacity, source->allocator);
}

void QelAudioFramePoolDestruct(QelAudioFramePool* pool) {
  for (Node* node = QelList_QelVoidPtrBegin(&pool->frames); node != QelList_QelVoidPtrEnd(&pool->frames);
       node = QelList_QelVoidPtrNext(node)) {
    FreeFrame(pool, FrameOf(node));
  }
  QelList_QelVoidPtrDestruct(&pool->frames);
  QelStringDestruct(&pool->name);
  QelMutexDestruct(&pool->lock);
}

QelBool QelAudioFramePoolSetName(QelAudioFramePool* pool, const char* name) {
  qel::MutexLock lock(&pool->lock);
  return QelStringAssignCStr(&pool->name, name) != nullptr;
}

QelAudioFrame* QelAudioFramePoolConstructEmptyFrame(QelAudioFramePool* pool, QelAudioFrame* frame,
                                                    QelUint numberOfSamples, QelUint sampleRate,
                                                    QelUint numberOfChannels, const QelMediaFormat* format) {
  qel::MutexLock lock(&pool->lock);
  if (pool->cursor == nullptr) {
    pool->cursor = CreateFrame(pool, QelList_QelVoidPtrEnd(&pool->frames));
    if (pool->cursor == nullptr) return nullptr;
  }
  if (!QelAudioFrameIsUnique(FrameOf(pool->cursor))) {
    if (pool->frameCount >= pool->capacity) {
      POOL_LOG(QEL_LOGLEVEL_Debug, "Maximum capacity of %d reached for %s, making a full copy of the frame.",
               pool->capacity, NameOf(pool));
      DropCursor(pool);
    }
    Node* created = CreateFrame(pool, pool->cursor != nullptr ? pool->cursor : QelList_QelVoidPtrEnd(&pool->frames));
    if (created == nullptr) return nullptr;
    pool->cursor = created;
  }
  QelAudioFrame* chosen = FrameOf(pool->cursor);
  if (QelAudioFrameReconstruct(chosen, format, numberOfSamples, sampleRate, numberOfChannels) ==
      QEL_AUDIOFRAME_RECONSTRUCT_Failed) {
    POOL_LOG(QEL_LOGLEVEL_Error, "Unable to reconstruct audio frame for %s", NameOf(pool));
    return nullptr;
  }
  pool->cursor = After(pool, pool->cursor);
  return QelAudioFrameConstructCopy(frame, chosen);
}

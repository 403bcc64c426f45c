// The smallest encoder and decoder that fill the contract's tables: an instance
// is the head and a count of destructions, kept outside so that a test can see
// slot 1 run. Only the slots the tests call do anything.
#pragma once

#include "CodecPlugIn/QelCodecPlugIn.h"
#include "Os/QelAllocator.h"

#include <gtest/gtest.h>

namespace qel::test {

struct TestPlugIn {
  QelCodecPlugInInstance head;
  QelAllocator* allocator;
  int* destructions;
};

inline void TestEncoderDestruct(QelCodecPlugInInstance* instance) {
  auto* plugIn = reinterpret_cast<TestPlugIn*>(instance);
  ++*plugIn->destructions;
  QelEncoderPlugInDestructInstance(instance);
  QelAllocatorDeallocate(plugIn->allocator, plugIn, sizeof(TestPlugIn));
}

inline void TestDecoderDestruct(QelCodecPlugInInstance* instance) {
  auto* plugIn = reinterpret_cast<TestPlugIn*>(instance);
  ++*plugIn->destructions;
  QelDecoderPlugInDestructInstance(instance);
  QelAllocatorDeallocate(plugIn->allocator, plugIn, sizeof(TestPlugIn));
}

inline QelEncoderPlugInFunctions TestEncoderFunctions() {
  QelEncoderPlugInFunctions functions{};
  functions.destruct = TestEncoderDestruct;
  return functions;
}

inline QelDecoderPlugInFunctions TestDecoderFunctions() {
  QelDecoderPlugInFunctions functions{};
  functions.destruct = TestDecoderDestruct;
  return functions;
}

inline QelCodecPlugInInstance* NewTestEncoder(const QelEncoderPlugInFunctions* functions, const QelMediaCodec* codec,
                                              QelEncoderPlugInOwner* owner, int* destructions,
                                              QelAllocator* allocator) {
  auto* plugIn = static_cast<TestPlugIn*>(QelAllocatorAllocate(allocator, sizeof(TestPlugIn)));
  if (plugIn == nullptr) return nullptr;
  plugIn->allocator = allocator;
  plugIn->destructions = destructions;
  if (QelEncoderPlugInConstructInstance(&plugIn->head, functions, codec, owner) == nullptr) {
    QelAllocatorDeallocate(allocator, plugIn, sizeof(TestPlugIn));
    return nullptr;
  }
  return &plugIn->head;
}

inline QelCodecPlugInInstance* NewTestDecoder(const QelDecoderPlugInFunctions* functions, const QelMediaCodec* codec,
                                              QelDecoderPlugInOwner* owner, int* destructions,
                                              QelAllocator* allocator) {
  auto* plugIn = static_cast<TestPlugIn*>(QelAllocatorAllocate(allocator, sizeof(TestPlugIn)));
  if (plugIn == nullptr) return nullptr;
  plugIn->allocator = allocator;
  plugIn->destructions = destructions;
  if (QelDecoderPlugInConstructInstance(&plugIn->head, functions, codec, owner) == nullptr) {
    QelAllocatorDeallocate(allocator, plugIn, sizeof(TestPlugIn));
    return nullptr;
  }
  return &plugIn->head;
}

// A codec of the given name and clock rate, released with the fixture.
class TestCodec {
 public:
  TestCodec(QelMediaType type, const char* name, QelUint clockRate, QelAllocator* allocator) {
    EXPECT_NE(nullptr, QelMediaCodecCreate(&codec_, type, name, allocator));
    codec_.object->clockRate = clockRate;
  }
  ~TestCodec() { QelMediaCodecDestruct(&codec_); }
  TestCodec(const TestCodec&) = delete;
  TestCodec& operator=(const TestCodec&) = delete;
  const QelMediaCodec* get() const { return &codec_; }
  QelInt useCount() const { return QelSharedPtrRefCountGetUseCount(codec_.ref); }

 private:
  QelMediaCodec codec_;
};

}  // namespace qel::test

#include "MediaSession/QelCodecRegistry.h"
#include "Support/QelTestAllocators.h"

#include <gtest/gtest.h>

#include <string>
#include <thread>
#include <vector>

namespace {

using qel::test::CountingAllocator;
using qel::test::RefusingAllocator;

// Only identity matters to the registry: distinct static tables.
const QelEncoderPlugInFunctions kRegistryEncoderA{};
const QelEncoderPlugInFunctions kRegistryEncoderB{};
const QelDecoderPlugInFunctions kRegistryDecoderA{};
int registryContextA = 0;
int registryContextB = 0;

struct CodecRegistryFixture : ::testing::Test {
  void SetUp() override { ASSERT_NE(nullptr, QelCodecRegistryConstruct(&registry, allocator)); }
  void TearDown() override { QelCodecRegistryDestruct(&registry); }
  const QelEncoderPlugInFunctions* Encoder(const char* name, void** context) {
    return QelCodecRegistryFindEncoderCStr(&registry, name, context);
  }
  const QelDecoderPlugInFunctions* Decoder(const char* name, void** context) {
    return QelCodecRegistryFindDecoderCStr(&registry, name, context);
  }
  CountingAllocator allocator;
  QelCodecRegistry registry;
};

TEST_F(CodecRegistryFixture, ADirectionNeverRegisteredIsNotFound) {
  QelCodecRegistryRegisterDecoder(&registry, "opus", &kRegistryDecoderA, &registryContextA);
  void* context = &registryContextB;
  EXPECT_EQ(nullptr, Encoder("opus", &context));
  EXPECT_EQ(&registryContextB, context);  // untouched
  EXPECT_EQ(&kRegistryDecoderA, Decoder("opus", &context));
  EXPECT_EQ(&registryContextA, context);
  EXPECT_EQ(nullptr, Decoder("speex", &context));
}

TEST_F(CodecRegistryFixture, RegisteringOneDirectionKeepsTheOther) {
  QelCodecRegistryRegisterDecoder(&registry, "H264", &kRegistryDecoderA, &registryContextA);
  QelCodecRegistryRegisterEncoder(&registry, "H264", &kRegistryEncoderA, &registryContextA);
  QelCodecRegistryRegisterEncoder(&registry, "H264", &kRegistryEncoderB, &registryContextB);
  void* context = nullptr;
  EXPECT_EQ(&kRegistryEncoderB, Encoder("H264", &context));
  EXPECT_EQ(&registryContextB, context);
  EXPECT_EQ(&kRegistryDecoderA, Decoder("H264", &context));
  EXPECT_EQ(&registryContextA, context);
  EXPECT_EQ(1u, QelOrderedMap_QelString__QelCodecRegistryEntrySize(&registry.entries));
}

TEST_F(CodecRegistryFixture, NamesCompareExactly) {
  QelCodecRegistryRegisterEncoder(&registry, "H264", &kRegistryEncoderA, nullptr);
  QelCodecRegistryRegisterEncoder(&registry, "h264", &kRegistryEncoderB, nullptr);
  void* context = nullptr;
  EXPECT_EQ(&kRegistryEncoderA, Encoder("H264", &context));
  EXPECT_EQ(&kRegistryEncoderB, Encoder("h264", &context));
  EXPECT_EQ(nullptr, Encoder("H264 ", &context));
  EXPECT_EQ(nullptr, Encoder("", &context));
}

TEST_F(CodecRegistryFixture, ManyNamesStayFindableInAnyOrder) {
  std::vector<std::string> names;
  for (int i = 0; i < 64; ++i) names.push_back("codec" + std::to_string((i * 37) % 64));
  for (const std::string& name : names)
    QelCodecRegistryRegisterEncoder(&registry, name.c_str(), &kRegistryEncoderA, nullptr);
  void* context = nullptr;
  for (const std::string& name : names) EXPECT_EQ(&kRegistryEncoderA, Encoder(name.c_str(), &context)) << name;
  EXPECT_EQ(64u, QelOrderedMap_QelString__QelCodecRegistryEntrySize(&registry.entries));
}

TEST_F(CodecRegistryFixture, LookupsFromSeveralThreadsSeeWhatWasRegistered) {
  QelCodecRegistryRegisterEncoder(&registry, "opus", &kRegistryEncoderA, &registryContextA);
  std::vector<std::thread> threads;
  std::atomic<int> found{0};
  for (int t = 0; t < 4; ++t) {
    threads.emplace_back([&, t] {
      std::string name = "late" + std::to_string(t);
      QelCodecRegistryRegisterDecoder(&registry, name.c_str(), &kRegistryDecoderA, nullptr);
      for (int i = 0; i < 200; ++i) {
        void* context = nullptr;
        if (Encoder("opus", &context) == &kRegistryEncoderA && context == &registryContextA) ++found;
      }
    });
  }
  for (std::thread& thread : threads) thread.join();
  EXPECT_EQ(800, found.load());
}

TEST(CodecRegistry, WithoutMemoryNothingIsRegistered) {
  RefusingAllocator allocator;
  QelCodecRegistry registry;
  ASSERT_NE(nullptr, QelCodecRegistryConstruct(&registry, allocator));
  for (std::size_t refused = 1; refused <= 2; ++refused) {
    allocator.RefuseRequest(refused);
    QelCodecRegistryRegisterEncoder(&registry, "a name longer than any inline buffer", &kRegistryEncoderA, nullptr);
    EXPECT_EQ(0u, QelOrderedMap_QelString__QelCodecRegistryEntrySize(&registry.entries)) << refused;
  }
  allocator.RefuseRequest(RefusingAllocator::kNever);
  void* context = nullptr;
  allocator.RefuseAbove(0);
  EXPECT_EQ(nullptr, QelCodecRegistryFindEncoderCStr(&registry, "a name longer than any inline buffer", &context));
  allocator.RefuseAbove(RefusingAllocator::kNoLimit);
  EXPECT_EQ(nullptr, QelCodecRegistryConstruct(nullptr, allocator));
  QelCodecRegistryDestruct(&registry);
}

}  // namespace

#include "Client/ResourceManager/QelResourceManagerMath.h"
#include "Client/ResourceManager/QelResourceUpdate.h"
#include "Client/ResourceManager/QelVideoDecodeConstraints.h"
#include "Client/ResourceManager/QelVideoSink.h"
#include "Client/ResourceManager/Tests/QelResourceManagerTestSupport.h"
#include "CodecConfig/QelVideoCodecCommonConfigAuto.h"

#include "Support/QelTestAllocators.h"

#include <gtest/gtest.h>

namespace {

using qel::test::ResourceManagerModuleTest;

TEST(VideoSinkKey, EqualityByKind) {
  qel::test::CountingAllocator allocator;
  const struct {
    QelUint kindA;
    const char* nameA;
    QelUint generationA;
    QelUint kindB;
    const char* nameB;
    QelUint generationB;
    bool equal;
  } cases[] = {
      {2, "SLOT:2", 2, 2, "other", 2, true},  // slot keys: by slot
      {2, "SLOT:2", 2, 2, "SLOT:2", 3, false},
      {1, "camera", 1, 1, "camera", 7, true},  // source keys: by name
      {1, "camera", 1, 1, "screen", 1, false},
      {1, "SLOT:2", 2, 2, "SLOT:2", 2, false},  // a source named like a slot is another key
      {3, "x", 1, 3, "x", 1, false},            // unknown kinds never match
  };
  for (const auto& c : cases) {
    QelVideoSinkKey a, b;
    QelVideoSinkKeyConstruct(&a, c.kindA, c.nameA, c.generationA, allocator);
    QelVideoSinkKeyConstruct(&b, c.kindB, c.nameB, c.generationB, allocator);
    EXPECT_EQ(QelVideoSinkKeyEqual(&a, &b), c.equal) << c.nameA << "/" << c.nameB;
    QelVideoSinkKeyDestruct(&a);
    QelVideoSinkKeyDestruct(&b);
  }
}

TEST(VideoSinkHandle, StoppedHandleRefusesUse) {
  qel::test::CountingAllocator allocator;
  QelSharedPtr_QelVideoSinkHandle handle;
  ASSERT_NE(QelVideoSinkCreate(&handle, QEL_VIDEOSINKKIND_Slot, "SLOT:1", 1, nullptr, allocator), nullptr);
  EXPECT_STREQ(QelStringCStr(&handle.object->key.name), "SLOT:1");
  ASSERT_TRUE(QelVideoSinkHandleAcquire(&handle));
  QelVideoSinkHandleRelease(&handle);
  EXPECT_TRUE(QelVideoSinkHandleStop(&handle));
  EXPECT_FALSE(QelVideoSinkHandleAcquire(&handle));
  QelSharedPtr_QelVideoSinkHandleDestruct(&handle);
}

TEST(VideoSinkHandle, CreationFailureLeavesNothing) {
  qel::test::ForEachRefusal([](qel::test::RefusingAllocator& allocator) {
    QelSharedPtr_QelVideoSinkHandle handle;
    if (QelVideoSinkCreate(&handle, QEL_VIDEOSINKKIND_Source, "a remote camera", 0xFFFFFFFFu, nullptr, allocator) !=
        nullptr) {
      QelSharedPtr_QelVideoSinkHandleDestruct(&handle);
    }
  });
}

TEST(ResourceConfigurations, EqualityIgnoresTheirBookkeeping) {
  qel::test::CountingAllocator allocator;
  QelString a, b;
  QelStringConstructCStr(&a, "one", allocator);
  QelStringConstructCStr(&b, "two", allocator);
  const QelOperatingPoint point{640, 360, 33333333};
  const QelOperatingPoint other{640, 360, 66666666};
  // Modes compare by record: equal levels in two records are different modes.
  QelVideoOperatingMode mode, twin;
  ASSERT_NE(QelVideoOperatingModeConstructDefault(&mode, allocator), nullptr);
  ASSERT_NE(QelVideoOperatingModeConstructDefault(&twin, allocator), nullptr);
  QelVideoSourceConfiguration x, y, z, w, v;
  QelVideoSourceConfigurationConstruct(&x, &a, &point, &mode, {2, 500000, 3, 4, 5});
  QelVideoSourceConfigurationConstruct(&y, &b, &point, &mode, {2, 500000, 3, 9, 9});  // id and last two differ
  QelVideoSourceConfigurationConstruct(&z, &a, &point, &mode, {2, 500000, 7, 4, 5});  // third value differs
  QelVideoSourceConfigurationConstruct(&w, &a, &other, &mode, {2, 500000, 3, 4, 5});
  QelVideoSourceConfigurationConstruct(&v, &a, &point, &twin, {2, 500000, 3, 4, 5});
  EXPECT_TRUE(QelVideoSourceConfigurationEqual(&x, &y));
  EXPECT_FALSE(QelVideoSourceConfigurationEqual(&x, &z));
  EXPECT_FALSE(QelVideoSourceConfigurationEqual(&x, &w));
  EXPECT_FALSE(QelVideoSourceConfigurationEqual(&x, &v));
  ASSERT_NE(QelVideoSourceConfigurationAssign(&v, &x), nullptr);
  EXPECT_TRUE(QelVideoSourceConfigurationEqual(&x, &v));
  for (QelVideoSourceConfiguration* c : {&x, &y, &z, &w, &v}) QelVideoSourceConfigurationDestruct(c);
  QelVideoOperatingModeDestruct(&twin);
  QelVideoOperatingModeDestruct(&mode);

  QelVideoSinkKey key;
  QelVideoSinkKeyConstruct(&key, QEL_VIDEOSINKKIND_Source, "one", 0xFFFFFFFFu, allocator);
  QelSharedPtr_QelVideoSinkHandle handle;
  ASSERT_NE(QelVideoSinkHandleCreate(&handle, &key, nullptr, allocator), nullptr);
  QelVideoSinkConfiguration s, t, u;
  QelVideoSinkConfigurationConstruct(&s, &handle, &key, 640, 360, 33333333, 1000, 2000, 1);
  QelVideoSinkConfigurationConstruct(&t, &handle, &key, 640, 360, 33333333, 1000, 2000, 2);
  QelVideoSinkConfigurationConstruct(&u, &handle, &key, 640, 360, 33333333, 1000, 2001, 1);
  EXPECT_TRUE(QelVideoSinkConfigurationEqual(&s, &t));
  EXPECT_FALSE(QelVideoSinkConfigurationEqual(&s, &u));
  for (QelVideoSinkConfiguration* c : {&s, &t, &u}) QelVideoSinkConfigurationDestruct(c);
  QelSharedPtr_QelVideoSinkHandleDestruct(&handle);
  QelVideoSinkKeyDestruct(&key);
  QelStringDestruct(&a);
  QelStringDestruct(&b);
}

TEST(ResourceVectors, GrowthRule) {
  qel::test::CountingAllocator allocator;
  const QelOperatingPoint point{1, 1, 1};
  const struct {
    QelSizeT initial;  // elements in a full vector of this capacity
    QelSizeT inserted;
    QelSizeT capacity;
  } cases[] = {{0, 5, 10}, {4, 1, 8}, {4, 3, 8}, {4, 9, 13}};
  for (const auto& c : cases) {
    QelVector_QelOperatingPoint v;
    QelVector_QelOperatingPointConstructDefault(&v, allocator);
    if (c.initial != 0) {
      ASSERT_TRUE(QelVector_QelOperatingPointReserve(&v, c.initial));
      ASSERT_TRUE(QelVector_QelOperatingPointInsertN(&v, v.end, c.initial, &point));
    }
    if (c.inserted == 1) {
      ASSERT_NE(QelVector_QelOperatingPointInsert(&v, v.end, &point), nullptr);
    } else {
      ASSERT_TRUE(QelVector_QelOperatingPointInsertN(&v, v.end, c.inserted, &point));
    }
    EXPECT_EQ(static_cast<QelSizeT>(v.capacityEnd - v.begin), c.capacity) << c.initial << "+" << c.inserted;
    QelVector_QelOperatingPointDestruct(&v);
  }
}

TEST(ResourceManagerMath, Helpers) {
  EXPECT_EQ(QelResourceManagerPosition(180, 1080, 540), 40u);
  EXPECT_EQ(QelResourceManagerPosition(7, 7, 7), 100u);
  EXPECT_EQ(QelResourceManagerPosition(7, 7, 8), 0u);
  // A span whose percentage overflows 32 bits.
  EXPECT_EQ(QelResourceManagerPosition(0, 42949673, 42949673), 100u);
  EXPECT_EQ(QelResourceManagerInterpolate(100, 200, 50), 150u);
  EXPECT_EQ(QelResourceManagerInterpolate(200, 100, 50), 150u);
  // Pixel rates times a percentage exceed 32 bits.
  EXPECT_EQ(QelResourceManagerInterpolate(1000000, 9000000, 50), 5000000u);
  EXPECT_EQ(QelResourceManagerPacketIntervalRank(20000), 5u);
  EXPECT_EQ(QelResourceManagerPacketIntervalRank(15000), 0u);
  EXPECT_EQ(QelResourceManagerPacketIntervalRank(40000), 3u);
  const QelInt first[] = {1, 5, 0};
  const QelInt second[] = {1, 4, 9};
  EXPECT_FALSE(QelResourceManagerLexicographicLessInt(first, second, 3));
  EXPECT_TRUE(QelResourceManagerLexicographicLessInt(second, first, 3));
  EXPECT_FALSE(QelResourceManagerLexicographicLessInt(first, first, 3));
  const QelInt extremes[] = {-2147483647 - 1};
  const QelInt top[] = {2147483647};
  EXPECT_TRUE(QelResourceManagerLexicographicLessInt(extremes, top, 1));
  const QelFloat32 f[] = {0.5f, 1.0f};
  const QelFloat32 g[] = {0.5f, 2.0f};
  EXPECT_TRUE(QelResourceManagerLexicographicLessFloat(f, g, 2));
}

class VideoDecodeConstraintsTest : public ResourceManagerModuleTest {
 protected:
  static void Count(QelVideoDecodeConstraints*, const void* element, void* context) {
    auto* self = static_cast<VideoDecodeConstraintsTest*>(context);
    ++self->calls_;
    self->lastElement_ = element;
  }
  int calls_ = 0;
  const void* lastElement_ = nullptr;
};

TEST_F(VideoDecodeConstraintsTest, ChangesCallBackEvenWhenNothingIsRemoved) {
  qel::test::CountingAllocator allocator;
  QelSharedPtr_QelVideoDecodeConstraints shared;
  ASSERT_NE(QelVideoDecodeConstraintsCreateShared(&shared, allocator), nullptr);
  QelVideoDecodeConstraints* record = QelVideoDecodeConstraintsGet(&shared);
  QelVideoDecodeConstraintsSetChangeCallback(record, Count, this);
  qel::test::SinkRecord sink(allocator, QEL_VIDEOSINKKIND_Source, "a", 0xFFFFFFFFu);
  qel::test::SinkRecord stranger(allocator, QEL_VIDEOSINKKIND_Source, "b", 0xFFFFFFFFu);
  ASSERT_TRUE(QelVideoDecodeConstraintsAddSink(record, sink.get()));
  EXPECT_EQ(calls_, 1);
  EXPECT_EQ(lastElement_, QelVideoDecodeConstraintsGetSinks(record)->begin);
  QelVideoDecodeConstraintsRemoveSinkByOwner(record, stranger.get());
  EXPECT_EQ(calls_, 2);
  EXPECT_EQ(QelVector_QelVideoSinkConstraintsSize(&record->sinks), 1u);
  EXPECT_TRUE(QelVideoDecodeConstraintsReplaceSinkByOwner(record, sink.get()));
  EXPECT_EQ(calls_, 2);
  QelVideoDecodeConstraintsRemoveSinkByOwner(record, sink.get());
  EXPECT_EQ(QelVector_QelVideoSinkConstraintsSize(&record->sinks), 0u);

  QelSharedPtr_QelConstraint* holder =
      QelConstraintClassRegistryCreateConstraint(Registry(), QEL_DECODE_PIXEL_RATE_CONSTRAINT, record);
  ASSERT_NE(holder, nullptr);
  ASSERT_TRUE(QelVideoDecodeConstraintsAddConstraint(record, holder));
  QelConstraintClassRegistryDestroyConstraint(Registry(), holder);
  QelSharedPtr_QelConstraint kept = record->constraints.begin[0];
  QelVideoDecodeConstraintsRemoveConstraint(record, &kept);
  EXPECT_EQ(QelVector_QelSharedPtr_QelConstraintSize(&record->constraints), 0u);
  EXPECT_EQ(calls_, 5);
  QelSharedPtr_QelVideoDecodeConstraintsDestruct(&shared);
}

}  // namespace

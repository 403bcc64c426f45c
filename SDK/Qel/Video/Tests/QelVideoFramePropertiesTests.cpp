// Frame properties: defaults of absent values, groups set whole or not at
// all, and the per-layer bags.
#include "Support/QelTestAllocators.h"
#include "Video/QelVideoFrameProperties.h"

#include <gtest/gtest.h>

namespace {

using qel::test::CountingAllocator;

class VideoFrameProperties : public ::testing::Test {
 protected:
  void SetUp() override { ASSERT_NE(nullptr, QelVideoFrameConstructDefault(&frame_, allocator_)); }
  void TearDown() override {
    QelVideoFrameDestruct(&frame_);
    allocator_.ExpectNoLeaks();
  }
  QelProperties* Bag() { return &frame_.object->properties; }

  CountingAllocator allocator_;
  QelVideoFrame frame_;
};

TEST_F(VideoFrameProperties, AbsentValues) {
  EXPECT_EQ(0u, QelVideoFrameGetRotation(&frame_));
  EXPECT_EQ(0u, QelVideoFrameGetRotationRelativeToApp(&frame_));
  EXPECT_EQ(0, QelVideoFrameGetQuality(&frame_));
  EXPECT_FALSE(QelVideoFrameGetMirrored(&frame_));
  EXPECT_FALSE(QelVideoFrameGetInterpolated(&frame_));
  QelBool concealed = true;
  EXPECT_FALSE(QelVideoFrameGetConcealed(&frame_, &concealed));
  EXPECT_TRUE(concealed);
  QelSizeT w = 5, h = 5;
  EXPECT_FALSE(QelVideoFrameGetPixelAspect(&frame_, &w, &h));
  EXPECT_EQ(5u, w);
}

TEST_F(VideoFrameProperties, ValuesOfAnotherKindReadAsAbsent) {
  ASSERT_TRUE(QelPropertiesSetInt(Bag(), "rotation", 90, true));
  ASSERT_TRUE(QelPropertiesSetUint(Bag(), "pixelWidth", 1, true));
  ASSERT_TRUE(QelPropertiesSetSizeT(Bag(), "pixelHeight", 1, true));
  EXPECT_EQ(0u, QelVideoFrameGetRotation(&frame_));
  QelSizeT w = 5, h = 5;
  EXPECT_FALSE(QelVideoFrameGetPixelAspect(&frame_, &w, &h));
  EXPECT_EQ(5u, h);  // nothing is filled unless everything is read
}

TEST_F(VideoFrameProperties, GroupsRoundTrip) {
  ASSERT_TRUE(QelVideoFrameSetBasicProperties(&frame_, 4, 3, 270, true, -2, true));
  QelSizeT w = 0, h = 0;
  ASSERT_TRUE(QelVideoFrameGetPixelAspect(&frame_, &w, &h));
  EXPECT_EQ(4u, w);
  EXPECT_EQ(3u, h);
  EXPECT_EQ(270u, QelVideoFrameGetRotation(&frame_));
  EXPECT_TRUE(QelVideoFrameGetMirrored(&frame_));
  EXPECT_EQ(-2, QelVideoFrameGetQuality(&frame_));
  EXPECT_TRUE(QelVideoFrameGetInterpolated(&frame_));
  ASSERT_TRUE(QelVideoFrameSetRotationRelativeToApp(&frame_, 90));
  EXPECT_EQ(90u, QelVideoFrameGetRotationRelativeToApp(&frame_));
  ASSERT_TRUE(QelVideoFrameSetConcealed(&frame_, true));
  QelBool concealed = false;
  ASSERT_TRUE(QelVideoFrameGetConcealed(&frame_, &concealed));
  EXPECT_TRUE(concealed);
  ASSERT_TRUE(QelVideoFrameSetGeneration(&frame_, 7, 2, 9));
  QelUint round = 0, rank = 0, size = 0;
  ASSERT_TRUE(QelVideoFrameGetGeneration(&frame_, &round, &rank, &size));
  EXPECT_EQ(7u, round);
  EXPECT_EQ(2u, rank);
  EXPECT_EQ(9u, size);
  ASSERT_TRUE(QelVideoFrameSetLayers(&frame_, 2, 3, 1));
  QelSizeT active = 0, max = 0, temporal = 0;
  ASSERT_TRUE(QelVideoFrameGetLayers(&frame_, &active, &max, &temporal));
  EXPECT_EQ(2u, active);
  EXPECT_EQ(3u, max);
  EXPECT_EQ(1u, temporal);
}

TEST_F(VideoFrameProperties, AGroupThatCannotBeSetLeavesNoPart) {
  // A value that is not writable refuses to be replaced: the group is undone.
  ASSERT_TRUE(QelPropertiesSetUint(Bag(), "generationSize", 1, false));
  EXPECT_FALSE(QelVideoFrameSetGeneration(&frame_, 7, 2, 9));
  EXPECT_EQ(nullptr, QelPropertiesGetValue(Bag(), "generationRound"));
  EXPECT_EQ(nullptr, QelPropertiesGetValue(Bag(), "generationRank"));
  EXPECT_EQ(1u, *QelPropertiesGetUint(Bag(), "generationSize"));
}

TEST_F(VideoFrameProperties, LayerBagsAreAddedUpToTheLayer) {
  ASSERT_TRUE(QelVideoFrameSetLayerInfo(&frame_, 2, 1280, 720, true, 29.97, 31));
  const QelVector_QelPropertyValue* layers = QelPropertiesGetVector(Bag(), "layers");
  ASSERT_NE(nullptr, layers);
  EXPECT_EQ(3u, QelVector_QelPropertyValueSize(layers));
  QelSizeT width = 0, height = 0;
  QelBool precice = false;
  QelFloat64 fps = 0;
  QelUint qp = 0;
  ASSERT_TRUE(QelVideoFrameGetLayerInfo(&frame_, 2, &width, &height, &precice, &fps, &qp));
  EXPECT_EQ(1280u, width);
  EXPECT_EQ(720u, height);
  EXPECT_TRUE(precice);
  EXPECT_DOUBLE_EQ(29.97, fps);
  EXPECT_EQ(31u, qp);
  EXPECT_FALSE(QelVideoFrameGetLayerInfo(&frame_, 0, &width, &height, &precice, &fps, &qp));  // an empty bag
  EXPECT_FALSE(QelVideoFrameGetLayerInfo(&frame_, 3, &width, &height, &precice, &fps, &qp));
  ASSERT_TRUE(QelVideoFrameSetLayerConcealed(&frame_, 0, true));
  QelBool concealed = false;
  ASSERT_TRUE(QelVideoFrameGetLayerConcealed(&frame_, 0, &concealed));
  EXPECT_TRUE(concealed);
  EXPECT_FALSE(QelVideoFrameGetLayerConcealed(&frame_, 1, &concealed));
  // Layer 2 kept its values when layer 0 was written.
  ASSERT_TRUE(QelVideoFrameGetLayerInfo(&frame_, 2, &width, &height, &precice, &fps, &qp));
}

TEST_F(VideoFrameProperties, LayersRefusedOutsideTheirRange) {
  // A layer index past the spatial layers of a stream would only grow the vector.
  EXPECT_FALSE(QelVideoFrameSetLayerInfo(&frame_, 8, 1, 1, false, 1, 1));
  EXPECT_FALSE(QelVideoFrameSetLayerConcealed(&frame_, ~QelSizeT{0}, true));
  EXPECT_EQ(nullptr, QelPropertiesGetValue(Bag(), "layers"));
  ASSERT_TRUE(QelVideoFrameSetLayerInfo(&frame_, 7, 1, 1, false, 1, 1));
  // "layers" of another kind is left alone.
  ASSERT_TRUE(QelPropertiesSetUint(Bag(), "layers", 3, true));
  EXPECT_FALSE(QelVideoFrameSetLayerConcealed(&frame_, 0, true));
  EXPECT_EQ(3u, *QelPropertiesGetUint(Bag(), "layers"));
  QelBool concealed = false;
  EXPECT_FALSE(QelVideoFrameGetLayerConcealed(&frame_, 0, &concealed));
}

}  // namespace

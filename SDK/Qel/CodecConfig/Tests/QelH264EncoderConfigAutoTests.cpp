// What the H.264 encoder configuration record does beyond the conformance
// test: its one optional member, kept elements after the last member, and its
// members written in this schema's namespace under an element of none.
#include "CodecConfig/QelH264EncoderConfigAuto.h"
#include "Support/QelTestAllocators.h"
#include "Support/QelWrittenText.h"

#include <gtest/gtest.h>

#include <string>

namespace {

using qel::test::CountingAllocator;
using qel::test::Written;

constexpr char kEncoderNamespace[] = "http://www.zoket.com/ns/QelH264EncoderConfigAuto.xsd";

// A record of default members (a default configuration proper is built for
// an operating mode by the configuration operations).
QelH264EncoderConfig* EncoderRecord(QelH264EncoderConfig* config, QelAllocator* allocator) {
  return QelSharedPtr_QelH264EncoderConfigConstructFromImpl(config, QelH264EncoderConfigImplConstructDefault(allocator),
                                                            allocator);
}

// As the encoder writes it: "Configuration", no prefix, no namespace.
std::string EncoderText(const QelH264EncoderConfig* config, QelAllocator* allocator) {
  return Written([&](QelString* o) { return QelH264EncoderConfigSerialize(config, "Configuration", "", "", "", 0, o); },
                 allocator);
}

TEST(QelH264EncoderConfigAuto, ThreadAffinityIsWrittenOnlyOnceSet) {
  CountingAllocator allocator;
  QelH264EncoderConfig config;
  ASSERT_NE(EncoderRecord(&config, allocator), nullptr);
  QelH264EncoderConfig shared;
  QelH264EncoderConfigConstructCopy(&shared, &config);
  EXPECT_EQ(EncoderText(&config, allocator).find("threadAffinity"), std::string::npos);
  ASSERT_NE(QelH264EncoderConfigSetThreadAffinity(&config, 3), nullptr);
  const std::string affinity = std::string("<threadAffinity xmlns=\"") + kEncoderNamespace + "\">3</threadAffinity>";
  QelH264EncoderConfig clone;
  ASSERT_NE(QelH264EncoderConfigClone(&clone, &config), nullptr);
  for (const QelH264EncoderConfig* c : {&config, &clone}) {
    const std::string text = EncoderText(c, allocator);
    const auto at = text.find(affinity);
    ASSERT_NE(at, std::string::npos) << text;
    EXPECT_LT(text.find("</maxThreads>"), at);
    EXPECT_EQ(text.find("<width", at), at + affinity.size());
  }
  EXPECT_EQ(EncoderText(&shared, allocator).find("threadAffinity"), std::string::npos);
  for (QelH264EncoderConfig* c : {&config, &shared, &clone}) QelH264EncoderConfigDestruct(c);
  allocator.ExpectNoLeaks();
}

TEST(QelH264EncoderConfigAuto, MembersDeclareTheSchemaUnderARootOfNoNamespace) {
  CountingAllocator allocator;
  QelH264EncoderConfig config;
  ASSERT_NE(EncoderRecord(&config, allocator), nullptr);
  QelVector_QelVideoEncoderDependencyLayerConfig layers;
  QelVector_QelVideoEncoderDependencyLayerConfigConstructDefault(&layers, allocator);
  for (int i = 0; i < 3; ++i) {
    QelVideoEncoderDependencyLayerConfig layer;
    ASSERT_NE(QelVideoEncoderDependencyLayerConfigConstructDefault(&layer, allocator), nullptr);
    ASSERT_NE(QelVideoEncoderDependencyLayerConfigSetWidth(&layer, 100u + i), nullptr);
    ASSERT_TRUE(QelVector_QelVideoEncoderDependencyLayerConfigPushBack(&layers, &layer));
    QelVideoEncoderDependencyLayerConfigDestruct(&layer);
  }
  ASSERT_NE(QelH264EncoderConfigSetDependencyLayerConfigs(&config, &layers), nullptr);
  QelVector_QelVideoEncoderDependencyLayerConfigDestruct(&layers);
  const std::string text = EncoderText(&config, allocator);
  EXPECT_EQ(text.rfind("<Configuration>", 0), 0u) << text;
  const std::string declared = std::string("<preprocess xmlns=\"") + kEncoderNamespace + "\">false</preprocess>";
  EXPECT_NE(text.find(declared), std::string::npos) << text;
  std::size_t at = 0;
  for (int i = 0; i < 3; ++i) {
    at = text.find(">" + std::to_string(100 + i) + "</width>", at);
    EXPECT_NE(at, std::string::npos) << i;
  }
  const auto first = text.find("<dependencyLayerConfigs");
  EXPECT_EQ(text.find("</dependencyLayerConfigs><dependencyLayerConfigs", first) != std::string::npos, true);
  QelH264EncoderConfigDestruct(&config);
  allocator.ExpectNoLeaks();
}

}  // namespace

// What the writers produce, checked by xmllint against the schemas the
// generator writes from the same descriptions: the encoder's configurations
// for every operating mode, a dependency layer, an operating mode and a
// temporal filter. A bound the reader holds is one the schema states too.
#include "CodecConfig/QelCodecConfig.h"
#include "Support/QelTestAllocators.h"
#include "Support/QelWrittenText.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>

namespace {

using qel::test::CountingAllocator;
using qel::test::Written;

// xmllint's exit status for the document against the binding's schema.
int SchemaCheck(const std::string& document, const char* binding, const std::string& name) {
  const std::filesystem::path folder = QEL_CODECCONFIG_SCHEMA_WORK_DIR;
  std::filesystem::create_directories(folder);
  const std::filesystem::path file = folder / (name + ".xml");
  std::ofstream(file) << document;
  const std::string command = std::string("xmllint --noout --schema '") + QEL_CODECCONFIG_SCHEMA_DIR + "/" + binding +
                              ".xsd' '" + file.string() + "' 2>'" + file.string() + ".log'";
  return std::system(command.c_str());
}

TEST(QelCodecConfigSchema, EncoderConfigurationsOfEveryOperatingModeValidate) {
  CountingAllocator allocator;
  for (QelUint code = 0; code < 27; ++code) {
    const QelUint c = code / 9, r = code / 3 % 3, s = code % 3;
    SCOPED_TRACE(testing::Message() << c << r << s);
    QelVideoOperatingMode mode;
    ASSERT_NE(QelVideoOperatingModeConstruct(&mode, c, r, s, allocator), nullptr);
    QelH264EncoderConfig config;
    ASSERT_NE(QelH264EncoderConfigConstructFromOperatingMode(&config, &mode, allocator), nullptr);
    ASSERT_NE(QelH264EncoderConfigSetThreadAffinity(&config, 3), nullptr);
    const std::string xml =
        Written([&](QelString* o) { return QelH264EncoderConfigEncodeRoot(&config, 0, o); }, allocator);
    EXPECT_EQ(SchemaCheck(xml, "QelH264EncoderConfigAuto", "Configuration" + std::to_string(code)), 0) << xml;
    if (code == 13) {
      // The one element the reader refuses is the one the schema refuses.
      std::string beyond = xml;
      const std::string qpMax = ">37</qpMax>";
      beyond.replace(beyond.find(qpMax), qpMax.size(), ">52</qpMax>");
      EXPECT_NE(SchemaCheck(beyond, "QelH264EncoderConfigAuto", "ConfigurationBeyond"), 0);
      EXPECT_EQ(QelH264EncoderConfigCreateFromXmlString(beyond.c_str(), allocator), nullptr);
    }
    QelH264EncoderConfigDestruct(&config);
    QelVideoOperatingModeDestruct(&mode);
  }
  allocator.ExpectNoLeaks();
}

TEST(QelCodecConfigSchema, CommonAndPreFilterRecordsValidate) {
  CountingAllocator allocator;
  QelVideoOperatingMode mode;
  ASSERT_NE(QelVideoOperatingModeConstruct(&mode, 2, 1, 0, allocator), nullptr);
  EXPECT_EQ(SchemaCheck(Written([&](QelString* o) { return QelVideoOperatingModeEncodeRoot(&mode, 0, o); }, allocator),
                        "QelVideoCodecCommonConfigAuto", "operatingMode"),
            0);
  QelVideoOperatingModeDestruct(&mode);
  QelVideoEncoderDependencyLayerConfig layer;
  ASSERT_NE(QelH264EncoderConfigDefaultDependencyLayer(&layer, allocator), nullptr);
  EXPECT_EQ(
      SchemaCheck(Written([&](QelString* o) { return QelVideoEncoderDependencyLayerConfigEncodeRoot(&layer, 0, o); },
                          allocator),
                  "QelVideoCodecCommonConfigAuto", "dependencyLayer"),
      0);
  QelVideoEncoderDependencyLayerConfigDestruct(&layer);
  QelTemporalFilter filter;
  ASSERT_NE(QelTemporalFilterConstructStandard(&filter, allocator), nullptr);
  EXPECT_EQ(SchemaCheck(Written([&](QelString* o) { return QelTemporalFilterEncodeRoot(&filter, 0, o); }, allocator),
                        "QelVideoCommonConfigAuto", "temporalFilter"),
            0);
  QelTemporalFilterDestruct(&filter);
  allocator.ExpectNoLeaks();
}

}  // namespace

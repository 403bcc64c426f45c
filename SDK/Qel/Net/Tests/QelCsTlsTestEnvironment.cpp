// Every TLS test runs with the TLS layer started.
#include "Net/QelCsTls.h"

#include <gtest/gtest.h>

namespace {

class CsTlsEnvironment : public ::testing::Environment {
 public:
  void SetUp() override { ASSERT_TRUE(QelCsTlsInitialize()); }
  void TearDown() override { QelCsTlsUninitialize(); }
};

const ::testing::Environment* const kEnvironment = ::testing::AddGlobalTestEnvironment(new CsTlsEnvironment);

}  // namespace

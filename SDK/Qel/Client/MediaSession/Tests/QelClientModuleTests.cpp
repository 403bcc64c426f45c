#include "Client/ResourceManager/QelConstraintClassRegistry.h"
#include "MediaSession/QelClientModule.h"
#include "Os/QelLog.h"

#include <gtest/gtest.h>

#include <string>

namespace {

TEST(ClientModule, AStartRegistersTheEngineCategoriesOnce) {
  ASSERT_TRUE(QelClientInitialize());
  // The resource manager started with the engine.
  EXPECT_NE(nullptr, QelConstraintClassRegistryGet());
  const char* const names[] = {"QelClient",        "QelClientSender",       "QelClientReceiver",  "QelClientBw",
                               "QelClientBitRate", "QelClientBitRateDebug", "QelCodecNegotiation"};
  for (QelInt id = 0; id < QEL_CLIENTLOG_Count; ++id) {
    const QelInt handle = QelClientLogCategory(static_cast<QelClientLogCategoryId>(id));
    EXPECT_EQ(QelLogCategoryFind(names[id]), handle) << names[id];
    EXPECT_GE(handle, 0) << names[id];
  }
  EXPECT_EQ(std::string("Codec negotiation"),
            QelLogCategoryGetDescription(QelClientLogCategory(QEL_CLIENTLOG_CodecNegotiation)));
  // A second start only counts; the categories keep their handles.
  const QelInt count = QelLogCategoryGetCount();
  ASSERT_TRUE(QelClientInitialize());
  ASSERT_TRUE(QelClientRegisterLogCategories_());
  EXPECT_EQ(count, QelLogCategoryGetCount());
  QelClientUninitialize();
  QelClientUninitialize();
  EXPECT_EQ(-1, QelClientLogCategory(QEL_CLIENTLOG_Count));
}

}  // namespace

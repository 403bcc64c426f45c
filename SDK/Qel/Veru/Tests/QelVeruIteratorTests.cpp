// Walking a vector of handles by iterator: from Begin, Size steps reach End,
// each step at the element At gives.
#include "Support/QelTestAllocators.h"
#include "Veru/QelVeru.h"

#include <gtest/gtest.h>

namespace {

using qel::test::CountingAllocator;

TEST(QelVeruIterators, WalkFromBeginToEndInSizeSteps) {
  CountingAllocator allocator;
  for (QelSizeT count : {0u, 1u, 4u}) {
    QelVector_QelVeruAddress vector;
    QelVector_QelVeruAddressConstructDefault(&vector, allocator);
    QelVeruAddress address;
    ASSERT_NE(QelVeruAddressConstructCStr(&address, "10.0.0.1", allocator), nullptr);
    for (QelSizeT i = 0; i < count; ++i) ASSERT_TRUE(QelVector_QelVeruAddressPushBack(&vector, &address));
    QelVeruAddressDestruct(&address);

    QelVeruAddress* walker = QelVector_QelVeruAddressBegin(&vector);
    QelVeruAddress* end = QelVector_QelVeruAddressEnd(&vector);
    QelSizeT steps = 0;
    while (!QelVector_QelVeruAddressIteratorEqual(&walker, &end) && steps <= count) {
      EXPECT_EQ(QelVector_QelVeruAddressIteratorContent(&walker), QelVector_QelVeruAddressAt(&vector, steps));
      EXPECT_EQ(QelVector_QelVeruAddressIteratorIncrement(&walker), &walker);
      ++steps;
    }
    EXPECT_EQ(steps, count);
    QelVector_QelVeruAddressDestruct(&vector);
  }
  EXPECT_EQ(allocator.liveBlocks(), 0u);
}

}  // namespace

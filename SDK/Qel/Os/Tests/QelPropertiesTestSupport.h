// Helpers of the property value and bag tests.
#pragma once

#include <gtest/gtest.h>

#include <cstddef>
#include <string>

#include "Os/QelProperties.h"
#include "Support/QelTestAllocators.h"

namespace qel::test {

// A bag destroyed at the end of its scope.
class Bag {
 public:
  explicit Bag(QelAllocator* allocator) { EXPECT_NE(QelPropertiesConstruct(&bag_, allocator), nullptr); }
  ~Bag() { QelPropertiesDestruct(&bag_); }
  Bag(const Bag&) = delete;
  Bag& operator=(const Bag&) = delete;
  QelProperties* get() { return &bag_; }
  operator QelProperties*() { return &bag_; }

 private:
  QelProperties bag_;
};

// A value destroyed at the end of its scope; built by the caller through
// get(), and destroyed only when that construction succeeded.
class Value {
 public:
  Value() = default;
  ~Value() {
    if (built_) QelPropertyValueDestruct(&value_);
  }
  Value(const Value&) = delete;
  Value& operator=(const Value&) = delete;
  // Records the result of a construction into get().
  bool Built(const QelPropertyValue* result) { return built_ = result != nullptr; }
  QelPropertyValue* get() { return &value_; }
  operator QelPropertyValue*() { return &value_; }

 private:
  QelPropertyValue value_;
  bool built_ = false;
};

inline std::string Text(const QelString* string) { return std::string(QelStringCStr(string), string->length); }

// The JSON text of a value or a bag; "<failed>" when it cannot be written.
inline std::string Json(const QelPropertyValue* value) {
  if (value == nullptr) return "<null>";
  CountingAllocator allocator;
  QelString text;
  QelStringConstructDefault(&text, allocator);
  const bool written = QelPropertyValueToJson(value, &text, 0) != nullptr;
  std::string result = written ? Text(&text) : "<failed>";
  QelStringDestruct(&text);
  return result;
}

inline std::string Json(QelProperties* properties) {
  CountingAllocator allocator;
  QelString text;
  QelStringConstructDefault(&text, allocator);
  const bool written = QelPropertiesToJson(properties, &text) != nullptr;
  std::string result = written ? Text(&text) : "<failed>";
  QelStringDestruct(&text);
  return result;
}

// Refuses one chosen allocation request of an operation: requests are
// counted from Arm(), and Disarm() lets the rest through (a test reading
// back what the operation left).
class Refusals {
 public:
  Refusals(RefusingAllocator& allocator, std::size_t request) : allocator_(allocator), request_(request) {}
  void Arm() { allocator_.RefuseRequest(request_); }
  void Disarm() {
    refusedBefore_ += allocator_.refused();
    allocator_.RefuseRequest(RefusingAllocator::kNever);
  }
  std::size_t refused() const { return refusedBefore_ + allocator_.refused(); }

 private:
  RefusingAllocator& allocator_;
  std::size_t request_;
  std::size_t refusedBefore_ = 0;
};

// Like ForEachRefusal, for an operation on state that the scenario builds
// first: the scenario arms its Refusals once the set-up is done, and from
// then on its n-th request is refused, for n = 1, 2, ... until a run sees no
// refusal. Leaks are checked after every run.
template <class Scenario>
std::size_t ForEachRefusalAfterSetUp(Scenario&& scenario) {
  for (std::size_t n = 1;; ++n) {
    RefusingAllocator allocator;
    Refusals refusals(allocator, n);
    scenario(allocator, refusals);
    allocator.ExpectNoLeaks();
    if (refusals.refused() == 0) return n - 1;
  }
}

}  // namespace qel::test

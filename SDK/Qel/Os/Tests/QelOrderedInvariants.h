// Structural check of an ordered container (set, multiset or map): links,
// parents, heights, balance, key order and count. `key(node)` gives a key
// that std::less orders like the container.
#pragma once

#include <gtest/gtest.h>

#include <algorithm>
#include <cstddef>
#include <optional>

namespace qel::test {

template <class Container, class KeyOf>
class OrderedChecker {
 public:
  using Node = decltype(Container::header);

  OrderedChecker(Container* container, bool unique, KeyOf key) : container_(container), unique_(unique), key_(key) {}

  // Checks everything; returns the tree's height (0 when empty).
  unsigned Check() {
    Node* header = &container_->header;
    EXPECT_EQ(header->parent, nullptr) << "the header marks the end by a null parent";
    EXPECT_EQ(header->right, nullptr);
    nodes_ = 0;
    previous_.reset();
    const unsigned height = CheckSubtree(header->left, header, &header->left);
    EXPECT_EQ(nodes_, container_->count);
    return height;
  }

 private:
  unsigned CheckSubtree(Node* node, Node* parent, Node** link) {
    if (node == nullptr) return 0;
    EXPECT_EQ(node->parent, parent);
    EXPECT_EQ(node->link, link);
    const unsigned left = CheckSubtree(node->left, node, &node->left);
    CheckOrder(node);
    const unsigned right = CheckSubtree(node->right, node, &node->right);
    EXPECT_LE(std::max(left, right) - std::min(left, right), 1u) << "unbalanced at " << key_(node);
    EXPECT_EQ(node->height, 1 + std::max(left, right)) << "stale height at " << key_(node);
    return 1 + std::max(left, right);
  }

  void CheckOrder(Node* node) {
    ++nodes_;
    const auto key = key_(node);
    if (previous_) {
      if (unique_) {
        EXPECT_LT(*previous_, key);
      } else {
        EXPECT_LE(*previous_, key);
      }
    }
    previous_ = key;
  }

  Container* container_;
  bool unique_;
  KeyOf key_;
  std::size_t nodes_ = 0;
  std::optional<decltype(key_(static_cast<Node*>(nullptr)))> previous_;
};

// Checks `container` and returns its height.
template <class Container, class KeyOf>
unsigned CheckOrdered(Container* container, bool unique, KeyOf key) {
  return OrderedChecker<Container, KeyOf>(container, unique, key).Check();
}

}  // namespace qel::test

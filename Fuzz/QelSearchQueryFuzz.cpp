// Search queries built by fuzzed operations: terms with any name, value and
// operator, "or" and "and" nodes over them, queries, shared copies, clones
// and setters, while the allocator refuses fuzz-chosen requests. Nothing
// but a clean failure may come of it, every query renders as well-formed
// text whose nodes alternate, and a clone renders as its source.
#include "Model/QelSearch.h"
#include "Model/Tests/QelSearchQueryText.h"
#include "QelFuzzCheckedHeap.h"

#include <cstdint>
#include <cstdlib>
#include <string>
#include <vector>

namespace {

// Refuses the request that brings the countdown to zero.
struct RefusingHeap {
  QelAllocator record{&Allocate, &Deallocate, static_cast<QelSizeT>(-1), this};
  std::size_t countdown = 0;

  static void* Allocate(QelAllocator* allocator, QelSizeT size) {
    auto* heap = static_cast<RefusingHeap*>(allocator->context);
    if (heap->countdown != 0 && --heap->countdown == 0) return nullptr;
    return QelAllocatorAllocate(QelFuzzCheckedHeap(), size);
  }
  static void Deallocate(QelAllocator*, void* block, QelSizeT size) {
    QelAllocatorDeallocate(QelFuzzCheckedHeap(), block, size);
  }
};

class Input {
 public:
  Input(const std::uint8_t* data, std::size_t size) : data_(data), size_(size) {}
  bool empty() const { return size_ == 0; }
  std::uint8_t Byte() {
    if (size_ == 0) return 0;
    --size_;
    return *data_++;
  }
  std::string Text() {
    std::size_t length = Byte() % 16;
    std::string text;
    while (length-- != 0 && size_ != 0) text += static_cast<char>(Byte());
    return text;
  }

 private:
  const std::uint8_t* data_;
  std::size_t size_;
};

// Parses what QueryText writes; aborts on anything else.
class WellFormed {
 public:
  explicit WellFormed(const std::string& text) : text_(text) {}
  void Check() {
    if (text_.empty()) return;
    Element(0);
    if (at_ != text_.size()) std::abort();
  }

 private:
  bool Take(const char* literal) {
    const std::string expected(literal);
    if (text_.compare(at_, expected.size(), expected) != 0) return false;
    at_ += expected.size();
    return true;
  }
  void Attribute(const char* name) {
    if (!Take(" ") || !Take(name) || !Take("=\"")) std::abort();
    while (at_ < text_.size() && text_[at_] != '"') {
      if (text_[at_] == '<' || text_[at_] == '>') std::abort();
      if (text_[at_] == '&' && !(Take("&amp;") || Take("&lt;") || Take("&gt;") || Take("&quot;"))) std::abort();
      if (text_[at_] != '&' && text_[at_] != '"') ++at_;
    }
    if (!Take("\"")) std::abort();
  }
  // `parent` is 'a' inside an "and", 'o' inside an "or", 0 at the root.
  void Element(char parent) {
    if (Take("<field")) {
      Attribute("name");
      Attribute("value");
      if (text_.compare(at_, 9, " compare=") == 0) Attribute("compare");
      if (!Take("/>")) std::abort();
      return;
    }
    const bool isAnd = Take("<and>");
    if (!isAnd && !Take("<or>")) std::abort();
    if (parent == (isAnd ? 'a' : 'o')) std::abort();
    while (!Take(isAnd ? "</and>" : "</or>")) {
      if (at_ >= text_.size()) std::abort();
      Element(isAnd ? 'a' : 'o');
    }
  }

  const std::string& text_;
  std::size_t at_ = 0;
};

void CheckQuery(const QelSharedPtr_QelSearchQuery* query) { WellFormed(qel::test::QueryText(query)).Check(); }

struct Pools {
  std::vector<QelSharedPtr_QelSearchFieldTerm> terms;
  std::vector<QelSharedPtr_QelSearchOr> ors;
  std::vector<QelSharedPtr_QelSearchAnd> ands;
  std::vector<QelSharedPtr_QelSearchQuery> queries;

  ~Pools() {
    for (auto& x : terms) QelSharedPtr_QelSearchFieldTermRelease(&x);
    for (auto& x : ors) QelSharedPtr_QelSearchOrRelease(&x);
    for (auto& x : ands) QelSharedPtr_QelSearchAndRelease(&x);
    for (auto& x : queries) QelSharedPtr_QelSearchQueryDestruct(&x);
  }
};

template <class H>
H* Pick(std::vector<H>& pool, Input& in) {
  return pool.empty() ? nullptr : &pool[in.Byte() % pool.size()];
}

void BuildOr(Pools& pools, Input& in, QelAllocator* allocator) {
  QelVector_QelSharedPtr_QelSearchOrItem items;
  QelVector_QelSharedPtr_QelSearchOrItemConstructDefault(&items, allocator);
  for (std::size_t n = in.Byte() % 4; n != 0; --n) {
    QelSharedPtr_QelSearchOrItem item;
    const bool useTerm = (in.Byte() & 1) != 0 || pools.ands.empty();
    QelSharedPtr_QelSearchFieldTerm* term = Pick(pools.terms, in);
    QelSharedPtr_QelSearchAnd* node = Pick(pools.ands, in);
    if (useTerm ? term == nullptr : node == nullptr) continue;
    if ((useTerm ? QelSearchOrItemConstructField(&item, term, allocator)
                 : QelSearchOrItemConstructAnd(&item, node, allocator)) == nullptr)
      continue;
    QelVector_QelSharedPtr_QelSearchOrItemPushBack(&items, &item);
    QelSharedPtr_QelSearchOrItemRelease(&item);
  }
  QelSharedPtr_QelSearchOr node;
  if (QelSearchOrConstruct(&node, &items, allocator) != nullptr) pools.ors.push_back(node);
  QelVector_QelSharedPtr_QelSearchOrItemDestruct(&items);
}

void BuildAnd(Pools& pools, Input& in, QelAllocator* allocator) {
  QelVector_QelSharedPtr_QelSearchAndItem items;
  QelVector_QelSharedPtr_QelSearchAndItemConstructDefault(&items, allocator);
  for (std::size_t n = in.Byte() % 4; n != 0; --n) {
    QelSharedPtr_QelSearchAndItem item;
    const bool useTerm = (in.Byte() & 1) != 0 || pools.ors.empty();
    QelSharedPtr_QelSearchFieldTerm* term = Pick(pools.terms, in);
    QelSharedPtr_QelSearchOr* node = Pick(pools.ors, in);
    if (useTerm ? term == nullptr : node == nullptr) continue;
    if ((useTerm ? QelSearchAndItemConstructField(&item, term, allocator)
                 : QelSearchAndItemConstructOr(&item, node, allocator)) == nullptr)
      continue;
    QelVector_QelSharedPtr_QelSearchAndItemPushBack(&items, &item);
    QelSharedPtr_QelSearchAndItemRelease(&item);
  }
  QelSharedPtr_QelSearchAnd node;
  if (QelSearchAndConstruct(&node, &items, allocator) != nullptr) pools.ands.push_back(node);
  QelVector_QelSharedPtr_QelSearchAndItemDestruct(&items);
}

void Step(Pools& pools, Input& in, RefusingHeap& heap) {
  QelAllocator* allocator = &heap.record;
  switch (in.Byte() % 10) {
    case 0: {
      const std::string name = in.Text(), value = in.Text();
      QelSharedPtr_QelSearchFieldTerm term;
      if (QelSearchFieldTermConstruct(&term, name.c_str(), value.c_str(), allocator) != nullptr)
        pools.terms.push_back(term);
      break;
    }
    case 1:
      if (auto* term = Pick(pools.terms, in))
        QelSearchFieldTermSetOperator(term, static_cast<QelSearchOperator>(static_cast<std::int8_t>(in.Byte())));
      break;
    case 2:
      if (auto* term = Pick(pools.terms, in)) QelSearchFieldTermSetValue(term, in.Text().c_str());
      break;
    case 3:
      if (auto* term = Pick(pools.terms, in)) {
        QelSharedPtr_QelSearchFieldTerm copy;
        pools.terms.push_back(*QelSharedPtr_QelSearchFieldTermConstructCopy(&copy, term));
      }
      break;
    case 4: BuildOr(pools, in, allocator); break;
    case 5: BuildAnd(pools, in, allocator); break;
    case 6: {
      QelSharedPtr_QelSearchQuery query;
      QelSharedPtr_QelSearchFieldTerm* term = Pick(pools.terms, in);
      QelSharedPtr_QelSearchAnd* andNode = Pick(pools.ands, in);
      QelSharedPtr_QelSearchOr* orNode = Pick(pools.ors, in);
      QelSharedPtr_QelSearchQuery* built = nullptr;
      switch (in.Byte() % 4) {
        case 0: built = QelSearchQueryConstruct(&query, allocator); break;
        case 1: built = term ? QelSearchQueryConstructField(&query, term, allocator) : nullptr; break;
        case 2: built = andNode ? QelSearchQueryConstructAnd(&query, andNode, allocator) : nullptr; break;
        default: built = orNode ? QelSearchQueryConstructOr(&query, orNode, allocator) : nullptr; break;
      }
      if (built != nullptr) pools.queries.push_back(query);
      break;
    }
    case 7:
      if (auto* query = Pick(pools.queries, in)) {
        QelSharedPtr_QelSearchQuery clone;
        if (QelSearchQueryClone(&clone, query) == nullptr) {
          if (clone.ref != nullptr) std::abort();
          break;
        }
        if (qel::test::QueryText(&clone) != qel::test::QueryText(query)) std::abort();
        pools.queries.push_back(clone);
      }
      break;
    case 8:
      if (auto* query = Pick(pools.queries, in)) {
        const std::string before = qel::test::QueryText(query);
        QelSharedPtr_QelSearchFieldTerm* term = Pick(pools.terms, in);
        QelSharedPtr_QelSearchOr* orNode = Pick(pools.ors, in);
        bool changed = false;
        if ((in.Byte() & 1) != 0 && term != nullptr)
          changed = QelSearchQuerySetField(query, term) != nullptr;
        else if (orNode != nullptr)
          changed = QelSearchQuerySetOr(query, orNode) != nullptr;
        if (!changed && qel::test::QueryText(query) != before) std::abort();
      }
      break;
    default: heap.countdown = in.Byte() % 32; break;
  }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  RefusingHeap heap;
  {
    Pools pools;
    Input in(data, size);
    for (int steps = 0; !in.empty() && steps < 256; ++steps) {
      Step(pools, in, heap);
      for (const auto& query : pools.queries) CheckQuery(&query);
    }
  }
  return 0;
}

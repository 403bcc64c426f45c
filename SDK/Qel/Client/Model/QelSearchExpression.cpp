// The "and" and "or" nodes of a search query and the choice records that
// hold their items and the query's root.
#include "Model/QelSearchExpression.h"
#include "Model/Private/QelSearchMemberHandles.h"
#include "Model/Private/QelSearchRecordT.h"

#include <initializer_list>

namespace {

using qel::search::DeepCopy;
using qel::search::Release;
using qel::search::Share;
using qel::search::WriteOwn;
constexpr const char* kUnknownKind = "Unknown enum";

// Visits the member a choice holds for its kind; nothing for kind 0 or an
// unnamed kind. The query's kinds are 1 field, 2 and, 3 or; an or-item's
// 1 field, 2 and; an and-item's 1 field, 2 or.
template <class Body, class Visit>
void VisitMember(Body* body, QelInt kind, Visit&& visit) {
  if (kind == 1) {
    visit(&body->member.field);
  } else if constexpr (requires { body->member.andNode; }) {
    if (kind == 2) visit(&body->member.andNode);
    if constexpr (requires { body->member.orNode; })
      if (kind == 3) visit(&body->member.orNode);
  } else if (kind == 2) {
    visit(&body->member.orNode);
  }
}

template <class Body>
struct ChoiceBody {
  static void Destroy(Body* body) {
    VisitMember(body, body->kind, [](auto* member) { Release(member); });
  }
  static bool Copy(Body* body, const Body* source) {
    body->kind = source->kind;
    VisitMember(body, body->kind, [&](auto* member) { Share(member, MemberOf(source, member, body)); });
    return true;
  }
  static bool Clone(Body* body, const Body* source) {
    body->kind = source->kind;
    bool cloned = true;
    VisitMember(body, body->kind, [&](auto* member) { cloned = DeepCopy(member, MemberOf(source, member, body)); });
    return cloned;
  }
  // The member of `source` at the place `member` has in `body`.
  template <class H>
  static const H* MemberOf(const Body* source, const H* member, const Body* body) {
    const auto offset = reinterpret_cast<const char*>(member) - reinterpret_cast<const char*>(body);
    return reinterpret_cast<const H*>(reinterpret_cast<const char*>(source) + offset);
  }
};

}  // namespace

template <>
struct qel::search::SearchBody<QelSearchOrItem> : ChoiceBody<QelSearchOrItem> {};
template <>
struct qel::search::SearchBody<QelSearchAndItem> : ChoiceBody<QelSearchAndItem> {};
template <>
struct qel::search::SearchBody<QelSearchQuery> : ChoiceBody<QelSearchQuery> {};

template <>
struct qel::search::SearchBody<QelSearchOr> {
  static void Destroy(QelSearchOr* body) { QelVector_QelSharedPtr_QelSearchOrItemDestruct(&body->items); }
  static bool Copy(QelSearchOr* body, const QelSearchOr* source) {
    return QelVector_QelSharedPtr_QelSearchOrItemConstructCopy(&body->items, &source->items) != nullptr;
  }
  static bool Clone(QelSearchOr* body, const QelSearchOr* source) {
    return QelVector_QelSharedPtr_QelSearchOrItemConstructClone(&body->items, &source->items) != nullptr;
  }
  static bool Default(QelSearchOr* body) {
    QelVector_QelSharedPtr_QelSearchOrItemConstructDefault(&body->items, body->allocator);
    return true;
  }
};

template <>
struct qel::search::SearchBody<QelSearchAnd> {
  static void Destroy(QelSearchAnd* body) { QelVector_QelSharedPtr_QelSearchAndItemDestruct(&body->items); }
  static bool Copy(QelSearchAnd* body, const QelSearchAnd* source) {
    return QelVector_QelSharedPtr_QelSearchAndItemConstructCopy(&body->items, &source->items) != nullptr;
  }
  static bool Clone(QelSearchAnd* body, const QelSearchAnd* source) {
    return QelVector_QelSharedPtr_QelSearchAndItemConstructClone(&body->items, &source->items) != nullptr;
  }
  static bool Default(QelSearchAnd* body) {
    QelVector_QelSharedPtr_QelSearchAndItemConstructDefault(&body->items, body->allocator);
    return true;
  }
};

QEL_SEARCH_HANDLE_DEFINE(QelSearchOrItem)
QEL_SEARCH_HANDLE_DEFINE(QelSearchAndItem)
QEL_SEARCH_HANDLE_DEFINE(QelSearchQuery)
QEL_SEARCH_HANDLE_DEFINE(QelSearchOr)
QEL_SEARCH_HANDLE_DEFINE_DEFAULT(QelSearchOr)
QEL_SEARCH_HANDLE_DEFINE(QelSearchAnd)
QEL_SEARCH_HANDLE_DEFINE_DEFAULT(QelSearchAnd)

namespace {

template <class H, class Body>
H* ConstructEmptyChoice(H* x, QelAllocator* allocator) {
  return qel::search::Handles<H, Body>::Create(x, allocator, [](Body* body) {
    body->kind = 0;
    return true;
  });
}

// Kind `kind` holding a copy of `member` (one more use of its body) at the
// place `slot` names.
template <class H, class Body, class M>
H* ConstructChoice(H* x, QelInt kind, M* (*slot)(Body*), const M* member, QelAllocator* allocator) {
  return qel::search::Handles<H, Body>::Create(x, allocator, [=](Body* body) {
    body->kind = kind;
    Share(slot(body), member);
    return true;
  });
}

// Releases the member held, then stores a copy of `member` under `kind`.
template <class H, class Body, class M>
M* SetChoice(H* x, QelInt kind, M* (*slot)(Body*), const M* member) {
  return WriteOwn(x, [=](Body* body) {
    // Taken before the old member goes: `member` may live inside it.
    M held;
    Share(&held, member);
    ChoiceBody<Body>::Destroy(body);
    body->kind = kind;
    M* stored = slot(body);
    *stored = held;
    return stored;
  });
}

const char* KindName(QelInt kind, std::initializer_list<const char*> names) {
  if (kind < 1 || static_cast<QelSizeT>(kind) > names.size()) return kUnknownKind;
  return names.begin()[kind - 1];
}

QelSharedPtr_QelSearchFieldTerm* OrField(QelSearchOrItem* body) { return &body->member.field; }
QelSharedPtr_QelSearchAnd* OrAnd(QelSearchOrItem* body) { return &body->member.andNode; }
QelSharedPtr_QelSearchFieldTerm* AndField(QelSearchAndItem* body) { return &body->member.field; }
QelSharedPtr_QelSearchOr* AndOr(QelSearchAndItem* body) { return &body->member.orNode; }
QelSharedPtr_QelSearchFieldTerm* QueryField(QelSearchQuery* body) { return &body->member.field; }
QelSharedPtr_QelSearchAnd* QueryAnd(QelSearchQuery* body) { return &body->member.andNode; }
QelSharedPtr_QelSearchOr* QueryOr(QelSearchQuery* body) { return &body->member.orNode; }

}  // namespace

// ------------------------------------------------------------------ or-items

QelSharedPtr_QelSearchOrItem* QelSearchOrItemConstruct(QelSharedPtr_QelSearchOrItem* item, QelAllocator* allocator) {
  return ConstructEmptyChoice<QelSharedPtr_QelSearchOrItem, QelSearchOrItem>(item, allocator);
}

QelSharedPtr_QelSearchOrItem* QelSearchOrItemConstructField(QelSharedPtr_QelSearchOrItem* item,
                                                            const QelSharedPtr_QelSearchFieldTerm* term,
                                                            QelAllocator* allocator) {
  return ConstructChoice(item, QEL_SEARCHORITEM_Field, &OrField, term, allocator);
}

QelSharedPtr_QelSearchOrItem* QelSearchOrItemConstructAnd(QelSharedPtr_QelSearchOrItem* item,
                                                          const QelSharedPtr_QelSearchAnd* node,
                                                          QelAllocator* allocator) {
  return ConstructChoice(item, QEL_SEARCHORITEM_And, &OrAnd, node, allocator);
}

QelInt QelSearchOrItemGetKind(const QelSharedPtr_QelSearchOrItem* item) { return item->object->kind; }

QelSharedPtr_QelSearchFieldTerm* QelSearchOrItemSetField(QelSharedPtr_QelSearchOrItem* item,
                                                         const QelSharedPtr_QelSearchFieldTerm* term) {
  return SetChoice(item, QEL_SEARCHORITEM_Field, &OrField, term);
}

QelSharedPtr_QelSearchAnd* QelSearchOrItemSetAnd(QelSharedPtr_QelSearchOrItem* item,
                                                 const QelSharedPtr_QelSearchAnd* node) {
  return SetChoice(item, QEL_SEARCHORITEM_And, &OrAnd, node);
}

QelSharedPtr_QelSearchOrItem* QelSearchOrItemClone(QelSharedPtr_QelSearchOrItem* destination,
                                                   const QelSharedPtr_QelSearchOrItem* source) {
  return QEL_SEARCH_HANDLES_(QelSearchOrItem)::Clone(destination, source);
}

QelAllocator* QelSearchOrItemGetAllocator(const QelSharedPtr_QelSearchOrItem* item) { return item->object->allocator; }

const char* QelSearchOrItemGetKindName(QelInt kind) { return KindName(kind, {"field", "and"}); }

// ----------------------------------------------------------------- and-items

QelSharedPtr_QelSearchAndItem* QelSearchAndItemConstruct(QelSharedPtr_QelSearchAndItem* item, QelAllocator* allocator) {
  return ConstructEmptyChoice<QelSharedPtr_QelSearchAndItem, QelSearchAndItem>(item, allocator);
}

QelSharedPtr_QelSearchAndItem* QelSearchAndItemConstructField(QelSharedPtr_QelSearchAndItem* item,
                                                              const QelSharedPtr_QelSearchFieldTerm* term,
                                                              QelAllocator* allocator) {
  return ConstructChoice(item, QEL_SEARCHANDITEM_Field, &AndField, term, allocator);
}

QelSharedPtr_QelSearchAndItem* QelSearchAndItemConstructOr(QelSharedPtr_QelSearchAndItem* item,
                                                           const QelSharedPtr_QelSearchOr* node,
                                                           QelAllocator* allocator) {
  return ConstructChoice(item, QEL_SEARCHANDITEM_Or, &AndOr, node, allocator);
}

QelInt QelSearchAndItemGetKind(const QelSharedPtr_QelSearchAndItem* item) { return item->object->kind; }

QelSharedPtr_QelSearchFieldTerm* QelSearchAndItemSetField(QelSharedPtr_QelSearchAndItem* item,
                                                          const QelSharedPtr_QelSearchFieldTerm* term) {
  return SetChoice(item, QEL_SEARCHANDITEM_Field, &AndField, term);
}

QelSharedPtr_QelSearchOr* QelSearchAndItemSetOr(QelSharedPtr_QelSearchAndItem* item,
                                                const QelSharedPtr_QelSearchOr* node) {
  return SetChoice(item, QEL_SEARCHANDITEM_Or, &AndOr, node);
}

QelSharedPtr_QelSearchAndItem* QelSearchAndItemClone(QelSharedPtr_QelSearchAndItem* destination,
                                                     const QelSharedPtr_QelSearchAndItem* source) {
  return QEL_SEARCH_HANDLES_(QelSearchAndItem)::Clone(destination, source);
}

QelAllocator* QelSearchAndItemGetAllocator(const QelSharedPtr_QelSearchAndItem* item) {
  return item->object->allocator;
}

const char* QelSearchAndItemGetKindName(QelInt kind) { return KindName(kind, {"field", "or"}); }

// ------------------------------------------------------------------- queries

QelSharedPtr_QelSearchQuery* QelSearchQueryConstruct(QelSharedPtr_QelSearchQuery* query, QelAllocator* allocator) {
  return ConstructEmptyChoice<QelSharedPtr_QelSearchQuery, QelSearchQuery>(query, allocator);
}

QelSharedPtr_QelSearchQuery* QelSearchQueryConstructField(QelSharedPtr_QelSearchQuery* query,
                                                          const QelSharedPtr_QelSearchFieldTerm* term,
                                                          QelAllocator* allocator) {
  return ConstructChoice(query, QEL_SEARCHQUERY_Field, &QueryField, term, allocator);
}

QelSharedPtr_QelSearchQuery* QelSearchQueryConstructAnd(QelSharedPtr_QelSearchQuery* query,
                                                        const QelSharedPtr_QelSearchAnd* node,
                                                        QelAllocator* allocator) {
  return ConstructChoice(query, QEL_SEARCHQUERY_And, &QueryAnd, node, allocator);
}

QelSharedPtr_QelSearchQuery* QelSearchQueryConstructOr(QelSharedPtr_QelSearchQuery* query,
                                                       const QelSharedPtr_QelSearchOr* node, QelAllocator* allocator) {
  return ConstructChoice(query, QEL_SEARCHQUERY_Or, &QueryOr, node, allocator);
}

QelInt QelSearchQueryGetKind(const QelSharedPtr_QelSearchQuery* query) { return query->object->kind; }

QelSharedPtr_QelSearchFieldTerm* QelSearchQuerySetField(QelSharedPtr_QelSearchQuery* query,
                                                        const QelSharedPtr_QelSearchFieldTerm* term) {
  return SetChoice(query, QEL_SEARCHQUERY_Field, &QueryField, term);
}

QelSharedPtr_QelSearchAnd* QelSearchQuerySetAnd(QelSharedPtr_QelSearchQuery* query,
                                                const QelSharedPtr_QelSearchAnd* node) {
  return SetChoice(query, QEL_SEARCHQUERY_And, &QueryAnd, node);
}

QelSharedPtr_QelSearchOr* QelSearchQuerySetOr(QelSharedPtr_QelSearchQuery* query,
                                              const QelSharedPtr_QelSearchOr* node) {
  return SetChoice(query, QEL_SEARCHQUERY_Or, &QueryOr, node);
}

QelSharedPtr_QelSearchQuery* QelSearchQueryClone(QelSharedPtr_QelSearchQuery* destination,
                                                 const QelSharedPtr_QelSearchQuery* source) {
  return QEL_SEARCH_HANDLES_(QelSearchQuery)::Clone(destination, source);
}

QelAllocator* QelSearchQueryGetAllocator(const QelSharedPtr_QelSearchQuery* query) { return query->object->allocator; }

const char* QelSearchQueryGetKindName(QelInt kind) { return KindName(kind, {"field", "and", "or"}); }

// --------------------------------------------------------------------- nodes

QelSharedPtr_QelSearchOr* QelSearchOrConstruct(QelSharedPtr_QelSearchOr* node,
                                               const QelVector_QelSharedPtr_QelSearchOrItem* items,
                                               QelAllocator* allocator) {
  return QEL_SEARCH_HANDLES_(QelSearchOr)::Create(node, allocator, [=](QelSearchOr* body) {
    return QelVector_QelSharedPtr_QelSearchOrItemConstructCopy(&body->items, items) != nullptr;
  });
}

QelVector_QelSharedPtr_QelSearchOrItem* QelSearchOrSetItems(QelSharedPtr_QelSearchOr* node,
                                                            const QelVector_QelSharedPtr_QelSearchOrItem* items) {
  return WriteOwn(node,
                  [=](QelSearchOr* body) { return QelVector_QelSharedPtr_QelSearchOrItemAssign(&body->items, items); });
}

QelSharedPtr_QelSearchOr* QelSearchOrClone(QelSharedPtr_QelSearchOr* destination,
                                           const QelSharedPtr_QelSearchOr* source) {
  return QEL_SEARCH_HANDLES_(QelSearchOr)::Clone(destination, source);
}

QelAllocator* QelSearchOrGetAllocator(const QelSharedPtr_QelSearchOr* node) { return node->object->allocator; }

const QelVector_QelSharedPtr_QelSearchOrItem* QelSearchOrGetItems(const QelSharedPtr_QelSearchOr* node) {
  return &node->object->items;
}

QelSharedPtr_QelSearchAnd* QelSearchAndConstruct(QelSharedPtr_QelSearchAnd* node,
                                                 const QelVector_QelSharedPtr_QelSearchAndItem* items,
                                                 QelAllocator* allocator) {
  return QEL_SEARCH_HANDLES_(QelSearchAnd)::Create(node, allocator, [=](QelSearchAnd* body) {
    return QelVector_QelSharedPtr_QelSearchAndItemConstructCopy(&body->items, items) != nullptr;
  });
}

QelVector_QelSharedPtr_QelSearchAndItem* QelSearchAndSetItems(QelSharedPtr_QelSearchAnd* node,
                                                              const QelVector_QelSharedPtr_QelSearchAndItem* items) {
  return WriteOwn(
      node, [=](QelSearchAnd* body) { return QelVector_QelSharedPtr_QelSearchAndItemAssign(&body->items, items); });
}

QelSharedPtr_QelSearchAnd* QelSearchAndClone(QelSharedPtr_QelSearchAnd* destination,
                                             const QelSharedPtr_QelSearchAnd* source) {
  return QEL_SEARCH_HANDLES_(QelSearchAnd)::Clone(destination, source);
}

QelAllocator* QelSearchAndGetAllocator(const QelSharedPtr_QelSearchAnd* node) { return node->object->allocator; }

const QelVector_QelSharedPtr_QelSearchAndItem* QelSearchAndGetItems(const QelSharedPtr_QelSearchAnd* node) {
  return &node->object->items;
}

// Field conditions and field terms: the leaves of a search query.
#include "Model/Private/QelSearchMemberHandles.h"
#include "Model/Private/QelSearchMembers.h"
#include "Model/Private/QelSearchRecordT.h"
#include "Model/QelSearchExpression.h"

#include <type_traits>

namespace {

using qel::search::BuildString;
using qel::search::StoreString;
using qel::search::WriteOwn;
using Conditions = QEL_SEARCH_HANDLES_(QelSearchFieldCondition);
using Terms = QEL_SEARCH_HANDLES_(QelSearchFieldTerm);
constexpr QelUint kHasOperator = 1u << 0;

// Name and value from either C strings or strings, bound to the body's allocator.
template <class Text>
bool BuildCondition(QelSearchFieldCondition* body, Text name, Text value) {
  if (!BuildString(&body->name, name, body->allocator)) return false;
  if (BuildString(&body->value, value, body->allocator)) return true;
  QelStringDestruct(&body->name);
  return false;
}

// Each string keeps the allocator of the string it copies.
bool CopyCondition(QelSearchFieldCondition* body, const QelSearchFieldCondition* source) {
  if (QelStringConstructCopy(&body->name, &source->name) == nullptr) return false;
  if (QelStringConstructCopy(&body->value, &source->value) == nullptr) {
    QelStringDestruct(&body->name);
    return false;
  }
  if (source->present & kHasOperator) body->searchOperator = source->searchOperator;
  body->present = source->present;
  return true;
}

}  // namespace

template <>
struct qel::search::SearchBody<QelSearchFieldCondition> {
  static void Destroy(QelSearchFieldCondition* body) {
    QelStringDestruct(&body->value);
    QelStringDestruct(&body->name);
  }
  static bool Copy(QelSearchFieldCondition* body, const QelSearchFieldCondition* source) {
    return CopyCondition(body, source);
  }
  static bool Clone(QelSearchFieldCondition* body, const QelSearchFieldCondition* source) {
    return CopyCondition(body, source);
  }
  static bool Default(QelSearchFieldCondition* body) {
    QelStringConstructDefault(&body->name, body->allocator);
    QelStringConstructDefault(&body->value, body->allocator);
    return true;
  }
};

template <>
struct qel::search::SearchBody<QelSearchFieldTerm>
    : qel::search::HandleMembersBody<QelSearchFieldTerm, &QelSearchFieldTerm::condition> {
  static bool Default(QelSearchFieldTerm* body) {
    return QelSharedPtr_QelSearchFieldConditionConstructDefault(&body->condition, body->allocator) != nullptr;
  }
};

QEL_SEARCH_HANDLE_DEFINE(QelSearchFieldCondition)
QEL_SEARCH_HANDLE_DEFINE_DEFAULT(QelSearchFieldCondition)
QEL_SEARCH_HANDLE_DEFINE(QelSearchFieldTerm)
QEL_SEARCH_HANDLE_DEFINE_DEFAULT(QelSearchFieldTerm)

// ---------------------------------------------------------------- conditions

QelSharedPtr_QelSearchFieldCondition* QelSearchFieldConditionConstruct(QelSharedPtr_QelSearchFieldCondition* condition,
                                                                       const char* name, const char* value,
                                                                       QelAllocator* allocator) {
  return Conditions::Create(condition, allocator,
                            [=](QelSearchFieldCondition* body) { return BuildCondition(body, name, value); });
}

QelSharedPtr_QelSearchFieldCondition* QelSearchFieldConditionConstructString(
    QelSharedPtr_QelSearchFieldCondition* condition, const QelString* name, const QelString* value,
    QelAllocator* allocator) {
  return Conditions::Create(condition, allocator,
                            [=](QelSearchFieldCondition* body) { return BuildCondition(body, name, value); });
}

QelString* QelSearchFieldConditionSetName(QelSharedPtr_QelSearchFieldCondition* condition, const char* name) {
  return WriteOwn(condition, [=](QelSearchFieldCondition* body) { return StoreString(&body->name, name); });
}

QelString* QelSearchFieldConditionSetNameString(QelSharedPtr_QelSearchFieldCondition* condition,
                                                const QelString* name) {
  return WriteOwn(condition, [=](QelSearchFieldCondition* body) { return StoreString(&body->name, name); });
}

QelString* QelSearchFieldConditionSetValue(QelSharedPtr_QelSearchFieldCondition* condition, const char* value) {
  return WriteOwn(condition, [=](QelSearchFieldCondition* body) { return StoreString(&body->value, value); });
}

QelString* QelSearchFieldConditionSetValueString(QelSharedPtr_QelSearchFieldCondition* condition,
                                                 const QelString* value) {
  return WriteOwn(condition, [=](QelSearchFieldCondition* body) { return StoreString(&body->value, value); });
}

QelSearchOperator* QelSearchFieldConditionSetOperator(QelSharedPtr_QelSearchFieldCondition* condition,
                                                      QelSearchOperator value) {
  return WriteOwn(condition, [=](QelSearchFieldCondition* body) {
    body->present |= kHasOperator;
    body->searchOperator = value;
    return &body->searchOperator;
  });
}

QelSharedPtr_QelSearchFieldCondition* QelSearchFieldConditionClone(QelSharedPtr_QelSearchFieldCondition* destination,
                                                                   const QelSharedPtr_QelSearchFieldCondition* source) {
  return Conditions::Clone(destination, source);
}

QelAllocator* QelSearchFieldConditionGetAllocator(const QelSharedPtr_QelSearchFieldCondition* condition) {
  return condition->object->allocator;
}

const QelString* QelSearchFieldConditionGetName(const QelSharedPtr_QelSearchFieldCondition* condition) {
  return &condition->object->name;
}

const QelString* QelSearchFieldConditionGetValue(const QelSharedPtr_QelSearchFieldCondition* condition) {
  return &condition->object->value;
}

const QelSearchOperator* QelSearchFieldConditionGetOperator(const QelSharedPtr_QelSearchFieldCondition* condition) {
  const QelSearchFieldCondition* body = condition->object;
  return (body->present & kHasOperator) ? &body->searchOperator : nullptr;
}

// --------------------------------------------------------------------- terms

namespace {

template <class Text>
QelSharedPtr_QelSearchFieldTerm* BuildTerm(QelSharedPtr_QelSearchFieldTerm* term, Text name, Text value,
                                           QelAllocator* allocator) {
  return Terms::Create(term, allocator, [=](QelSearchFieldTerm* body) {
    if constexpr (std::is_same_v<Text, const QelString*>)
      return QelSearchFieldConditionConstructString(&body->condition, name, value, allocator) != nullptr;
    else
      return QelSearchFieldConditionConstruct(&body->condition, name, value, allocator) != nullptr;
  });
}

// Gives the term, then its condition, bodies of their own; null when the
// term is empty or memory runs out.
QelSharedPtr_QelSearchFieldCondition* OwnCondition(QelSharedPtr_QelSearchFieldTerm* term) {
  return qel::search::OwnMember(term, &QelSearchFieldTerm::condition);
}

}  // namespace

QelSharedPtr_QelSearchFieldTerm* QelSearchFieldTermConstruct(QelSharedPtr_QelSearchFieldTerm* term, const char* name,
                                                             const char* value, QelAllocator* allocator) {
  return BuildTerm(term, name, value, allocator);
}

QelSharedPtr_QelSearchFieldTerm* QelSearchFieldTermConstructString(QelSharedPtr_QelSearchFieldTerm* term,
                                                                   const QelString* name, const QelString* value,
                                                                   QelAllocator* allocator) {
  return BuildTerm(term, name, value, allocator);
}

QelSharedPtr_QelSearchFieldCondition* QelSearchFieldTermSetCondition(
    QelSharedPtr_QelSearchFieldTerm* term, const QelSharedPtr_QelSearchFieldCondition* condition) {
  return WriteOwn(term, [=](QelSearchFieldTerm* body) {
    return QelSharedPtr_QelSearchFieldConditionAssign(&body->condition, condition);
  });
}

QelString* QelSearchFieldTermSetName(QelSharedPtr_QelSearchFieldTerm* term, const char* name) {
  QelSharedPtr_QelSearchFieldCondition* condition = OwnCondition(term);
  return condition == nullptr ? nullptr : StoreString(&condition->object->name, name);
}

QelString* QelSearchFieldTermSetNameString(QelSharedPtr_QelSearchFieldTerm* term, const QelString* name) {
  QelSharedPtr_QelSearchFieldCondition* condition = OwnCondition(term);
  return condition == nullptr ? nullptr : StoreString(&condition->object->name, name);
}

QelString* QelSearchFieldTermSetValue(QelSharedPtr_QelSearchFieldTerm* term, const char* value) {
  QelSharedPtr_QelSearchFieldCondition* condition = OwnCondition(term);
  return condition == nullptr ? nullptr : StoreString(&condition->object->value, value);
}

QelString* QelSearchFieldTermSetValueString(QelSharedPtr_QelSearchFieldTerm* term, const QelString* value) {
  QelSharedPtr_QelSearchFieldCondition* condition = OwnCondition(term);
  return condition == nullptr ? nullptr : StoreString(&condition->object->value, value);
}

QelSearchOperator* QelSearchFieldTermSetOperator(QelSharedPtr_QelSearchFieldTerm* term, QelSearchOperator value) {
  QelSharedPtr_QelSearchFieldCondition* condition = OwnCondition(term);
  return condition == nullptr ? nullptr : QelSearchFieldConditionSetOperator(condition, value);
}

QelSharedPtr_QelSearchFieldTerm* QelSearchFieldTermClone(QelSharedPtr_QelSearchFieldTerm* destination,
                                                         const QelSharedPtr_QelSearchFieldTerm* source) {
  return Terms::Clone(destination, source);
}

QelAllocator* QelSearchFieldTermGetAllocator(const QelSharedPtr_QelSearchFieldTerm* term) {
  return term->object->allocator;
}

const QelSharedPtr_QelSearchFieldCondition* QelSearchFieldTermGetCondition(
    const QelSharedPtr_QelSearchFieldTerm* term) {
  return &term->object->condition;
}

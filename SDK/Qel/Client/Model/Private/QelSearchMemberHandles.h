// Member handles of the search-model bodies, by type: release, share (one
// more use) and deep copy, so that bodies made of member handles are stated
// once (HandleMembersBody) rather than written out per record.
#pragma once

#include "Model/QelSearchExpression.h"
#include "Model/QelSearchRecord.h"
#include "Model/QelSearchResultField.h"
#include "Model/QelSearchSortKey.h"

namespace qel::search {

#define QEL_SEARCH_MEMBER_HANDLE_(R)                                                                                 \
  inline void Release(QelSharedPtr_##R* x) { QelSharedPtr_##R##Release(x); }                                         \
  inline void Share(QelSharedPtr_##R* x, const QelSharedPtr_##R* from) { QelSharedPtr_##R##ConstructCopy(x, from); } \
  inline bool DeepCopy(QelSharedPtr_##R* x, const QelSharedPtr_##R* from) { return R##Clone(x, from) != nullptr; }   \
  inline QelSharedPtr_##R* AssignHandle(QelSharedPtr_##R* x, const QelSharedPtr_##R* from) {                         \
    return QelSharedPtr_##R##Assign(x, from);                                                                        \
  }                                                                                                                  \
  inline bool MakeUnique(QelSharedPtr_##R* x) { return QelSharedPtr_##R##MakeUnique(x); }

QEL_SEARCH_MEMBER_HANDLE_(QelSearchFieldCondition)
QEL_SEARCH_MEMBER_HANDLE_(QelSearchFieldTerm)
QEL_SEARCH_MEMBER_HANDLE_(QelSearchOrItem)
QEL_SEARCH_MEMBER_HANDLE_(QelSearchOr)
QEL_SEARCH_MEMBER_HANDLE_(QelSearchAndItem)
QEL_SEARCH_MEMBER_HANDLE_(QelSearchQuery)
QEL_SEARCH_MEMBER_HANDLE_(QelSearchAnd)
QEL_SEARCH_MEMBER_HANDLE_(QelSearchFieldRefContent)
QEL_SEARCH_MEMBER_HANDLE_(QelSearchFieldRefAttributes)
QEL_SEARCH_MEMBER_HANDLE_(QelSearchFieldRef)
QEL_SEARCH_MEMBER_HANDLE_(QelSearchSortKeyContent)
QEL_SEARCH_MEMBER_HANDLE_(QelSearchSortKeyAttributes)
QEL_SEARCH_MEMBER_HANDLE_(QelSearchSortKey)
QEL_SEARCH_MEMBER_HANDLE_(QelSearchResultFieldContent)
QEL_SEARCH_MEMBER_HANDLE_(QelSearchResultFieldAttributes)
QEL_SEARCH_MEMBER_HANDLE_(QelSearchResultField)
QEL_SEARCH_MEMBER_HANDLE_(QelSearchFieldDescriptionContent)
QEL_SEARCH_MEMBER_HANDLE_(QelSearchFieldDescriptionAttributes)
QEL_SEARCH_MEMBER_HANDLE_(QelSearchFieldDescription)
QEL_SEARCH_MEMBER_HANDLE_(QelSearchRecordFieldAttributes)
QEL_SEARCH_MEMBER_HANDLE_(QelSearchRecordField)
QEL_SEARCH_MEMBER_HANDLE_(QelSearchResultItems)
QEL_SEARCH_MEMBER_HANDLE_(QelSearchRecordContent)
QEL_SEARCH_MEMBER_HANDLE_(QelSearchRecord)

#undef QEL_SEARCH_MEMBER_HANDLE_

// A body made only of required member handles (and its allocator): release
// them, share them for copy on write, clone them for a deep copy.
template <class Body, auto... kMembers>
struct HandleMembersBody {
  static void Destroy(Body* body) { ReleaseFirst(body, sizeof...(kMembers)); }
  static bool Copy(Body* body, const Body* source) {
    (Share(&(body->*kMembers), &(source->*kMembers)), ...);
    return true;
  }
  // Members in order; when one cannot be cloned those cloned are released.
  static bool Clone(Body* body, const Body* source) {
    QelSizeT cloned = 0;
    const bool ok = ((DeepCopy(&(body->*kMembers), &(source->*kMembers)) && ++cloned) && ...);
    if (!ok) ReleaseFirst(body, cloned);
    return ok;
  }

 private:
  static void ReleaseFirst(Body* body, QelSizeT count) {
    QelSizeT index = 0;
    ((index++ < count ? Release(&(body->*kMembers)) : void()), ...);
  }
};

// A body holding one optional vector of handles, present when `kBit` of its
// presence word is set: Copy shares the elements, Clone deep-copies them.
template <class Body, class Vector, Vector Body::*kMember, QelUint kBit, void (*kDestruct)(Vector*),
          Vector* (*kConstructCopy)(Vector*, const Vector*), Vector* (*kConstructClone)(Vector*, const Vector*)>
struct OptionalVectorBody {
  static void Destroy(Body* body) {
    if (body->present & kBit) kDestruct(&(body->*kMember));
  }
  static bool Copy(Body* body, const Body* source) { return Fill(body, source, kConstructCopy); }
  static bool Clone(Body* body, const Body* source) { return Fill(body, source, kConstructClone); }
  static bool Default(Body*) { return true; }

 private:
  static bool Fill(Body* body, const Body* source, Vector* (*construct)(Vector*, const Vector*)) {
    if ((source->present & kBit) && construct(&(body->*kMember), &(source->*kMember)) == nullptr) return false;
    body->present = source->present;
    return true;
  }
};

// Runs `write` on the handle's own body; null when the handle is empty or no
// body of its own can be had.
template <class H, class Write>
auto WriteOwn(H* x, Write&& write) -> decltype(write(x->object)) {
  if (x->object == nullptr || !MakeUnique(x)) return nullptr;
  return write(x->object);
}

// Assigns a member handle of the handle's own body; null as WriteOwn.
template <class H, class M, class Body>
M* SetMemberHandle(H* x, M Body::*member, const M* value) {
  return WriteOwn(x, [=](Body* body) { return AssignHandle(&(body->*member), value); });
}

// The member handle `member` of the handle's own body, itself given a body of
// its own: what a setter that reaches through two levels writes to.
template <class H, class M, class Body>
M* OwnMember(H* x, M Body::*member) {
  M* inner = WriteOwn(x, [=](Body* body) { return &(body->*member); });
  return inner != nullptr && MakeUnique(inner) ? inner : nullptr;
}

}  // namespace qel::search

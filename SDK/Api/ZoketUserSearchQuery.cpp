// The queries of the user's room searches.
#include "Api/Private/ZoketUserSearch.h"

namespace {

bool ZoketUserQueryTerm(const ZoketUserSearchTerm& term, QelAllocator* allocator,
                        QelSharedPtr_QelSearchFieldTerm* out) {
  if (QelSearchFieldTermConstruct(out, term.name.c_str(), term.value.c_str(), allocator) == nullptr) return false;
  if (!term.equal || QelSearchFieldTermSetOperator(out, QEL_SEARCHOPERATOR_E) != nullptr) return true;
  QelSharedPtr_QelSearchFieldTermDestruct(out);
  return false;
}

bool ZoketUserQueryAnd(const ZoketUserSearchNode& node, QelAllocator* allocator, QelSharedPtr_QelSearchAnd* out);

// An "or" node: its terms, then its "and" children.
bool ZoketUserQueryOr(const ZoketUserSearchNode& node, QelAllocator* allocator, QelSharedPtr_QelSearchOr* out) {
  QelVector_QelSharedPtr_QelSearchOrItem items;
  QelVector_QelSharedPtr_QelSearchOrItemConstructDefault(&items, allocator);
  bool ok = true;
  for (const ZoketUserSearchTerm& term : node.terms) {
    QelSharedPtr_QelSearchFieldTerm field;
    if (!(ok = ok && ZoketUserQueryTerm(term, allocator, &field))) break;
    QelSharedPtr_QelSearchOrItem item;
    ok = QelSearchOrItemConstructField(&item, &field, allocator) != nullptr;
    if (ok) {
      ok = QelVector_QelSharedPtr_QelSearchOrItemPushBack(&items, &item);
      QelSharedPtr_QelSearchOrItemDestruct(&item);
    }
    QelSharedPtr_QelSearchFieldTermDestruct(&field);
  }
  for (const ZoketUserSearchNode& child : node.children) {
    QelSharedPtr_QelSearchAnd inner;
    if (!(ok = ok && ZoketUserQueryAnd(child, allocator, &inner))) break;
    QelSharedPtr_QelSearchOrItem item;
    ok = QelSearchOrItemConstructAnd(&item, &inner, allocator) != nullptr;
    if (ok) {
      ok = QelVector_QelSharedPtr_QelSearchOrItemPushBack(&items, &item);
      QelSharedPtr_QelSearchOrItemDestruct(&item);
    }
    QelSharedPtr_QelSearchAndDestruct(&inner);
  }
  ok = ok && QelSearchOrConstruct(out, &items, allocator) != nullptr;
  QelVector_QelSharedPtr_QelSearchOrItemDestruct(&items);
  return ok;
}

// An "and" node: its terms, then its "or" children.
bool ZoketUserQueryAnd(const ZoketUserSearchNode& node, QelAllocator* allocator, QelSharedPtr_QelSearchAnd* out) {
  QelVector_QelSharedPtr_QelSearchAndItem items;
  QelVector_QelSharedPtr_QelSearchAndItemConstructDefault(&items, allocator);
  bool ok = true;
  for (const ZoketUserSearchTerm& term : node.terms) {
    QelSharedPtr_QelSearchFieldTerm field;
    if (!(ok = ok && ZoketUserQueryTerm(term, allocator, &field))) break;
    QelSharedPtr_QelSearchAndItem item;
    ok = QelSearchAndItemConstructField(&item, &field, allocator) != nullptr;
    if (ok) {
      ok = QelVector_QelSharedPtr_QelSearchAndItemPushBack(&items, &item);
      QelSharedPtr_QelSearchAndItemDestruct(&item);
    }
    QelSharedPtr_QelSearchFieldTermDestruct(&field);
  }
  for (const ZoketUserSearchNode& child : node.children) {
    QelSharedPtr_QelSearchOr inner;
    if (!(ok = ok && ZoketUserQueryOr(child, allocator, &inner))) break;
    QelSharedPtr_QelSearchAndItem item;
    ok = QelSearchAndItemConstructOr(&item, &inner, allocator) != nullptr;
    if (ok) {
      ok = QelVector_QelSharedPtr_QelSearchAndItemPushBack(&items, &item);
      QelSharedPtr_QelSearchAndItemDestruct(&item);
    }
    QelSharedPtr_QelSearchOrDestruct(&inner);
  }
  ok = ok && QelSearchAndConstruct(out, &items, allocator) != nullptr;
  QelVector_QelSharedPtr_QelSearchAndItemDestruct(&items);
  return ok;
}

// The condition a field of the advanced room search asks for.
ZoketUserSearchTerm ZoketUserRoomSearchCondition(ZoketRoomSearchField field, const char* value) {
  switch (field) {
    case ZOKET_ROOMSEARCHFIELD_Owner: return {"owner", value};
    case ZOKET_ROOMSEARCHFIELD_Admin: return {"admin", value};
    case ZOKET_ROOMSEARCHFIELD_Moderator: return {"moderator", value};
    case ZOKET_ROOMSEARCHFIELD_Member: return {"member", value};
    case ZOKET_ROOMSEARCHFIELD_User: return {"joined", value};
    case ZOKET_ROOMSEARCHFIELD_Name: return {"name", value};
    case ZOKET_ROOMSEARCHFIELD_Subject: return {"subject", value};
    case ZOKET_ROOMSEARCHFIELD_Type: {
      const std::string type = value;
      const char* kind = type == "ZOKET_ROOMTYPE_Conversation" ? "CONVERSATION"
                         : type == "ZOKET_ROOMTYPE_Topic"      ? "TOPIC"
                         : type == "ZOKET_ROOMTYPE_Scheduled"  ? "SCHEDULED"
                                                               : "DEFAULT";
      return {"type", kind, true};
    }
    case ZOKET_ROOMSEARCHFIELD_Public: return {"is_public", std::string(value) == "true" ? "1" : "0", true};
    default: return {"numMembers", value, true};
  }
}

}  // namespace

bool ZoketUserSearchQueryBuild(const ZoketUserSearchNode& root, QelAllocator* allocator,
                               QelSharedPtr_QelSearchQuery* query) {
  if (root.terms.size() == 1 && root.children.empty()) {
    QelSharedPtr_QelSearchFieldTerm field;
    if (!ZoketUserQueryTerm(root.terms.front(), allocator, &field)) return false;
    const bool ok = QelSearchQueryConstructField(query, &field, allocator) != nullptr;
    QelSharedPtr_QelSearchFieldTermDestruct(&field);
    return ok;
  }
  if (root.terms.empty() && root.children.empty()) return QelSearchQueryConstruct(query, allocator) != nullptr;
  bool ok = false;
  if (root.all) {
    QelSharedPtr_QelSearchAnd node;
    if (ZoketUserQueryAnd(root, allocator, &node)) {
      ok = QelSearchQueryConstructAnd(query, &node, allocator) != nullptr;
      QelSharedPtr_QelSearchAndDestruct(&node);
    }
  } else {
    QelSharedPtr_QelSearchOr node;
    if (ZoketUserQueryOr(root, allocator, &node)) {
      ok = QelSearchQueryConstructOr(query, &node, allocator) != nullptr;
      QelSharedPtr_QelSearchOrDestruct(&node);
    }
  }
  return ok;
}

ZoketUserSearchNode ZoketUserSearchAdvancedRoomQuery(const QelVector_ZoketRoomSearchField* fields,
                                                     const QelVector_ZoketRoomSearchFieldRelation* relations,
                                                     const QelVector_QelString* values) {
  const QelSizeT fieldCount = static_cast<QelSizeT>(fields->end - fields->begin);
  const QelSizeT valueCount = static_cast<QelSizeT>(values->end - values->begin);
  const QelSizeT relationCount = relations != nullptr ? static_cast<QelSizeT>(relations->end - relations->begin) : 0;
  auto joinedByAnd = [&](QelSizeT k) {  // fields k and k + 1
    return k < relationCount && relations->begin[k] == ZOKET_ROOMSEARCHFIELDRELATION_AND;
  };
  ZoketUserSearchNode root;  // "or" of singles, then runs
  std::vector<ZoketUserSearchNode> runs;
  for (QelSizeT k = 0; k < fieldCount && k < valueCount;) {
    QelSizeT end = k;
    while (end + 1 < fieldCount && end + 1 < valueCount && joinedByAnd(end)) ++end;
    if (end == k) {
      root.terms.push_back(ZoketUserRoomSearchCondition(fields->begin[k], QelStringCStr(&values->begin[k])));
    } else {
      ZoketUserSearchNode run;
      run.all = true;
      for (QelSizeT i = k; i <= end; ++i) {
        run.terms.push_back(ZoketUserRoomSearchCondition(fields->begin[i], QelStringCStr(&values->begin[i])));
      }
      runs.push_back(std::move(run));
    }
    k = end + 1;
  }
  if (root.terms.empty() && runs.size() == 1) return std::move(runs.front());
  root.children = std::move(runs);
  return root;
}

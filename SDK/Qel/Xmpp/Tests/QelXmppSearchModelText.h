// Search-model records written as short texts and built from small
// descriptions, so that tests compare whole trees in one line:
//   expression  "and(a=1 LT,or(b=2,c=3))", a condition "name=value[ OP]"
//   result field "name@offset#max(children)"; sort key "a/b/c desc"
//   description "name:desc:type[ bool][ multi](children)"
//   record "{name#count=[v1,v2] other={...}}"
#pragma once

#include "Client/Model/QelSearch.h"

#include <string>
#include <vector>

namespace qel::test {

// An expression: 'f' a condition (op -1 for none), '&' and, '|' or.
struct SearchExpr {
  char kind;
  std::string name;
  std::string value;
  int op;
  std::vector<SearchExpr> items;
};

inline SearchExpr SearchField(const std::string& name, const std::string& value, int op = -1) {
  return {'f', name, value, op, {}};
}
inline SearchExpr SearchAll(std::vector<SearchExpr> items) { return {'&', "", "", -1, std::move(items)}; }
inline SearchExpr SearchAny(std::vector<SearchExpr> items) { return {'|', "", "", -1, std::move(items)}; }

inline QelSharedPtr_QelSearchFieldTerm SearchMakeTerm(const SearchExpr& e, QelAllocator* allocator) {
  QelSharedPtr_QelSearchFieldTerm term;
  QelSearchFieldTermConstruct(&term, e.name.c_str(), e.value.c_str(), allocator);
  if (e.op >= 0) QelSearchFieldTermSetOperator(&term, QelSearchOperator(e.op));
  return term;
}

QelSharedPtr_QelSearchOr SearchMakeOr(const SearchExpr& e, QelAllocator* allocator);

inline QelSharedPtr_QelSearchAnd SearchMakeAnd(const SearchExpr& e, QelAllocator* allocator) {
  QelVector_QelSharedPtr_QelSearchAndItem items;
  QelVector_QelSharedPtr_QelSearchAndItemConstructDefault(&items, allocator);
  for (const SearchExpr& child : e.items) {
    QelSharedPtr_QelSearchAndItem item;
    if (child.kind == 'f') {
      QelSharedPtr_QelSearchFieldTerm term = SearchMakeTerm(child, allocator);
      QelSearchAndItemConstructField(&item, &term, allocator);
      QelSharedPtr_QelSearchFieldTermDestruct(&term);
    } else {
      QelSharedPtr_QelSearchOr node = SearchMakeOr(child, allocator);
      QelSearchAndItemConstructOr(&item, &node, allocator);
      QelSharedPtr_QelSearchOrDestruct(&node);
    }
    QelVector_QelSharedPtr_QelSearchAndItemPushBack(&items, &item);
    QelSharedPtr_QelSearchAndItemDestruct(&item);
  }
  QelSharedPtr_QelSearchAnd node;
  QelSearchAndConstruct(&node, &items, allocator);
  QelVector_QelSharedPtr_QelSearchAndItemDestruct(&items);
  return node;
}

inline QelSharedPtr_QelSearchOr SearchMakeOr(const SearchExpr& e, QelAllocator* allocator) {
  QelVector_QelSharedPtr_QelSearchOrItem items;
  QelVector_QelSharedPtr_QelSearchOrItemConstructDefault(&items, allocator);
  for (const SearchExpr& child : e.items) {
    QelSharedPtr_QelSearchOrItem item;
    if (child.kind == 'f') {
      QelSharedPtr_QelSearchFieldTerm term = SearchMakeTerm(child, allocator);
      QelSearchOrItemConstructField(&item, &term, allocator);
      QelSharedPtr_QelSearchFieldTermDestruct(&term);
    } else {
      QelSharedPtr_QelSearchAnd node = SearchMakeAnd(child, allocator);
      QelSearchOrItemConstructAnd(&item, &node, allocator);
      QelSharedPtr_QelSearchAndDestruct(&node);
    }
    QelVector_QelSharedPtr_QelSearchOrItemPushBack(&items, &item);
    QelSharedPtr_QelSearchOrItemDestruct(&item);
  }
  QelSharedPtr_QelSearchOr node;
  QelSearchOrConstruct(&node, &items, allocator);
  QelVector_QelSharedPtr_QelSearchOrItemDestruct(&items);
  return node;
}

// A kind of 0 ('\0') gives the empty query.
inline QelSharedPtr_QelSearchQuery SearchMakeQuery(const SearchExpr& e, QelAllocator* allocator) {
  QelSharedPtr_QelSearchQuery query;
  if (e.kind == 'f') {
    QelSharedPtr_QelSearchFieldTerm term = SearchMakeTerm(e, allocator);
    QelSearchQueryConstructField(&query, &term, allocator);
    QelSharedPtr_QelSearchFieldTermDestruct(&term);
  } else if (e.kind == '&') {
    QelSharedPtr_QelSearchAnd node = SearchMakeAnd(e, allocator);
    QelSearchQueryConstructAnd(&query, &node, allocator);
    QelSharedPtr_QelSearchAndDestruct(&node);
  } else if (e.kind == '|') {
    QelSharedPtr_QelSearchOr node = SearchMakeOr(e, allocator);
    QelSearchQueryConstructOr(&query, &node, allocator);
    QelSharedPtr_QelSearchOrDestruct(&node);
  } else {
    QelSearchQueryConstruct(&query, allocator);
  }
  return query;
}

inline std::string SearchText(const QelString* s) { return s != nullptr ? std::string(QelStringCStr(s)) : "?"; }

inline std::string SearchTermText(const QelSharedPtr_QelSearchFieldTerm* term) {
  const QelSharedPtr_QelSearchFieldCondition* c = QelSearchFieldTermGetCondition(term);
  std::string text =
      SearchText(QelSearchFieldConditionGetName(c)) + "=" + SearchText(QelSearchFieldConditionGetValue(c));
  const QelSearchOperator* op = QelSearchFieldConditionGetOperator(c);
  if (op != nullptr) text += std::string(" ") + QelSearchOperatorGetName(*op);
  return text;
}

std::string SearchOrText(const QelSharedPtr_QelSearchOr* node);

inline std::string SearchAndText(const QelSharedPtr_QelSearchAnd* node) {
  std::string text = "and(";
  const QelVector_QelSharedPtr_QelSearchAndItem* items = QelSearchAndGetItems(node);
  for (const QelSharedPtr_QelSearchAndItem* it = items->begin; it != items->end; ++it) {
    if (it != items->begin) text += ",";
    text += it->object->kind == QEL_SEARCHANDITEM_Field ? SearchTermText(&it->object->member.field)
                                                        : SearchOrText(&it->object->member.orNode);
  }
  return text + ")";
}

inline std::string SearchOrText(const QelSharedPtr_QelSearchOr* node) {
  std::string text = "or(";
  const QelVector_QelSharedPtr_QelSearchOrItem* items = QelSearchOrGetItems(node);
  for (const QelSharedPtr_QelSearchOrItem* it = items->begin; it != items->end; ++it) {
    if (it != items->begin) text += ",";
    text += it->object->kind == QEL_SEARCHORITEM_Field ? SearchTermText(&it->object->member.field)
                                                       : SearchAndText(&it->object->member.andNode);
  }
  return text + ")";
}

inline std::string SearchQueryText(const QelSharedPtr_QelSearchQuery* query) {
  const QelSearchQuery* body = query->object;
  if (body == nullptr) return "(none)";
  switch (body->kind) {
    case QEL_SEARCHQUERY_Field: return SearchTermText(&body->member.field);
    case QEL_SEARCHQUERY_And: return SearchAndText(&body->member.andNode);
    case QEL_SEARCHQUERY_Or: return SearchOrText(&body->member.orNode);
    default: return "";
  }
}

inline std::string SearchResultFieldText(const QelSharedPtr_QelSearchResultField* field) {
  const QelSharedPtr_QelSearchResultFieldAttributes* a = QelSearchResultFieldGetAttributes(field);
  std::string text = SearchText(QelSearchResultFieldAttributesGetName(a));
  if (const QelInt* offset = QelSearchResultFieldAttributesGetOffset(a)) text += "@" + std::to_string(*offset);
  if (const QelInt* max = QelSearchResultFieldAttributesGetMax(a)) text += "#" + std::to_string(*max);
  const QelVector_QelSharedPtr_QelSearchResultField* children =
      QelSearchResultFieldContentGetSubFields(QelSearchResultFieldGetContent(field));
  if (children != nullptr) {
    text += "(";
    for (const QelSharedPtr_QelSearchResultField* it = children->begin; it != children->end; ++it) {
      text += (it != children->begin ? "," : "") + SearchResultFieldText(it);
    }
    text += ")";
  }
  return text;
}

inline std::string SearchSortKeyText(const QelSharedPtr_QelSearchSortKey* key) {
  std::string text;
  const QelSharedPtr_QelSearchFieldRef* ref = QelSearchSortKeyContentGetField(QelSearchSortKeyGetContent(key));
  for (; ref != nullptr; ref = QelSearchFieldRefContentGetSubField(QelSearchFieldRefGetContent(ref))) {
    text +=
        (text.empty() ? "" : "/") + SearchText(QelSearchFieldRefAttributesGetName(QelSearchFieldRefGetAttributes(ref)));
  }
  const QelSearchSortDirection* direction = QelSearchSortKeyAttributesGetDirection(QelSearchSortKeyGetAttributes(key));
  if (direction != nullptr) text += *direction == QEL_SEARCHSORTDIRECTION_Descending ? " desc" : " asc";
  return text;
}

inline std::string SearchDescriptionText(const QelSharedPtr_QelSearchFieldDescription* description) {
  const QelSharedPtr_QelSearchFieldDescriptionAttributes* a = QelSearchFieldDescriptionGetAttributes(description);
  std::string text = SearchText(QelSearchFieldDescriptionAttributesGetName(a)) + ":" +
                     SearchText(QelSearchFieldDescriptionAttributesGetDesc(a)) + ":" +
                     std::to_string(*QelSearchFieldDescriptionAttributesGetType(a));
  if (const QelBool* isBool = QelSearchFieldDescriptionAttributesGetIsBool(a)) text += *isBool ? " bool" : " !bool";
  if (const QelBool* multi = QelSearchFieldDescriptionAttributesGetMultivalue(a)) text += *multi ? " multi" : " !multi";
  const QelVector_QelSharedPtr_QelSearchFieldDescription* children =
      QelSearchFieldDescriptionContentGetChildren(QelSearchFieldDescriptionGetContent(description));
  if (children != nullptr) {
    text += "(";
    for (const QelSharedPtr_QelSearchFieldDescription* it = children->begin; it != children->end; ++it) {
      text += (it != children->begin ? "," : "") + SearchDescriptionText(it);
    }
    text += ")";
  }
  return text;
}

inline std::string SearchRecordText(const QelSharedPtr_QelSearchRecord* record) {
  std::string text = "{";
  const QelVector_QelSharedPtr_QelSearchRecordField* fields =
      QelSearchRecordContentGetFields(QelSearchRecordGetContent(record));
  for (const QelSharedPtr_QelSearchRecordField* it = fields->begin; it != fields->end; ++it) {
    const QelSharedPtr_QelSearchRecordFieldAttributes* a = QelSearchRecordFieldGetAttributes(it);
    text += (it != fields->begin ? " " : "") + SearchText(QelSearchRecordFieldAttributesGetName(a));
    if (const QelInt* count = QelSearchRecordFieldAttributesGetCount(a)) text += "#" + std::to_string(*count);
    const QelSharedPtr_QelSearchResultItems* value = QelSearchRecordFieldGetValue(it);
    if (value == nullptr) continue;
    if (const QelVector_QelString* simple = QelSearchResultItemsGetSimple(value)) {
      text += "=[";
      for (const QelString* s = simple->begin; s != simple->end; ++s) {
        text += (s != simple->begin ? "," : "") + SearchText(s);
      }
      text += "]";
    } else if (const QelVector_QelSharedPtr_QelSearchRecord* nested = QelSearchResultItemsGetRecords(value)) {
      text += "=";
      for (const QelSharedPtr_QelSearchRecord* r = nested->begin; r != nested->end; ++r) text += SearchRecordText(r);
    }
  }
  return text + "}";
}

}  // namespace qel::test

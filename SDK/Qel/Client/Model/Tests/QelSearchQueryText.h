// Test-side text of a search query, in the shape the advanced-search binding
// writes it: a term as <field name=".." value=".." compare=".."/> (compare only
// when the operator is set), a node as <and>..</and> or <or>..</or> with its
// items in order. Values are escaped, so the text of any query is well formed.
#pragma once

#include "Model/QelSearchExpression.h"

#include <string>

namespace qel::test {

inline std::string Escaped(const QelString* text) {
  std::string out;
  for (const char* c = QelStringCStr(text); c != QelStringCStr(text) + QelStringLength(text); ++c) {
    switch (*c) {
      case '&': out += "&amp;"; break;
      case '<': out += "&lt;"; break;
      case '>': out += "&gt;"; break;
      case '"': out += "&quot;"; break;
      default: out += *c;
    }
  }
  return out;
}

inline std::string TermText(const QelSharedPtr_QelSearchFieldTerm* term) {
  const QelSharedPtr_QelSearchFieldCondition* condition = QelSearchFieldTermGetCondition(term);
  std::string out = "<field name=\"" + Escaped(QelSearchFieldConditionGetName(condition)) + "\" value=\"" +
                    Escaped(QelSearchFieldConditionGetValue(condition)) + "\"";
  if (const QelSearchOperator* op = QelSearchFieldConditionGetOperator(condition))
    out += std::string(" compare=\"") + QelSearchOperatorGetName(*op) + "\"";
  return out + "/>";
}

inline std::string AndText(const QelSharedPtr_QelSearchAnd* node);

inline std::string OrText(const QelSharedPtr_QelSearchOr* node) {
  std::string out = "<or>";
  const QelVector_QelSharedPtr_QelSearchOrItem* items = QelSearchOrGetItems(node);
  for (const QelSharedPtr_QelSearchOrItem* item = items->begin; item != items->end; ++item) {
    if (QelSearchOrItemGetKind(item) == QEL_SEARCHORITEM_Field) out += TermText(&item->object->member.field);
    if (QelSearchOrItemGetKind(item) == QEL_SEARCHORITEM_And) out += AndText(&item->object->member.andNode);
  }
  return out + "</or>";
}

inline std::string AndText(const QelSharedPtr_QelSearchAnd* node) {
  std::string out = "<and>";
  const QelVector_QelSharedPtr_QelSearchAndItem* items = QelSearchAndGetItems(node);
  for (const QelSharedPtr_QelSearchAndItem* item = items->begin; item != items->end; ++item) {
    if (QelSearchAndItemGetKind(item) == QEL_SEARCHANDITEM_Field) out += TermText(&item->object->member.field);
    if (QelSearchAndItemGetKind(item) == QEL_SEARCHANDITEM_Or) out += OrText(&item->object->member.orNode);
  }
  return out + "</and>";
}

// Empty for a query of kind 0.
inline std::string QueryText(const QelSharedPtr_QelSearchQuery* query) {
  switch (QelSearchQueryGetKind(query)) {
    case QEL_SEARCHQUERY_Field: return TermText(&query->object->member.field);
    case QEL_SEARCHQUERY_And: return AndText(&query->object->member.andNode);
    case QEL_SEARCHQUERY_Or: return OrText(&query->object->member.orNode);
    default: return "";
  }
}

}  // namespace qel::test

#include "Xmpp/QelXmppSearchConversion.h"

#include <climits>

static_assert(QEL_XMPPADVANCEDSEARCHFIELDTYPEATTRSCOMPARE_E == QelUint(QEL_SEARCHOPERATOR_E));
static_assert(QEL_XMPPADVANCEDSEARCHFIELDTYPEATTRSCOMPARE_NI == QelUint(QEL_SEARCHOPERATOR_NI));
static_assert(QEL_XMPPADVANCEDSEARCHORDERBYTYPEATTRSDIRECTION_descending ==
              QelUint(QEL_SEARCHSORTDIRECTION_Descending));
static_assert(QEL_XMPPADVANCEDSEARCHFIELDDESCRIPTIONTYPEATTRSTYPE_records ==
              QelUint(QEL_SEARCHFIELDDESCRIPTIONTYPE_Records));

namespace {

// A record or vector that is destroyed with the scope once constructed.
template <typename T, void (*Destroy)(T*)>
class SearchConversionHeld {
 public:
  SearchConversionHeld() = default;
  SearchConversionHeld(const SearchConversionHeld&) = delete;
  SearchConversionHeld& operator=(const SearchConversionHeld&) = delete;
  ~SearchConversionHeld() {
    if (live_) Destroy(&value_);
  }
  T* get() { return &value_; }
  // Records whether the constructor that was handed get() succeeded.
  bool Built(const void* constructed) {
    live_ = constructed != nullptr;
    return live_;
  }

 private:
  T value_{};
  bool live_ = false;
};

using SearchConversionWireField =
    SearchConversionHeld<QelXmppAdvancedSearchFieldType, QelXmppAdvancedSearchFieldTypeDestruct>;
using SearchConversionWireAnd =
    SearchConversionHeld<QelXmppAdvancedSearchAndType, QelXmppAdvancedSearchAndTypeDestruct>;
using SearchConversionWireOr = SearchConversionHeld<QelXmppAdvancedSearchOrType, QelXmppAdvancedSearchOrTypeDestruct>;
using SearchConversionTerm =
    SearchConversionHeld<QelSharedPtr_QelSearchFieldTerm, QelSharedPtr_QelSearchFieldTermDestruct>;
using SearchConversionAnd = SearchConversionHeld<QelSharedPtr_QelSearchAnd, QelSharedPtr_QelSearchAndDestruct>;
using SearchConversionOr = SearchConversionHeld<QelSharedPtr_QelSearchOr, QelSharedPtr_QelSearchOrDestruct>;

bool SearchConversionLive(const void* handleObject) { return handleObject != nullptr; }

// Model offsets and counts are signed, the wire's unsigned: a negative model
// value has no wire form and is left out; a wire value beyond the model's
// range is held at its largest.
QelInt SearchConversionToModel(QelUint value) { return value > QelUint(INT_MAX) ? INT_MAX : QelInt(value); }

// ------------------------------------------------------------- expressions

bool SearchConversionFieldToWire(QelXmppAdvancedSearchFieldType* out, const QelSharedPtr_QelSearchFieldTerm* term,
                                 QelAllocator* allocator) {
  if (!SearchConversionLive(term->object)) return false;
  const QelSharedPtr_QelSearchFieldCondition* condition = QelSearchFieldTermGetCondition(term);
  if (condition == nullptr || !SearchConversionLive(condition->object)) return false;
  if (QelXmppAdvancedSearchFieldTypeConstruct(out, QelSearchFieldConditionGetName(condition),
                                              QelSearchFieldConditionGetValue(condition), allocator) == nullptr) {
    return false;
  }
  const QelSearchOperator* op = QelSearchFieldConditionGetOperator(condition);
  if (op != nullptr &&
      (*op < QEL_SEARCHOPERATOR_E || *op > QEL_SEARCHOPERATOR_NI ||
       QelXmppAdvancedSearchFieldTypeSetCompare(out, QelXmppAdvancedSearchFieldTypeAttrsCompare(*op)) == nullptr)) {
    QelXmppAdvancedSearchFieldTypeDestruct(out);
    return false;
  }
  return true;
}

bool SearchConversionAndToWire(QelXmppAdvancedSearchAndType* out, const QelSharedPtr_QelSearchAnd* node,
                               QelAllocator* allocator, QelUint depth);

bool SearchConversionOrToWire(QelXmppAdvancedSearchOrType* out, const QelSharedPtr_QelSearchOr* node,
                              QelAllocator* allocator, QelUint depth) {
  if (depth > QEL_XMPPSEARCH_MAX_DEPTH || !SearchConversionLive(node->object)) return false;
  SearchConversionHeld<QelVector_QelXmppAdvancedSearchOrTypeContent,
                       QelVector_QelXmppAdvancedSearchOrTypeContentDestruct>
      items;
  if (!items.Built(QelVector_QelXmppAdvancedSearchOrTypeContentConstructDefault(items.get(), allocator))) return false;
  const QelVector_QelSharedPtr_QelSearchOrItem* source = QelSearchOrGetItems(node);
  for (const QelSharedPtr_QelSearchOrItem* it = source->begin; it != source->end; ++it) {
    if (!SearchConversionLive(it->object)) return false;
    SearchConversionHeld<QelXmppAdvancedSearchOrTypeContent, QelXmppAdvancedSearchOrTypeContentDestruct> item;
    if (it->object->kind == QEL_SEARCHORITEM_Field) {
      SearchConversionWireField field;
      if (!field.Built(SearchConversionFieldToWire(field.get(), &it->object->member.field, allocator) ? field.get()
                                                                                                      : nullptr) ||
          !item.Built(QelXmppAdvancedSearchOrTypeContentConstructField(item.get(), field.get(), allocator))) {
        return false;
      }
    } else if (it->object->kind == QEL_SEARCHORITEM_And) {
      SearchConversionWireAnd child;
      if (!child.Built(SearchConversionAndToWire(child.get(), &it->object->member.andNode, allocator, depth + 1)
                           ? child.get()
                           : nullptr) ||
          !item.Built(QelXmppAdvancedSearchOrTypeContentConstructAnd(item.get(), child.get(), allocator))) {
        return false;
      }
    } else {
      return false;
    }
    if (!QelVector_QelXmppAdvancedSearchOrTypeContentPushBack(items.get(), item.get())) return false;
  }
  if (QelXmppAdvancedSearchOrTypeConstruct(out, allocator) == nullptr) return false;
  if (QelXmppAdvancedSearchOrTypeSetContent(out, items.get()) == nullptr) {
    QelXmppAdvancedSearchOrTypeDestruct(out);
    return false;
  }
  return true;
}

bool SearchConversionAndToWire(QelXmppAdvancedSearchAndType* out, const QelSharedPtr_QelSearchAnd* node,
                               QelAllocator* allocator, QelUint depth) {
  if (depth > QEL_XMPPSEARCH_MAX_DEPTH || !SearchConversionLive(node->object)) return false;
  SearchConversionHeld<QelVector_QelXmppAdvancedSearchAndTypeContent,
                       QelVector_QelXmppAdvancedSearchAndTypeContentDestruct>
      items;
  if (!items.Built(QelVector_QelXmppAdvancedSearchAndTypeContentConstructDefault(items.get(), allocator))) {
    return false;
  }
  const QelVector_QelSharedPtr_QelSearchAndItem* source = QelSearchAndGetItems(node);
  for (const QelSharedPtr_QelSearchAndItem* it = source->begin; it != source->end; ++it) {
    if (!SearchConversionLive(it->object)) return false;
    SearchConversionHeld<QelXmppAdvancedSearchAndTypeContent, QelXmppAdvancedSearchAndTypeContentDestruct> item;
    if (it->object->kind == QEL_SEARCHANDITEM_Field) {
      SearchConversionWireField field;
      if (!field.Built(SearchConversionFieldToWire(field.get(), &it->object->member.field, allocator) ? field.get()
                                                                                                      : nullptr) ||
          !item.Built(QelXmppAdvancedSearchAndTypeContentConstructField(item.get(), field.get(), allocator))) {
        return false;
      }
    } else if (it->object->kind == QEL_SEARCHANDITEM_Or) {
      SearchConversionWireOr child;
      if (!child.Built(SearchConversionOrToWire(child.get(), &it->object->member.orNode, allocator, depth + 1)
                           ? child.get()
                           : nullptr) ||
          !item.Built(QelXmppAdvancedSearchAndTypeContentConstructOr(item.get(), child.get(), allocator))) {
        return false;
      }
    } else {
      return false;
    }
    if (!QelVector_QelXmppAdvancedSearchAndTypeContentPushBack(items.get(), item.get())) return false;
  }
  if (QelXmppAdvancedSearchAndTypeConstruct(out, allocator) == nullptr) return false;
  if (QelXmppAdvancedSearchAndTypeSetContent(out, items.get()) == nullptr) {
    QelXmppAdvancedSearchAndTypeDestruct(out);
    return false;
  }
  return true;
}

bool SearchConversionTermFromWire(QelSharedPtr_QelSearchFieldTerm* out, const QelXmppAdvancedSearchFieldType* field,
                                  QelAllocator* allocator) {
  const QelString* name = QelXmppAdvancedSearchFieldTypeGetName(field);
  const QelString* value = QelXmppAdvancedSearchFieldTypeGetValue(field);
  if (name == nullptr || value == nullptr) return false;
  if (QelSearchFieldTermConstructString(out, name, value, allocator) == nullptr) return false;
  const QelXmppAdvancedSearchFieldTypeAttrsCompare* compare = QelXmppAdvancedSearchFieldTypeGetCompare(field);
  if (compare != nullptr && (*compare > QelUint(QEL_SEARCHOPERATOR_NI) ||
                             QelSearchFieldTermSetOperator(out, QelSearchOperator(*compare)) == nullptr)) {
    QelSharedPtr_QelSearchFieldTermDestruct(out);
    return false;
  }
  return true;
}

bool SearchConversionAndFromWire(QelSharedPtr_QelSearchAnd* out, const QelXmppAdvancedSearchAndType* node,
                                 QelAllocator* allocator, QelUint depth);

bool SearchConversionOrFromWire(QelSharedPtr_QelSearchOr* out, const QelXmppAdvancedSearchOrType* node,
                                QelAllocator* allocator, QelUint depth) {
  if (depth > QEL_XMPPSEARCH_MAX_DEPTH) return false;
  SearchConversionHeld<QelVector_QelSharedPtr_QelSearchOrItem, QelVector_QelSharedPtr_QelSearchOrItemDestruct> items;
  if (!items.Built(QelVector_QelSharedPtr_QelSearchOrItemConstructDefault(items.get(), allocator))) return false;
  const QelVector_QelXmppAdvancedSearchOrTypeContent* source = QelXmppAdvancedSearchOrTypeGetContent(node);
  if (source != nullptr) {
    for (const QelXmppAdvancedSearchOrTypeContent* it = source->begin; it != source->end; ++it) {
      SearchConversionHeld<QelSharedPtr_QelSearchOrItem, QelSharedPtr_QelSearchOrItemDestruct> item;
      const QelXmppAdvancedSearchFieldType* field = QelXmppAdvancedSearchOrTypeContentGetField(it);
      const QelXmppAdvancedSearchAndType* child = QelXmppAdvancedSearchOrTypeContentGetAnd(it);
      if (field != nullptr) {
        SearchConversionTerm term;
        if (!term.Built(SearchConversionTermFromWire(term.get(), field, allocator) ? term.get() : nullptr) ||
            !item.Built(QelSearchOrItemConstructField(item.get(), term.get(), allocator))) {
          return false;
        }
      } else if (child != nullptr) {
        SearchConversionAnd nested;
        if (!nested.Built(SearchConversionAndFromWire(nested.get(), child, allocator, depth + 1) ? nested.get()
                                                                                                 : nullptr) ||
            !item.Built(QelSearchOrItemConstructAnd(item.get(), nested.get(), allocator))) {
          return false;
        }
      } else {
        return false;
      }
      if (!QelVector_QelSharedPtr_QelSearchOrItemPushBack(items.get(), item.get())) return false;
    }
  }
  return QelSearchOrConstruct(out, items.get(), allocator) != nullptr;
}

bool SearchConversionAndFromWire(QelSharedPtr_QelSearchAnd* out, const QelXmppAdvancedSearchAndType* node,
                                 QelAllocator* allocator, QelUint depth) {
  if (depth > QEL_XMPPSEARCH_MAX_DEPTH) return false;
  SearchConversionHeld<QelVector_QelSharedPtr_QelSearchAndItem, QelVector_QelSharedPtr_QelSearchAndItemDestruct> items;
  if (!items.Built(QelVector_QelSharedPtr_QelSearchAndItemConstructDefault(items.get(), allocator))) return false;
  const QelVector_QelXmppAdvancedSearchAndTypeContent* source = QelXmppAdvancedSearchAndTypeGetContent(node);
  if (source != nullptr) {
    for (const QelXmppAdvancedSearchAndTypeContent* it = source->begin; it != source->end; ++it) {
      SearchConversionHeld<QelSharedPtr_QelSearchAndItem, QelSharedPtr_QelSearchAndItemDestruct> item;
      const QelXmppAdvancedSearchFieldType* field = QelXmppAdvancedSearchAndTypeContentGetField(it);
      const QelXmppAdvancedSearchOrType* child = QelXmppAdvancedSearchAndTypeContentGetOr(it);
      if (field != nullptr) {
        SearchConversionTerm term;
        if (!term.Built(SearchConversionTermFromWire(term.get(), field, allocator) ? term.get() : nullptr) ||
            !item.Built(QelSearchAndItemConstructField(item.get(), term.get(), allocator))) {
          return false;
        }
      } else if (child != nullptr) {
        SearchConversionOr nested;
        if (!nested.Built(SearchConversionOrFromWire(nested.get(), child, allocator, depth + 1) ? nested.get()
                                                                                                : nullptr) ||
            !item.Built(QelSearchAndItemConstructOr(item.get(), nested.get(), allocator))) {
          return false;
        }
      } else {
        return false;
      }
      if (!QelVector_QelSharedPtr_QelSearchAndItemPushBack(items.get(), item.get())) return false;
    }
  }
  return QelSearchAndConstruct(out, items.get(), allocator) != nullptr;
}

// ------------------------------------------------------------ result fields

bool SearchConversionReturnFieldToWire(QelXmppAdvancedSearchReturnFieldType* out,
                                       const QelSharedPtr_QelSearchResultField* field, QelAllocator* allocator,
                                       QelUint depth) {
  if (depth > QEL_XMPPSEARCH_MAX_DEPTH || !SearchConversionLive(field->object)) return false;
  const QelSharedPtr_QelSearchResultFieldAttributes* attributes = QelSearchResultFieldGetAttributes(field);
  const QelSharedPtr_QelSearchResultFieldContent* content = QelSearchResultFieldGetContent(field);
  if (!SearchConversionLive(attributes->object) || !SearchConversionLive(content->object)) return false;
  SearchConversionHeld<QelVector_QelXmppAdvancedSearchReturnFieldType,
                       QelVector_QelXmppAdvancedSearchReturnFieldTypeDestruct>
      children;
  if (!children.Built(QelVector_QelXmppAdvancedSearchReturnFieldTypeConstructDefault(children.get(), allocator))) {
    return false;
  }
  const QelVector_QelSharedPtr_QelSearchResultField* subFields = QelSearchResultFieldContentGetSubFields(content);
  if (subFields != nullptr) {
    for (const QelSharedPtr_QelSearchResultField* it = subFields->begin; it != subFields->end; ++it) {
      SearchConversionHeld<QelXmppAdvancedSearchReturnFieldType, QelXmppAdvancedSearchReturnFieldTypeDestruct> child;
      if (!child.Built(SearchConversionReturnFieldToWire(child.get(), it, allocator, depth + 1) ? child.get()
                                                                                                : nullptr) ||
          !QelVector_QelXmppAdvancedSearchReturnFieldTypePushBack(children.get(), child.get())) {
        return false;
      }
    }
  }
  if (QelXmppAdvancedSearchReturnFieldTypeConstruct(out, QelSearchResultFieldAttributesGetName(attributes),
                                                    allocator) == nullptr) {
    return false;
  }
  const QelInt* offset = QelSearchResultFieldAttributesGetOffset(attributes);
  const QelInt* max = QelSearchResultFieldAttributesGetMax(attributes);
  const bool done =
      (offset == nullptr || *offset < 0 || QelXmppAdvancedSearchReturnFieldTypeSetOffset(out, QelUint(*offset))) &&
      (max == nullptr || *max < 0 || QelXmppAdvancedSearchReturnFieldTypeSetMax(out, QelUint(*max))) &&
      (subFields == nullptr || QelXmppAdvancedSearchReturnFieldTypeSetReturnfield(out, children.get()) != nullptr);
  if (!done) QelXmppAdvancedSearchReturnFieldTypeDestruct(out);
  return done;
}

bool SearchConversionResultFieldFromWire(QelSharedPtr_QelSearchResultField* out,
                                         const QelXmppAdvancedSearchReturnFieldType* field, QelAllocator* allocator,
                                         QelUint depth) {
  const QelString* name = QelXmppAdvancedSearchReturnFieldTypeGetName(field);
  if (depth > QEL_XMPPSEARCH_MAX_DEPTH || name == nullptr) return false;
  SearchConversionHeld<QelVector_QelSharedPtr_QelSearchResultField, QelVector_QelSharedPtr_QelSearchResultFieldDestruct>
      children;
  if (!children.Built(QelVector_QelSharedPtr_QelSearchResultFieldConstructDefault(children.get(), allocator))) {
    return false;
  }
  const QelVector_QelXmppAdvancedSearchReturnFieldType* nested =
      QelXmppAdvancedSearchReturnFieldTypeGetReturnfield(field);
  if (nested != nullptr) {
    for (const QelXmppAdvancedSearchReturnFieldType* it = nested->begin; it != nested->end; ++it) {
      SearchConversionHeld<QelSharedPtr_QelSearchResultField, QelSharedPtr_QelSearchResultFieldDestruct> child;
      if (!child.Built(SearchConversionResultFieldFromWire(child.get(), it, allocator, depth + 1) ? child.get()
                                                                                                  : nullptr) ||
          !QelVector_QelSharedPtr_QelSearchResultFieldPushBack(children.get(), child.get())) {
        return false;
      }
    }
  }
  if (QelSearchResultFieldConstructString(out, name, allocator) == nullptr) return false;
  const QelUint* offset = QelXmppAdvancedSearchReturnFieldTypeGetOffset(field);
  const QelUint* max = QelXmppAdvancedSearchReturnFieldTypeGetMax(field);
  const bool done =
      (offset == nullptr || QelSearchResultFieldSetOffset(out, SearchConversionToModel(*offset)) != nullptr) &&
      (max == nullptr || QelSearchResultFieldSetMax(out, SearchConversionToModel(*max)) != nullptr) &&
      (nested == nullptr || QelSearchResultFieldSetSubFields(out, children.get()) != nullptr);
  if (!done) QelSharedPtr_QelSearchResultFieldDestruct(out);
  return done;
}

// ---------------------------------------------------------------- sort keys

bool SearchConversionOrderbyFieldToWire(QelXmppAdvancedSearchOrderbyFieldType* out,
                                        const QelSharedPtr_QelSearchFieldRef* ref, QelAllocator* allocator,
                                        QelUint depth) {
  if (depth > QEL_XMPPSEARCH_MAX_DEPTH || !SearchConversionLive(ref->object)) return false;
  const QelSharedPtr_QelSearchFieldRefAttributes* attributes = QelSearchFieldRefGetAttributes(ref);
  const QelSharedPtr_QelSearchFieldRefContent* content = QelSearchFieldRefGetContent(ref);
  if (!SearchConversionLive(attributes->object) || !SearchConversionLive(content->object)) return false;
  const QelSharedPtr_QelSearchFieldRef* sub = QelSearchFieldRefContentGetSubField(content);
  SearchConversionHeld<QelXmppAdvancedSearchOrderbyFieldType, QelXmppAdvancedSearchOrderbyFieldTypeDestruct> child;
  if (sub != nullptr &&
      !child.Built(SearchConversionOrderbyFieldToWire(child.get(), sub, allocator, depth + 1) ? child.get()
                                                                                              : nullptr)) {
    return false;
  }
  if (QelXmppAdvancedSearchOrderbyFieldTypeConstruct(out, QelSearchFieldRefAttributesGetName(attributes), allocator) ==
      nullptr) {
    return false;
  }
  if (sub != nullptr && QelXmppAdvancedSearchOrderbyFieldTypeSetOrderbyfield(out, child.get()) == nullptr) {
    QelXmppAdvancedSearchOrderbyFieldTypeDestruct(out);
    return false;
  }
  return true;
}

bool SearchConversionFieldRefFromWire(QelSharedPtr_QelSearchFieldRef* out,
                                      const QelXmppAdvancedSearchOrderbyFieldType* field, QelAllocator* allocator,
                                      QelUint depth) {
  const QelString* name = QelXmppAdvancedSearchOrderbyFieldTypeGetName(field);
  if (depth > QEL_XMPPSEARCH_MAX_DEPTH || name == nullptr) return false;
  const QelXmppAdvancedSearchOrderbyFieldType* nested = QelXmppAdvancedSearchOrderbyFieldTypeGetOrderbyfield(field);
  SearchConversionHeld<QelSharedPtr_QelSearchFieldRef, QelSharedPtr_QelSearchFieldRefDestruct> sub;
  if (nested != nullptr &&
      !sub.Built(SearchConversionFieldRefFromWire(sub.get(), nested, allocator, depth + 1) ? sub.get() : nullptr)) {
    return false;
  }
  if (QelSearchFieldRefConstructString(out, name, allocator) == nullptr) return false;
  if (nested != nullptr && !QelSearchFieldRefSetSubField(out, sub.get())) {
    QelSharedPtr_QelSearchFieldRefDestruct(out);
    return false;
  }
  return true;
}

// ------------------------------------------------------- field descriptions

bool SearchConversionDescriptionToWire(QelXmppAdvancedSearchFieldDescriptionType* out,
                                       const QelSharedPtr_QelSearchFieldDescription* description,
                                       QelAllocator* allocator, QelUint depth) {
  if (depth > QEL_XMPPSEARCH_MAX_DEPTH || !SearchConversionLive(description->object)) return false;
  const QelSharedPtr_QelSearchFieldDescriptionAttributes* attributes =
      QelSearchFieldDescriptionGetAttributes(description);
  const QelSharedPtr_QelSearchFieldDescriptionContent* content = QelSearchFieldDescriptionGetContent(description);
  if (!SearchConversionLive(attributes->object) || !SearchConversionLive(content->object)) return false;
  const QelSearchFieldDescriptionType type = *QelSearchFieldDescriptionAttributesGetType(attributes);
  if (type != QEL_SEARCHFIELDDESCRIPTIONTYPE_Simple && type != QEL_SEARCHFIELDDESCRIPTIONTYPE_Records) return false;
  SearchConversionHeld<QelVector_QelXmppAdvancedSearchFieldDescriptionType,
                       QelVector_QelXmppAdvancedSearchFieldDescriptionTypeDestruct>
      children;
  if (!children.Built(QelVector_QelXmppAdvancedSearchFieldDescriptionTypeConstructDefault(children.get(), allocator))) {
    return false;
  }
  const QelVector_QelSharedPtr_QelSearchFieldDescription* nested = QelSearchFieldDescriptionContentGetChildren(content);
  if (nested != nullptr) {
    for (const QelSharedPtr_QelSearchFieldDescription* it = nested->begin; it != nested->end; ++it) {
      SearchConversionHeld<QelXmppAdvancedSearchFieldDescriptionType, QelXmppAdvancedSearchFieldDescriptionTypeDestruct>
          child;
      if (!child.Built(SearchConversionDescriptionToWire(child.get(), it, allocator, depth + 1) ? child.get()
                                                                                                : nullptr) ||
          !QelVector_QelXmppAdvancedSearchFieldDescriptionTypePushBack(children.get(), child.get())) {
        return false;
      }
    }
  }
  if (QelXmppAdvancedSearchFieldDescriptionTypeConstruct(out, QelSearchFieldDescriptionAttributesGetName(attributes),
                                                         QelSearchFieldDescriptionAttributesGetDesc(attributes),
                                                         QelXmppAdvancedSearchFieldDescriptionTypeAttrsType(type),
                                                         allocator) == nullptr) {
    return false;
  }
  const QelBool* isBool = QelSearchFieldDescriptionAttributesGetIsBool(attributes);
  const QelBool* multivalue = QelSearchFieldDescriptionAttributesGetMultivalue(attributes);
  const bool done =
      (isBool == nullptr || QelXmppAdvancedSearchFieldDescriptionTypeSetIsBool(out, *isBool) != nullptr) &&
      (multivalue == nullptr || QelXmppAdvancedSearchFieldDescriptionTypeSetMultivalue(out, *multivalue) != nullptr) &&
      (nested == nullptr ||
       QelXmppAdvancedSearchFieldDescriptionTypeSetFielddescription(out, children.get()) != nullptr);
  if (!done) QelXmppAdvancedSearchFieldDescriptionTypeDestruct(out);
  return done;
}

bool SearchConversionDescriptionFromWire(QelSharedPtr_QelSearchFieldDescription* out,
                                         const QelXmppAdvancedSearchFieldDescriptionType* description,
                                         QelAllocator* allocator, QelUint depth) {
  const QelString* name = QelXmppAdvancedSearchFieldDescriptionTypeGetName(description);
  const QelString* desc = QelXmppAdvancedSearchFieldDescriptionTypeGetDesc(description);
  const QelXmppAdvancedSearchFieldDescriptionTypeAttrsType* type =
      QelXmppAdvancedSearchFieldDescriptionTypeGetType(description);
  if (depth > QEL_XMPPSEARCH_MAX_DEPTH || name == nullptr || desc == nullptr || type == nullptr ||
      *type > QelUint(QEL_SEARCHFIELDDESCRIPTIONTYPE_Records)) {
    return false;
  }
  SearchConversionHeld<QelVector_QelSharedPtr_QelSearchFieldDescription,
                       QelVector_QelSharedPtr_QelSearchFieldDescriptionDestruct>
      children;
  if (!children.Built(QelVector_QelSharedPtr_QelSearchFieldDescriptionConstructDefault(children.get(), allocator))) {
    return false;
  }
  const QelVector_QelXmppAdvancedSearchFieldDescriptionType* nested =
      QelXmppAdvancedSearchFieldDescriptionTypeGetFielddescription(description);
  if (nested != nullptr) {
    for (const QelXmppAdvancedSearchFieldDescriptionType* it = nested->begin; it != nested->end; ++it) {
      SearchConversionHeld<QelSharedPtr_QelSearchFieldDescription, QelSharedPtr_QelSearchFieldDescriptionDestruct>
          child;
      if (!child.Built(SearchConversionDescriptionFromWire(child.get(), it, allocator, depth + 1) ? child.get()
                                                                                                  : nullptr) ||
          !QelVector_QelSharedPtr_QelSearchFieldDescriptionPushBack(children.get(), child.get())) {
        return false;
      }
    }
  }
  if (QelSearchFieldDescriptionConstructString(out, name, desc, QelSearchFieldDescriptionType(*type), allocator) ==
      nullptr) {
    return false;
  }
  const QelBool* isBool = QelXmppAdvancedSearchFieldDescriptionTypeGetIsBool(description);
  const QelBool* multivalue = QelXmppAdvancedSearchFieldDescriptionTypeGetMultivalue(description);
  const bool done = (isBool == nullptr || QelSearchFieldDescriptionSetIsBool(out, *isBool) != nullptr) &&
                    (multivalue == nullptr || QelSearchFieldDescriptionSetMultivalue(out, *multivalue) != nullptr) &&
                    (nested == nullptr || QelSearchFieldDescriptionSetChildren(out, children.get()) != nullptr);
  if (!done) QelSharedPtr_QelSearchFieldDescriptionDestruct(out);
  return done;
}

// ------------------------------------------------------------------ records

bool SearchConversionRecordToWire(QelXmppAdvancedSearchRecordType* out, const QelSharedPtr_QelSearchRecord* record,
                                  QelAllocator* allocator, QelUint depth);

bool SearchConversionRecordFieldToWire(QelXmppAdvancedSearchRecordFieldType* out,
                                       const QelSharedPtr_QelSearchRecordField* field, QelAllocator* allocator,
                                       QelUint depth) {
  if (!SearchConversionLive(field->object)) return false;
  const QelSharedPtr_QelSearchRecordFieldAttributes* attributes = QelSearchRecordFieldGetAttributes(field);
  if (!SearchConversionLive(attributes->object)) return false;
  const QelSharedPtr_QelSearchResultItems* value = QelSearchRecordFieldGetValue(field);
  SearchConversionHeld<QelXmppAdvancedSearchRecordFieldTypeContent, QelXmppAdvancedSearchRecordFieldTypeContentDestruct>
      content;
  if (value != nullptr && SearchConversionLive(value->object)) {
    const QelVector_QelString* simple = QelSearchResultItemsGetSimple(value);
    const QelVector_QelSharedPtr_QelSearchRecord* records = QelSearchResultItemsGetRecords(value);
    if (simple != nullptr) {
      if (!content.Built(QelXmppAdvancedSearchRecordFieldTypeContentConstructValue(content.get(), simple, allocator))) {
        return false;
      }
    } else if (records != nullptr) {
      SearchConversionHeld<QelVector_QelXmppAdvancedSearchRecordType, QelVector_QelXmppAdvancedSearchRecordTypeDestruct>
          nested;
      if (!nested.Built(QelVector_QelXmppAdvancedSearchRecordTypeConstructDefault(nested.get(), allocator))) {
        return false;
      }
      for (const QelSharedPtr_QelSearchRecord* it = records->begin; it != records->end; ++it) {
        SearchConversionHeld<QelXmppAdvancedSearchRecordType, QelXmppAdvancedSearchRecordTypeDestruct> child;
        if (!child.Built(SearchConversionRecordToWire(child.get(), it, allocator, depth + 1) ? child.get() : nullptr) ||
            !QelVector_QelXmppAdvancedSearchRecordTypePushBack(nested.get(), child.get())) {
          return false;
        }
      }
      if (!content.Built(
              QelXmppAdvancedSearchRecordFieldTypeContentConstructRecord(content.get(), nested.get(), allocator))) {
        return false;
      }
    }
  }
  if (QelXmppAdvancedSearchRecordFieldTypeConstruct(out, QelSearchRecordFieldAttributesGetName(attributes),
                                                    allocator) == nullptr) {
    return false;
  }
  const QelInt* count = QelSearchRecordFieldAttributesGetCount(attributes);
  const bool hasContent = value != nullptr && SearchConversionLive(value->object) &&
                          QelSearchResultItemsGetKind(value) != QEL_SEARCHRESULTITEMS_None;
  const bool done =
      (count == nullptr || *count < 0 || QelXmppAdvancedSearchRecordFieldTypeSetCount(out, QelUint(*count))) &&
      (!hasContent || QelXmppAdvancedSearchRecordFieldTypeSetContent(out, content.get()) != nullptr);
  if (!done) QelXmppAdvancedSearchRecordFieldTypeDestruct(out);
  return done;
}

bool SearchConversionRecordToWire(QelXmppAdvancedSearchRecordType* out, const QelSharedPtr_QelSearchRecord* record,
                                  QelAllocator* allocator, QelUint depth) {
  if (depth > QEL_XMPPSEARCH_MAX_DEPTH || !SearchConversionLive(record->object)) return false;
  const QelSharedPtr_QelSearchRecordContent* content = QelSearchRecordGetContent(record);
  if (!SearchConversionLive(content->object)) return false;
  SearchConversionHeld<QelVector_QelXmppAdvancedSearchRecordFieldType,
                       QelVector_QelXmppAdvancedSearchRecordFieldTypeDestruct>
      fields;
  if (!fields.Built(QelVector_QelXmppAdvancedSearchRecordFieldTypeConstructDefault(fields.get(), allocator))) {
    return false;
  }
  const QelVector_QelSharedPtr_QelSearchRecordField* source = QelSearchRecordContentGetFields(content);
  for (const QelSharedPtr_QelSearchRecordField* it = source->begin; it != source->end; ++it) {
    SearchConversionHeld<QelXmppAdvancedSearchRecordFieldType, QelXmppAdvancedSearchRecordFieldTypeDestruct> field;
    if (!field.Built(SearchConversionRecordFieldToWire(field.get(), it, allocator, depth) ? field.get() : nullptr) ||
        !QelVector_QelXmppAdvancedSearchRecordFieldTypePushBack(fields.get(), field.get())) {
      return false;
    }
  }
  return QelXmppAdvancedSearchRecordTypeConstruct(out, fields.get(), allocator) != nullptr;
}

bool SearchConversionRecordFromWire(QelSharedPtr_QelSearchRecord* out, const QelXmppAdvancedSearchRecordType* record,
                                    QelAllocator* allocator, QelUint depth);

bool SearchConversionRecordFieldFromWire(QelSharedPtr_QelSearchRecordField* out,
                                         const QelXmppAdvancedSearchRecordFieldType* field, QelAllocator* allocator,
                                         QelUint depth) {
  const QelString* name = QelXmppAdvancedSearchRecordFieldTypeGetName(field);
  if (name == nullptr) return false;
  const QelXmppAdvancedSearchRecordFieldTypeContent* content = QelXmppAdvancedSearchRecordFieldTypeGetContent(field);
  const QelVector_QelString* values =
      content != nullptr ? QelXmppAdvancedSearchRecordFieldTypeContentGetValue(content) : nullptr;
  const QelVector_QelXmppAdvancedSearchRecordType* records =
      content != nullptr ? QelXmppAdvancedSearchRecordFieldTypeContentGetRecord(content) : nullptr;
  SearchConversionHeld<QelSharedPtr_QelSearchResultItems, QelSharedPtr_QelSearchResultItemsDestruct> items;
  if (values != nullptr) {
    if (!items.Built(QelSearchResultItemsConstructSimple(items.get(), values, allocator))) return false;
  } else if (records != nullptr) {
    SearchConversionHeld<QelVector_QelSharedPtr_QelSearchRecord, QelVector_QelSharedPtr_QelSearchRecordDestruct> nested;
    if (!nested.Built(QelVector_QelSharedPtr_QelSearchRecordConstructDefault(nested.get(), allocator))) return false;
    for (const QelXmppAdvancedSearchRecordType* it = records->begin; it != records->end; ++it) {
      SearchConversionHeld<QelSharedPtr_QelSearchRecord, QelSharedPtr_QelSearchRecordDestruct> child;
      if (!child.Built(SearchConversionRecordFromWire(child.get(), it, allocator, depth + 1) ? child.get() : nullptr) ||
          !QelVector_QelSharedPtr_QelSearchRecordPushBack(nested.get(), child.get())) {
        return false;
      }
    }
    if (!items.Built(QelSearchResultItemsConstructRecords(items.get(), nested.get(), allocator))) return false;
  }
  if (QelSearchRecordFieldConstructString(out, name, allocator) == nullptr) return false;
  const QelUint* count = QelXmppAdvancedSearchRecordFieldTypeGetCount(field);
  const bool done =
      (count == nullptr || QelSearchRecordFieldSetCount(out, SearchConversionToModel(*count)) != nullptr) &&
      ((values == nullptr && records == nullptr) || QelSearchRecordFieldSetValue(out, items.get()) != nullptr);
  if (!done) QelSharedPtr_QelSearchRecordFieldDestruct(out);
  return done;
}

bool SearchConversionRecordFromWire(QelSharedPtr_QelSearchRecord* out, const QelXmppAdvancedSearchRecordType* record,
                                    QelAllocator* allocator, QelUint depth) {
  if (depth > QEL_XMPPSEARCH_MAX_DEPTH) return false;
  SearchConversionHeld<QelVector_QelSharedPtr_QelSearchRecordField, QelVector_QelSharedPtr_QelSearchRecordFieldDestruct>
      fields;
  if (!fields.Built(QelVector_QelSharedPtr_QelSearchRecordFieldConstructDefault(fields.get(), allocator))) return false;
  const QelVector_QelXmppAdvancedSearchRecordFieldType* source = QelXmppAdvancedSearchRecordTypeGetRecordfield(record);
  if (source != nullptr) {
    for (const QelXmppAdvancedSearchRecordFieldType* it = source->begin; it != source->end; ++it) {
      SearchConversionHeld<QelSharedPtr_QelSearchRecordField, QelSharedPtr_QelSearchRecordFieldDestruct> field;
      if (!field.Built(SearchConversionRecordFieldFromWire(field.get(), it, allocator, depth) ? field.get()
                                                                                              : nullptr) ||
          !QelVector_QelSharedPtr_QelSearchRecordFieldPushBack(fields.get(), field.get())) {
        return false;
      }
    }
  }
  return QelSearchRecordConstruct(out, fields.get(), allocator) != nullptr;
}

}  // namespace

QelBool QelXmppSearchFindFromQuery(QelXmppAdvancedSearchFindType* out, const QelSharedPtr_QelSearchQuery* query,
                                   QelAllocator* allocator) {
  const QelSearchQuery* body = query->object;
  const QelInt kind = body != nullptr ? body->kind : QEL_SEARCHQUERY_None;
  SearchConversionHeld<QelXmppAdvancedSearchFindTypeContent, QelXmppAdvancedSearchFindTypeContentDestruct> content;
  if (kind == QEL_SEARCHQUERY_Field) {
    SearchConversionWireField field;
    if (!field.Built(SearchConversionFieldToWire(field.get(), &body->member.field, allocator) ? field.get()
                                                                                              : nullptr) ||
        !content.Built(QelXmppAdvancedSearchFindTypeContentConstructField(content.get(), field.get(), allocator))) {
      return false;
    }
  } else if (kind == QEL_SEARCHQUERY_And) {
    SearchConversionWireAnd node;
    if (!node.Built(SearchConversionAndToWire(node.get(), &body->member.andNode, allocator, 1) ? node.get()
                                                                                               : nullptr) ||
        !content.Built(QelXmppAdvancedSearchFindTypeContentConstructAnd(content.get(), node.get(), allocator))) {
      return false;
    }
  } else if (kind == QEL_SEARCHQUERY_Or) {
    SearchConversionWireOr node;
    if (!node.Built(SearchConversionOrToWire(node.get(), &body->member.orNode, allocator, 1) ? node.get() : nullptr) ||
        !content.Built(QelXmppAdvancedSearchFindTypeContentConstructOr(content.get(), node.get(), allocator))) {
      return false;
    }
  } else if (kind != QEL_SEARCHQUERY_None) {
    return false;
  }
  if (QelXmppAdvancedSearchFindTypeConstruct(out, allocator) == nullptr) return false;
  if (kind != QEL_SEARCHQUERY_None && QelXmppAdvancedSearchFindTypeSetContent(out, content.get()) == nullptr) {
    QelXmppAdvancedSearchFindTypeDestruct(out);
    return false;
  }
  return true;
}

QelBool QelXmppSearchQueryFromFind(QelSharedPtr_QelSearchQuery* out, const QelXmppAdvancedSearchFindType* find,
                                   QelAllocator* allocator) {
  const QelXmppAdvancedSearchFindTypeContent* content = QelXmppAdvancedSearchFindTypeGetContent(find);
  const QelXmppAdvancedSearchFieldType* field =
      content != nullptr ? QelXmppAdvancedSearchFindTypeContentGetField(content) : nullptr;
  const QelXmppAdvancedSearchAndType* andNode =
      content != nullptr ? QelXmppAdvancedSearchFindTypeContentGetAnd(content) : nullptr;
  const QelXmppAdvancedSearchOrType* orNode =
      content != nullptr ? QelXmppAdvancedSearchFindTypeContentGetOr(content) : nullptr;
  if (field != nullptr) {
    SearchConversionTerm term;
    return term.Built(SearchConversionTermFromWire(term.get(), field, allocator) ? term.get() : nullptr) &&
           QelSearchQueryConstructField(out, term.get(), allocator) != nullptr;
  }
  if (andNode != nullptr) {
    SearchConversionAnd node;
    return node.Built(SearchConversionAndFromWire(node.get(), andNode, allocator, 1) ? node.get() : nullptr) &&
           QelSearchQueryConstructAnd(out, node.get(), allocator) != nullptr;
  }
  if (orNode != nullptr) {
    SearchConversionOr node;
    return node.Built(SearchConversionOrFromWire(node.get(), orNode, allocator, 1) ? node.get() : nullptr) &&
           QelSearchQueryConstructOr(out, node.get(), allocator) != nullptr;
  }
  return QelSearchQueryConstruct(out, allocator) != nullptr;
}

QelBool QelXmppSearchReturnFieldFromResultField(QelXmppAdvancedSearchReturnFieldType* out,
                                                const QelSharedPtr_QelSearchResultField* field,
                                                QelAllocator* allocator) {
  return SearchConversionReturnFieldToWire(out, field, allocator, 1);
}

QelBool QelXmppSearchResultFieldFromReturnField(QelSharedPtr_QelSearchResultField* out,
                                                const QelXmppAdvancedSearchReturnFieldType* field,
                                                QelAllocator* allocator) {
  return SearchConversionResultFieldFromWire(out, field, allocator, 1);
}

QelBool QelXmppSearchOrderbyFromSortKey(QelXmppAdvancedSearchOrderbyType* out, const QelSharedPtr_QelSearchSortKey* key,
                                        QelAllocator* allocator) {
  if (!SearchConversionLive(key->object)) return false;
  const QelSharedPtr_QelSearchSortKeyContent* content = QelSearchSortKeyGetContent(key);
  const QelSharedPtr_QelSearchSortKeyAttributes* attributes = QelSearchSortKeyGetAttributes(key);
  if (!SearchConversionLive(content->object) || !SearchConversionLive(attributes->object)) return false;
  SearchConversionHeld<QelXmppAdvancedSearchOrderbyFieldType, QelXmppAdvancedSearchOrderbyFieldTypeDestruct> field;
  if (!field.Built(
          SearchConversionOrderbyFieldToWire(field.get(), QelSearchSortKeyContentGetField(content), allocator, 1)
              ? field.get()
              : nullptr) ||
      QelXmppAdvancedSearchOrderbyTypeConstruct(out, field.get(), allocator) == nullptr) {
    return false;
  }
  const QelSearchSortDirection* direction = QelSearchSortKeyAttributesGetDirection(attributes);
  if (direction != nullptr &&
      (*direction < QEL_SEARCHSORTDIRECTION_Ascending || *direction > QEL_SEARCHSORTDIRECTION_Descending ||
       QelXmppAdvancedSearchOrderbyTypeSetDirection(out, QelXmppAdvancedSearchOrderbyTypeAttrsDirection(*direction)) ==
           nullptr)) {
    QelXmppAdvancedSearchOrderbyTypeDestruct(out);
    return false;
  }
  return true;
}

QelBool QelXmppSearchSortKeyFromOrderby(QelSharedPtr_QelSearchSortKey* out,
                                        const QelXmppAdvancedSearchOrderbyType* orderby, QelAllocator* allocator) {
  const QelXmppAdvancedSearchOrderbyFieldType* field = QelXmppAdvancedSearchOrderbyTypeGetOrderbyfield(orderby);
  if (field == nullptr) return false;
  SearchConversionHeld<QelSharedPtr_QelSearchFieldRef, QelSharedPtr_QelSearchFieldRefDestruct> ref;
  if (!ref.Built(SearchConversionFieldRefFromWire(ref.get(), field, allocator, 1) ? ref.get() : nullptr) ||
      QelSearchSortKeyConstruct(out, ref.get(), allocator) == nullptr) {
    return false;
  }
  const QelXmppAdvancedSearchOrderbyTypeAttrsDirection* direction =
      QelXmppAdvancedSearchOrderbyTypeGetDirection(orderby);
  if (direction != nullptr && (*direction > QelUint(QEL_SEARCHSORTDIRECTION_Descending) ||
                               QelSearchSortKeySetDirection(out, QelSearchSortDirection(*direction)) == nullptr)) {
    QelSharedPtr_QelSearchSortKeyDestruct(out);
    return false;
  }
  return true;
}

QelBool QelXmppSearchFieldDescriptionToWire(QelXmppAdvancedSearchFieldDescriptionType* out,
                                            const QelSharedPtr_QelSearchFieldDescription* description,
                                            QelAllocator* allocator) {
  return SearchConversionDescriptionToWire(out, description, allocator, 1);
}

QelBool QelXmppSearchFieldDescriptionFromWire(QelSharedPtr_QelSearchFieldDescription* out,
                                              const QelXmppAdvancedSearchFieldDescriptionType* description,
                                              QelAllocator* allocator) {
  return SearchConversionDescriptionFromWire(out, description, allocator, 1);
}

QelBool QelXmppSearchRecordToWire(QelXmppAdvancedSearchRecordType* out, const QelSharedPtr_QelSearchRecord* record,
                                  QelAllocator* allocator) {
  return SearchConversionRecordToWire(out, record, allocator, 1);
}

QelBool QelXmppSearchRecordFromWire(QelSharedPtr_QelSearchRecord* out, const QelXmppAdvancedSearchRecordType* record,
                                    QelAllocator* allocator) {
  return SearchConversionRecordFromWire(out, record, allocator, 1);
}

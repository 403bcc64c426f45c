// Element records: one per start tag, with its names, attributes and
// namespace declarations. The reader keeps a few released records with their
// storage, so that steady parsing rarely allocates one.
#include "Xml/Private/QelXsdParserPrivate.h"

#include "Os/QelCStr.h"
#include "Os/QelVectorDefine.h"

#include <algorithm>
#include <cstring>

template <>
struct qel::ElementTraits<QelXsdParserAttribute> {
  static constexpr bool kPlain = false;
  static bool ConstructCopy(QelXsdParserAttribute* destination, const QelXsdParserAttribute* source) {
    if (QelStringConstructCopy(&destination->name, &source->name) == nullptr) return false;
    if (QelStringConstructCopy(&destination->value, &source->value) == nullptr) {
      QelStringDestruct(&destination->name);
      return false;
    }
    destination->hash = source->hash;
    return true;
  }
  static bool Assign(QelXsdParserAttribute* destination, const QelXsdParserAttribute* source) {
    destination->hash = source->hash;
    return QelStringAssign(&destination->name, &source->name) != nullptr &&
           QelStringAssign(&destination->value, &source->value) != nullptr;
  }
  static void Destruct(QelXsdParserAttribute* attribute) {
    QelStringDestruct(&attribute->value);
    QelStringDestruct(&attribute->name);
  }
};

QEL_VECTOR_DEFINE(QelXsdParserAttribute)

namespace qel::xsd {

namespace {

// Records kept for reuse; a record whose start tag was large is not kept.
constexpr QelUint kMaxSpareElements = 16;
constexpr QelSizeT kMaxSpareBytes = 4096;

// Gives up the attributes kept past the end of the vector.
void DestroyBuiltAttributes(QelXsdParserElement* element) {
  QelVector_QelXsdParserAttribute* attributes = &element->attributes;
  while (element->attributesBuilt > attributes->end) {
    qel::ElementTraits<QelXsdParserAttribute>::Destruct(--element->attributesBuilt);
  }
  element->attributesBuilt = attributes->end;
}

void Destroy(QelXsdParserElement* element, QelAllocator* allocator) {
  DestroyBuiltAttributes(element);
  if (element->hasPrefixDeclarations) QelUnordered_QelString__QelStringDestruct(&element->prefixDeclarations);
  QelStringDestruct(&element->namespaceUri);
  QelStringDestruct(&element->defaultNamespace);
  QelVector_QelXsdParserAttributeDestruct(&element->attributes);
  QelStringDestruct(&element->prefix);
  QelStringDestruct(&element->localName);
  QelStringDestruct(&element->qualifiedName);
  QelAllocatorDeallocate(allocator, element, sizeof *element);
}

void Clear(QelXsdParserElement* element) {
  if (element->hasPrefixDeclarations) QelUnordered_QelString__QelStringDestruct(&element->prefixDeclarations);
  element->hasPrefixDeclarations = false;
  QelStringClear(&element->qualifiedName);
  QelStringClear(&element->localName);
  QelStringClear(&element->prefix);
  // The attributes stay constructed past the end, emptied, for the next tag.
  QelVector_QelXsdParserAttribute* attributes = &element->attributes;
  if (element->attributesBuilt < attributes->end) element->attributesBuilt = attributes->end;
  for (QelXsdParserAttribute* a = attributes->begin; a != attributes->end; ++a) {
    QelStringClear(&a->name);
    QelStringClear(&a->value);
  }
  attributes->end = attributes->begin;
  QelStringClear(&element->defaultNamespace);
  QelStringClear(&element->namespaceUri);
  element->localNameHash = 0;
  element->hasPrefix = false;
  element->hasDefaultNamespace = false;
  element->namespaceResolved = false;
  element->namespaceLookedUp = false;
  element->depth = 0;
  element->attributeBytes = 0;
  element->nextSpare = nullptr;
}

bool StartsWithNoCase(const QelString* text, const char* prefix, QelSizeT length) {
  if (text->length < length) return false;
  for (QelSizeT i = 0; i < length; ++i) {
    if (QelCharToLower(text->buffer[i]) != prefix[i]) return false;
  }
  return true;
}

bool AddPrefixDeclaration(QelXsdParserElement* element, const QelString* name, const QelString* value) {
  QelAllocator* allocator = element->parser->allocator;
  if (!element->hasPrefixDeclarations) {
    if (QelUnordered_QelString__QelStringConstruct(&element->prefixDeclarations, QelStringHash, 0, allocator,
                                                   allocator) == nullptr) {
      return false;
    }
    element->hasPrefixDeclarations = true;
  }
  QelPair_QelString__QelString entry;
  if (QelStringConstructSubstring(&entry.first, name, 6, name->length - 6, allocator) == nullptr) return false;
  if (QelStringConstructCopy(&entry.second, value) == nullptr) {
    QelStringDestruct(&entry.first);
    return false;
  }
  // An existing prefix keeps its first value.
  const bool stored = QelUnordered_QelString__QelStringInsert(&element->prefixDeclarations, &entry).first != nullptr;
  QelStringDestruct(&entry.second);
  QelStringDestruct(&entry.first);
  return stored;
}

bool AppendAttributeValue(QelString* text, const QelString* value) {
  const char* bytes = QelStringCStr(value);
  QelSizeT run = 0;
  for (QelSizeT i = 0; i < value->length; ++i) {
    const char* replacement = nullptr;
    switch (bytes[i]) {
      case '"': replacement = "&quot;"; break;
      case '&': replacement = "&amp;"; break;
      case '\'': replacement = "&apos;"; break;
      case '<': replacement = "&lt;"; break;
      default: continue;
    }
    if ((i > run && QelStringAppendCStrLen(text, bytes + run, i - run) == nullptr) ||
        QelStringAppendCStr(text, replacement) == nullptr) {
      return false;
    }
    run = i + 1;
  }
  return run == value->length || QelStringAppendCStrLen(text, bytes + run, value->length - run) != nullptr;
}

// ' ', name, '="', escaped value, '"'.
bool AppendAttribute(QelString* text, const char* name, QelSizeT nameLength, const char* suffix,
                     const QelString* value) {
  return QelStringAppendChar(text, ' ') != nullptr && QelStringAppendCStrLen(text, name, nameLength) != nullptr &&
         QelStringAppendCStr(text, suffix) != nullptr && QelStringAppendCStr(text, "=\"") != nullptr &&
         AppendAttributeValue(text, value) && QelStringAppendChar(text, '"') != nullptr;
}

}  // namespace

QelXsdParserElement* ElementCreate(QelXsdParser* parser) {
  QelXsdParserElement* element = parser->spareElements;
  if (element != nullptr) {
    parser->spareElements = element->nextSpare;
    --parser->spareElementCount;
    element->nextSpare = nullptr;
    return element;
  }
  QelAllocator* allocator = parser->allocator;
  element = static_cast<QelXsdParserElement*>(QelAllocatorAllocate(allocator, sizeof(QelXsdParserElement)));
  if (element == nullptr) return nullptr;
  QelStringConstructDefault(&element->qualifiedName, allocator);
  QelStringConstructDefault(&element->localName, allocator);
  QelStringConstructDefault(&element->prefix, allocator);
  QelVector_QelXsdParserAttributeConstructDefault(&element->attributes, allocator);
  element->attributesBuilt = element->attributes.end;
  QelStringConstructDefault(&element->defaultNamespace, allocator);
  QelStringConstructDefault(&element->namespaceUri, allocator);
  element->hasPrefixDeclarations = false;
  element->parser = parser;
  Clear(element);
  return element;
}

void ElementRelease(QelXsdParser* parser, QelXsdParserElement* element) {
  if (parser->spareElementCount >= kMaxSpareElements || element->attributeBytes > kMaxSpareBytes) {
    Destroy(element, parser->allocator);
    return;
  }
  Clear(element);
  element->nextSpare = parser->spareElements;
  parser->spareElements = element;
  ++parser->spareElementCount;
}

void ElementDestroySpares(QelXsdParser* parser) {
  while (QelXsdParserElement* element = parser->spareElements) {
    parser->spareElements = element->nextSpare;
    Destroy(element, parser->allocator);
  }
  parser->spareElementCount = 0;
}

// The local name is the part after the first ':' up to a further ':'.
bool ElementSetName(QelXsdParserElement* element, const QelString* name) {
  const char* text = QelStringCStr(name);
  const QelSizeT colon = QelStringFindChar(name, 0, ':');
  QelSizeT localStart = 0;
  QelSizeT localEnd = name->length;
  element->hasPrefix = colon != QEL_STRING_NOT_FOUND;
  if (element->hasPrefix) {
    localStart = colon + 1;
    const QelSizeT second = QelStringFindChar(name, localStart, ':');
    if (second != QEL_STRING_NOT_FOUND) localEnd = second;
    if (QelStringAssignCStrLen(&element->prefix, text, colon) == nullptr) return false;
  }
  if (QelStringAssign(&element->qualifiedName, name) == nullptr ||
      QelStringAssignCStrLen(&element->localName, text + localStart, localEnd - localStart) == nullptr) {
    return false;
  }
  element->localNameHash = QelStringHash(&element->localName);
  return true;
}

// Namespace declarations go to their own fields; the text cap bounds what a
// start tag may store. A name or value as long as the tokenizer keeps may
// have been cut: rather than keep it changed, the element fails.
void ElementAddAttribute(QelXsdParserElement* element, const QelString* name, const QelString* value) {
  const QelSizeT cap = element->parser->maxTextLength;
  if (name->length >= QEL_XMLPARSER_NAME_LIMIT || value->length >= QEL_XMLPARSER_VALUE_LIMIT) {
    element->attributeBytes = static_cast<QelSizeT>(-1);
  }
  if (element->attributeBytes > cap) return;
  element->attributeBytes += name->length + value->length;
  if (element->attributeBytes > cap) return;
  bool stored;
  if (StartsWithNoCase(name, "xmlns:", 6)) {
    stored = AddPrefixDeclaration(element, name, value);
  } else if (StartsWithNoCase(name, "xmlns", 5)) {
    element->hasDefaultNamespace = true;
    stored = QelStringAssign(&element->defaultNamespace, value) != nullptr;
  } else {
    QelVector_QelXsdParserAttribute* attributes = &element->attributes;
    if (attributes->end == attributes->capacityEnd) {
      // Growing moves only the attributes in use: the kept ones go first.
      DestroyBuiltAttributes(element);
      stored =
          QelVector_QelXsdParserAttributeReserve(attributes, 2 * QelVector_QelXsdParserAttributeSize(attributes) + 2);
      element->attributesBuilt = attributes->end;
    } else {
      stored = true;
    }
    QelXsdParserAttribute* attribute = attributes->end;
    if (stored && attribute < element->attributesBuilt) {
      stored =
          QelStringAssign(&attribute->name, name) != nullptr && QelStringAssign(&attribute->value, value) != nullptr;
    } else if (stored) {
      if (QelStringConstructCopy(&attribute->name, name) == nullptr) stored = false;
      if (stored && QelStringConstructCopy(&attribute->value, value) == nullptr) {
        QelStringDestruct(&attribute->name);
        stored = false;
      }
      if (stored) element->attributesBuilt = attribute + 1;
    }
    if (stored) {
      attribute->hash = QelStringHash(name);
      ++attributes->end;
    }
  }
  // A record that misses part of its start tag fails the element.
  if (!stored) element->attributeBytes = static_cast<QelSizeT>(-1);
}

const char* ElementNamespace(QelXsdParser* parser, QelXsdParserElement* element, const char* function) {
  if (element->namespaceResolved || element->namespaceLookedUp) return QelStringCStr(&element->namespaceUri);
  element->namespaceLookedUp = true;
  const char* found = element->hasPrefix ? QelXsdParserGetNsPrefixMapping(parser, QelStringCStr(&element->prefix))
                                         : QelXsdParserGetDefaultNamespace(parser);
  if (found == nullptr || found[0] == '\0') {
    if (element->hasPrefix) {
      QEL_XSD_LOG_FOR(function, QEL_LOGLEVEL_Error, "Can't resolve the prefix %s from the parser",
                      QelStringCStr(&element->prefix));
    } else {
      QEL_XSD_LOG_FOR(function, QEL_LOGLEVEL_Error, "Can't resolve the default NS for %s from the parser",
                      QelStringCStr(&element->localName));
    }
    StackDump_(parser);
    return "";
  }
  if (QelStringAssignCStr(&element->namespaceUri, found) == nullptr) return "";
  return QelStringCStr(&element->namespaceUri);
}

const QelString* ElementFindPrefix(QelXsdParserElement* element, const QelString* prefix) {
  if (!element->hasPrefixDeclarations) return nullptr;
  auto* node = QelUnordered_QelString__QelStringFind(&element->prefixDeclarations, prefix);
  return node != QelUnordered_QelString__QelStringEnd(&element->prefixDeclarations) ? &node->element.second : nullptr;
}

// The tag's prefix declarations, ordered by prefix: the map's own order
// changes as it grows, and a kept element must read back as the same text.
bool AppendPrefixDeclarations(QelString* text, const QelXsdParserElement* element) {
  using Node = QelListNode_QelPair_QelString__QelString;
  auto* map = const_cast<QelUnordered_QelString__QelString*>(&element->prefixDeclarations);
  QelSizeT count = 0;
  for (Node* node = QelUnordered_QelString__QelStringBegin(map); node != QelUnordered_QelString__QelStringEnd(map);
       node = QelUnordered_QelString__QelStringNext(node)) {
    ++count;
  }
  QelAllocator* allocator = element->parser->allocator;
  const QelSizeT bytes = count * sizeof(Node*);
  auto** nodes = static_cast<Node**>(QelAllocatorAllocate(allocator, bytes));
  if (nodes == nullptr) return false;
  QelSizeT filled = 0;
  for (Node* node = QelUnordered_QelString__QelStringBegin(map); node != QelUnordered_QelString__QelStringEnd(map);
       node = QelUnordered_QelString__QelStringNext(node)) {
    nodes[filled++] = node;
  }
  std::sort(nodes, nodes + count,
            [](const Node* a, const Node* b) { return QelStringCompare(&a->element.first, &b->element.first) < 0; });
  bool appended = true;
  for (QelSizeT i = 0; i < count && appended; ++i) {
    appended = AppendAttribute(text, "xmlns:", 6, QelStringCStr(&nodes[i]->element.first), &nodes[i]->element.second);
  }
  QelAllocatorDeallocate(allocator, nodes, bytes);
  return appended;
}

namespace {

// The tag without its closing bracket.
bool AppendKeptStartTagOpen(QelString* text, const QelXsdParserElement* element) {
  if (QelStringAppendChar(text, '<') == nullptr || QelStringAppend(text, &element->qualifiedName) == nullptr) {
    return false;
  }
  for (const QelXsdParserAttribute* a = element->attributes.begin; a != element->attributes.end; ++a) {
    if (!AppendAttribute(text, QelStringCStr(&a->name), a->name.length, "", &a->value)) return false;
  }
  if (element->hasDefaultNamespace && !AppendAttribute(text, "xmlns", 5, "", &element->defaultNamespace)) return false;
  return !element->hasPrefixDeclarations || AppendPrefixDeclarations(text, element);
}

// The namespace an open ancestor of the element being read binds to the
// prefix, innermost first, or null.
const QelString* InheritedPrefix(QelXsdParser* parser, const QelString* prefix) {
  for (QelUint i = parser->frameCount; i-- > 0;) {
    QelXsdStackFrame* frame = parser->frames[i];
    if (frame->kind != QEL_XSDFRAME_Particle || !frame->open || frame->element == nullptr) continue;
    if (const QelString* uri = ElementFindPrefix(frame->element, prefix); uri != nullptr) return uri;
  }
  return nullptr;
}

// The prefix of a qualified name, as bytes of the name (none, or the xml
// prefix, which is bound without a declaration: length 0).
struct Prefix {
  const char* text;
  QelSizeT length;
  bool operator==(const Prefix& other) const {
    return length == other.length && std::memcmp(text, other.text, length) == 0;
  }
};

Prefix PrefixOf(const QelString* name) {
  const char* text = QelStringCStr(name);
  const auto* colon = static_cast<const char*>(std::memchr(text, ':', name->length));
  if (colon == nullptr || (colon - text == 3 && std::memcmp(text, "xml", 3) == 0)) return {text, 0};
  return {text, static_cast<QelSizeT>(colon - text)};
}

// The declarations of the prefixes the tag uses (its name's, then its
// attributes', each once) that an ancestor made rather than the tag.
bool AppendInheritedPrefixDeclarations(QelString* text, QelXsdParser* parser, const QelXsdParserElement* element) {
  auto* own = const_cast<QelXsdParserElement*>(element);
  auto declare = [&](const Prefix& prefix) {
    if (prefix.length == 0) return true;
    QelString key;
    if (QelStringConstructCStrLen(&key, prefix.text, prefix.length, parser->allocator) == nullptr) return false;
    const QelString* uri = ElementFindPrefix(own, &key) == nullptr ? InheritedPrefix(parser, &key) : nullptr;
    const bool appended = uri == nullptr || AppendAttribute(text, "xmlns:", 6, QelStringCStr(&key), uri);
    QelStringDestruct(&key);
    return appended;
  };
  const Prefix name = PrefixOf(&element->qualifiedName);
  if (!declare(name)) return false;
  for (const QelXsdParserAttribute* a = element->attributes.begin; a != element->attributes.end; ++a) {
    const Prefix prefix = PrefixOf(&a->name);
    bool seen = prefix == name;
    for (const QelXsdParserAttribute* b = element->attributes.begin; b != a && !seen; ++b) {
      seen = prefix == PrefixOf(&b->name);
    }
    if (!seen && !declare(prefix)) return false;
  }
  return true;
}

}  // namespace

bool AppendKeptStartTag(QelString* text, const QelXsdParserElement* element) {
  return AppendKeptStartTagOpen(text, element) && QelStringAppendChar(text, '>') != nullptr;
}

bool AppendKeptRootStartTag(QelString* text, QelXsdParser* parser, const QelXsdParserElement* element) {
  return AppendKeptStartTagOpen(text, element) && AppendInheritedPrefixDeclarations(text, parser, element) &&
         QelStringAppendChar(text, '>') != nullptr;
}

}  // namespace qel::xsd

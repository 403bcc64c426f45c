// The reader record, its tokenizer handlers, failure recovery and the
// one-shot and streaming entry points.
#include "Xml/QelXsdParser.h"

#include "Os/QelCStr.h"
#include "Xml/Private/QelXsdParserPrivate.h"

#include <cstdint>
#include <cstring>

using namespace qel::xsd;

namespace {

QelXsdParser* ReaderOf(QelXmlParser* tokenizer) { return static_cast<QelXsdParser*>(tokenizer->owner); }

unsigned long Line(const QelXsdParser* parser) { return parser->tokenizer.line; }
unsigned long Column(const QelXsdParser* parser) { return parser->tokenizer.column; }

QelSizeT OpenElementCount(const QelXsdParser* parser) {
  return QelVector_QelStringSize(&parser->tokenizer.elementStack);
}

// A string over text that stays valid during one look-up; never modified.
QelString LookupKey(const char* text, QelSizeT length) {
  return QelString{nullptr, const_cast<char*>(text), length, length};
}

QelVoidPtr FindCallback(QelXsdParser* parser, QelUnordered_QelString__QelVoidPtr* map, const QelString* key) {
  qel::MutexLock lock(&parser->lock);
  if (QelUnordered_QelString__QelVoidPtrIsEmpty(map)) return nullptr;
  auto* node = QelUnordered_QelString__QelVoidPtrFind(map, key);
  return node != QelUnordered_QelString__QelVoidPtrEnd(map) ? node->element.second : nullptr;
}

bool StoreCallback(QelXsdParser* parser, QelUnordered_QelString__QelVoidPtr* map, QelString* key, QelVoidPtr callback) {
  qel::MutexLock lock(&parser->lock);
  const QelPair_QelString__QelVoidPtr entry{*key, callback};
  const auto inserted = QelUnordered_QelString__QelVoidPtrInsert(map, &entry);
  if (inserted.first == nullptr) return false;
  inserted.first->element.second = callback;
  __atomic_add_fetch(&parser->callbackGeneration, 1, __ATOMIC_RELEASE);
  return true;
}

// The remembered answer for the name, or the map's through `lookup`, then
// remembered. A registration racing the look-up moves the generation on, so
// that an answer it changed is not kept.
template <class Lookup>
void* RememberedCallback(QelXsdParser* parser, const char* namespaceUri, const char* name, Lookup lookup) {
  const QelUint generation = __atomic_load_n(&parser->callbackGeneration, __ATOMIC_ACQUIRE);
  const auto bits = reinterpret_cast<std::uintptr_t>(name) ^ (reinterpret_cast<std::uintptr_t>(namespaceUri) >> 4);
  QelXsdParserCallbackMemo* memo = &parser->callbackMemo[(bits >> 3) % QEL_XSDPARSER_CALLBACK_MEMO];
  if (memo->name == name && memo->namespaceUri == namespaceUri && memo->generation == generation) {
    return memo->callback;
  }
  void* callback = lookup();
  *memo = {namespaceUri, name, callback, generation};
  return callback;
}

void DestroyRootValue(QelXsdParser* parser) {
  if (parser->rootValue == nullptr) return;
  (*parser->rootParticle)->destroy(parser->rootValue, parser->allocator);
  parser->rootValue = nullptr;
}

void DestroyFrames(QelXsdParser* parser) { DiscardFramesAbove(parser, 0); }

void ReleasePending(QelXsdParser* parser) {
  if (parser->pendingElement == nullptr) return;
  ElementRelease(parser, parser->pendingElement);
  parser->pendingElement = nullptr;
}

void DumpLine(QelXsdParser* parser, const QelXsdStackFrame* frame, QelString* lines) {
  const char* compositors[] = {"CHOICE", "SEQUENCE", "ALL"};
  if (frame->kind == QEL_XSDFRAME_Particle) {
    const QelXsdParticle* particle = FrameParticle(frame);
    const int count = static_cast<int>(frame->count);
    switch (particle->kind) {
      case QEL_XSDPARTICLE_Element: QelStringAppendPrintf(lines, "\t<%s.%d>\n", particle->element->name, count); break;
      case QEL_XSDPARTICLE_Any: QelStringAppendPrintf(lines, "\t<ANY.%d>\n", count); break;
      case QEL_XSDPARTICLE_Group:
      case QEL_XSDPARTICLE_GroupReference: {
        const QelXsdModelGroup* group =
            particle->kind == QEL_XSDPARTICLE_Group ? *particle->group : *particle->groupReference;
        const QelUint compositor = QelXsdModelGroupGetCompositor(group, parser->flags);
        QelStringAppendPrintf(lines, "\t<%s.%d>\n", compositors[compositor <= 2 ? compositor : 0], count);
        break;
      }
      default: break;
    }
  } else if (frame->kind == QEL_XSDFRAME_Attribute) {
    const auto* use = static_cast<const QelXsdAttributeUse*>(frame->descriptor);
    for (int hops = 0; use->kind == QEL_XSDATTRIBUTEUSE_Reference && hops < 8; ++hops) use = *use->referencedUse;
    if (use->kind == QEL_XSDATTRIBUTEUSE_Declaration) {
      QelStringAppendPrintf(lines, "\t[ATTR=%s]\n", use->declaration->name);
    }
  }
}

// The element fails: frames are dropped down to the nearest streamed
// element's, whose end tag then ends the recovery. The failure helpers below
// report in the name of the reader function that called them (`function`).
void StartFailure(QelXsdParser* parser, const QelString* name, const char* function) {
  QEL_XSD_LOG_FOR(function, QEL_LOGLEVEL_Error, "Parsing failed on <%s> at line %lu column %lu", QelStringCStr(name),
                  Line(parser), Column(parser));
  StackDump_(parser);
  parser->state = QEL_XSDPARSERSTATE_Recovering;
  QEL_XSD_LOG_FOR(function, QEL_LOGLEVEL_Error, "Recovering from parsing failure...");
  if (parser->frameCount == 0) return;
  while (parser->frameCount > 0 && !IsStreamedFrame(Top(parser))) PopDiscarding(parser);
  if (parser->frameCount == 0) {
    QEL_XSD_LOG_FOR(function, QEL_LOGLEVEL_Error, "Cannot recover parser from error");
    parser->state = QEL_XSDPARSERSTATE_Error;
  }
}

bool IsStreamedGroupParticle(const QelXsdParticle* particle) {
  return particle != nullptr && particle->kind == QEL_XSDPARTICLE_Group && ((*particle->group)->streamed & 0xFF) != 0;
}

// Whether the innermost frames read a streamed group (the stanzas of a
// stream), outside any streamed element; a stream whose first stanza is
// arriving has its type's frame on top, its group not opened yet.
bool AtStreamLevel(const QelXsdParser* parser) {
  for (QelUint i = parser->frameCount; i-- > 0;) {
    const QelXsdStackFrame* frame = parser->frames[i];
    if (IsStreamedFrame(frame)) return false;
    if (frame->kind == QEL_XSDFRAME_ComplexType && i + 1 == parser->frameCount &&
        IsStreamedGroupParticle(static_cast<const QelXsdType*>(frame->descriptor)->contentParticle)) {
      return true;
    }
    if (frame->kind == QEL_XSDFRAME_Particle && IsStreamedGroupParticle(FrameParticle(frame))) return true;
  }
  return false;
}

// The element just opened is skipped whole; the reader resumes after its
// end tag.
void SkipWhole(QelXsdParser* parser, const char* function) {
  parser->state = QEL_XSDPARSERSTATE_Recovering;
  parser->skipDepth = OpenElementCount(parser);
  QEL_XSD_LOG_FOR(function, QEL_LOGLEVEL_Error, "Recovering from parsing failure...");
}

// A start tag that could not be stored. Between the streamed elements of a
// stream the element is skipped whole, as if it were one of them that
// failed; elsewhere it fails like any refused element.
void UnreadableStartTag(QelXsdParser* parser, const QelString* name, const char* function) {
  if (!AtStreamLevel(parser)) {
    StartFailure(parser, name, function);
    return;
  }
  QEL_XSD_LOG_FOR(function, QEL_LOGLEVEL_Error, "Parsing failed on <%s> at line %lu column %lu", QelStringCStr(name),
                  Line(parser), Column(parser));
  SkipWhole(parser, function);
}

// Whether the content reaches a streamed group (the stanzas of a stream)
// through its groups.
bool HoldsStreamedGroup(const QelXsdParticle* particle, int depth) {
  if (depth > 16 || (particle->kind != QEL_XSDPARTICLE_Group && particle->kind != QEL_XSDPARTICLE_GroupReference)) {
    return false;
  }
  const QelXsdModelGroup* group =
      particle->kind == QEL_XSDPARTICLE_Group ? *particle->group : *particle->groupReference;
  if ((group->streamed & 0xFF) != 0) return true;
  for (QelUint i = 0; i < group->count; ++i) {
    if (HoldsStreamedGroup(group->members[i], depth + 1)) return true;
  }
  return false;
}

// The memo's namespace of the element, the way matching asks for it.
const char* StreamChildNamespace(QelXsdParser* parser, QelXsdParserElement* element) {
  return ElementNamespace(parser, element, "RegularElementMatchElement");
}

// Whether the stream's content was found to name the element before.
bool RememberedInStream(QelXsdParser* parser, QelXsdParserElement* element, const QelXsdParticle* content) {
  for (const QelXsdParserNamesMemo& memo : parser->namesMemo) {
    if (memo.content != content || memo.hash != element->localNameHash ||
        !QelStringEqualCStr(&element->localName, memo.name)) {
      continue;
    }
    if (!memo.qualified || std::strcmp(StreamChildNamespace(parser, element), memo.namespaceUri) == 0) return true;
  }
  return false;
}

// Remembers that the content names the element through `named`.
void RememberInStream(QelXsdParser* parser, QelXsdParserElement* element, const QelXsdParticle* content,
                      const QelXsdParticle* named) {
  QelXsdParserNamesMemo entry{};
  entry.content = content;
  entry.hash = element->localNameHash;
  entry.qualified = named->kind == QEL_XSDPARTICLE_Element && (named->element->qualified & 0xFF) != 0;
  const QelString* name = &element->localName;
  if (name->length >= sizeof entry.name) return;
  std::memcpy(entry.name, QelStringCStr(name), name->length);
  if (entry.qualified) {
    const char* namespaceUri = StreamChildNamespace(parser, element);
    const QelSizeT length = std::strlen(namespaceUri);
    if (length >= sizeof entry.namespaceUri) return;
    std::memcpy(entry.namespaceUri, namespaceUri, length);
  }
  parser->namesMemo[parser->namesMemoNext++ % QEL_XSDPARSER_NAMES_MEMO] = entry;
}

// A child of a stream (an element whose content holds streamed groups)
// that nothing in the stream's content names is an extension this reader
// does not know (stream management, say): it costs itself only, where a
// stanza that fails its own schema would. Found before the element is
// offered, as the offer would close the stream's open groups on the way.
bool UnknownInStream(QelXsdParser* parser, QelXsdParserElement* element) {
  for (QelUint i = parser->frameCount; i-- > 1;) {
    const QelXsdStackFrame* frame = parser->frames[i];
    if (frame->kind != QEL_XSDFRAME_ComplexType) continue;
    const QelXsdStackFrame* holder = parser->frames[i - 1];
    if (holder->kind != QEL_XSDFRAME_Particle || holder->element == nullptr ||
        holder->element->depth + 1 != element->depth) {
      return false;
    }
    const QelXsdParticle* content = static_cast<const QelXsdType*>(frame->descriptor)->contentParticle;
    if (content == nullptr || RememberedInStream(parser, element, content)) return false;
    if (!HoldsStreamedGroup(content, 0)) return false;
    const QelXsdParticle* named = ContentNames(parser, element, content);
    if (named == nullptr) return true;
    RememberInStream(parser, element, content, named);
    return false;
  }
  return false;
}

// The frame below takes the value unless it is a streamed element's frame
// for another element than the one ending.
bool PopTowardsStreamed(QelXsdParser* parser, QelSizeT depth) {
  const QelXsdStackFrame* below = parser->frameCount >= 2 ? parser->frames[parser->frameCount - 2] : nullptr;
  if (below != nullptr && IsStreamedFrame(below) && below->element != nullptr && below->element->depth != depth) {
    PopDiscarding(parser);
    return true;
  }
  return PopHandingOver(parser);
}

// The streamed element's frame on top ends: its (partial) value goes to its
// parent like any finished occurrence, and reading resumes. An element that
// failed in its own start tag was not counted yet, neither by its frame nor
// by the reference that led to it; without that count the next streamed
// element would find the reference still waiting for this one.
// A failed streamed element that is one item of a repeated particle of the
// same type (a property of a card, say) leaves no trace: the frames of that
// item are dropped and the particle no longer counts it. Found only when no
// type frame and no streamed group (the stanzas of a stream) come first.
bool DropFailedItem(QelXsdParser* parser) {
  for (QelUint i = parser->frameCount - 1; i-- > 0;) {
    QelXsdStackFrame* frame = parser->frames[i];
    if (frame->kind == QEL_XSDFRAME_ComplexType || IsStreamedFrame(frame)) return false;
    if (frame->kind != QEL_XSDFRAME_Particle) continue;
    const QelXsdParticle* particle = FrameParticle(frame);
    if (particle->kind == QEL_XSDPARTICLE_Group && ((*particle->group)->streamed & 0xFF) != 0) return false;
    if (particle->maxOccurs <= 1 || frame->count == 0) continue;
    DiscardFramesAbove(parser, i + 1);
    --frame->count;
    return true;
  }
  return false;
}

void CompleteRecovery(QelXsdParser* parser, const char* function) {
  QelXsdStackFrame* top = Top(parser);
  if (top->count == 0) top->count = 1;
  QelXsdStackFrame* below = parser->frameCount >= 2 ? parser->frames[parser->frameCount - 2] : nullptr;
  if (below != nullptr && below->kind == QEL_XSDFRAME_Particle &&
      FrameParticle(below)->kind == QEL_XSDPARTICLE_Reference && below->count == 0) {
    below->count = 1;
  }
  if (!DropFailedItem(parser)) PopHandingOver(parser);
  // A callback may have reset the reader meanwhile.
  if (parser->frameCount == 0 || parser->state != QEL_XSDPARSERSTATE_Recovering) return;
  parser->state = QEL_XSDPARSERSTATE_Ok;
  QEL_XSD_LOG_FOR(function, QEL_LOGLEVEL_Error, "Recovery complete, ready to parse elements");
}

bool EndsRecovery(QelXsdParser* parser, QelSizeT depth) {
  const QelXsdStackFrame* top = Top(parser);
  return top != nullptr && top->kind == QEL_XSDFRAME_Particle && top->element != nullptr &&
         top->element->depth == depth;
}

void EndFailure(QelXsdParser* parser, const char* localName, QelSizeT depth, const char* function) {
  QEL_XSD_LOG_FOR(function, QEL_LOGLEVEL_Error, "Parsing failed on </%s> at line %lu column %lu", localName,
                  Line(parser), Column(parser));
  StackDump_(parser);
  parser->state = QEL_XSDPARSERSTATE_Recovering;
  QEL_XSD_LOG_FOR(function, QEL_LOGLEVEL_Error, "Recovering from parsing failure...");
  while (parser->frameCount > 0 && !IsStreamedFrame(Top(parser))) {
    if (!PopTowardsStreamed(parser, depth)) break;
    if (parser->state != QEL_XSDPARSERSTATE_Recovering) return;  // a callback reset the reader
  }
  if (parser->frameCount == 0 || !IsStreamedFrame(Top(parser))) {
    QEL_XSD_LOG_FOR(function, QEL_LOGLEVEL_Error, "Cannot recover parser from error");
    parser->state = QEL_XSDPARSERSTATE_Error;
    return;
  }
  // The end tag that failed may be the streamed element's own.
  if (EndsRecovery(parser, depth)) CompleteRecovery(parser, function);
}

// The element whose text grew beyond the cap fails.
void TextFailure(QelXsdParser* parser, const char* function) {
  QEL_XSD_LOG_FOR(function, QEL_LOGLEVEL_Error, "Text exceeds %zu bytes or memory at line %lu column %lu",
                  parser->maxTextLength, Line(parser), Column(parser));
  const QelVector_QelString* open = &parser->tokenizer.elementStack;
  const QelString none = LookupKey("", 0);
  StartFailure(parser, open->end != open->begin ? open->end - 1 : &none, function);
}

// Tokenizer handlers. Each first looks at the state: a pending reset is
// carried out, a reader in error refuses, a recovering one skips.

QelBool StartElemHdlr(QelXmlParser* tokenizer, const QelString* name) {
  QelXsdParser* parser = ReaderOf(tokenizer);
  switch (parser->state) {
    case QEL_XSDPARSERSTATE_Recovering: return true;
    case QEL_XSDPARSERSTATE_Error:
      QEL_XSD_LOG(QEL_LOGLEVEL_Error, "Start<%s>:Parser already in error.", QelStringCStr(name));
      return false;
    case QEL_XSDPARSERSTATE_ResetPending:
      QEL_XSD_LOG(QEL_LOGLEVEL_Debug, "Resetting the parser on the arrival of %s", QelStringCStr(name));
      QelXsdParserDoPendingReset(parser);
      break;
  }
  QEL_XSD_LOG(QEL_LOGLEVEL_Debug, "Processing B<%s> in the internal callback", QelStringCStr(name));
  ReleasePending(parser);
  QelXsdParserElement* element = ElementCreate(parser);
  if (element == nullptr) return true;  // the element fails at the end of its start tag
  element->depth = OpenElementCount(parser);
  // A name as long as the tokenizer keeps may have been cut: the element fails.
  if (!ElementSetName(element, name) || name->length >= QEL_XMLPARSER_NAME_LIMIT) {
    element->attributeBytes = static_cast<QelSizeT>(-1);
  }
  parser->pendingElement = element;
  QEL_XSD_LOG(QEL_LOGLEVEL_Debug, "Received element name %s stored as %s:%s", QelStringCStr(name),
              QelStringCStr(&element->prefix), QelStringCStr(&element->localName));
  return true;
}

QelBool AttrHdlr(QelXmlParser* tokenizer, const QelString* name, const QelString* value) {
  QelXsdParser* parser = ReaderOf(tokenizer);
  switch (parser->state) {
    case QEL_XSDPARSERSTATE_Recovering: return true;
    case QEL_XSDPARSERSTATE_Error:
      QEL_XSD_LOG(QEL_LOGLEVEL_Error, "Attr<%s>:Parser is in error.", QelStringCStr(name));
      return false;
    case QEL_XSDPARSERSTATE_ResetPending:
      QEL_XSD_LOG(QEL_LOGLEVEL_Debug, "Resetting the parser on attr %s...", QelStringCStr(name));
      QelXsdParserDoPendingReset(parser);
      return true;
  }
  if (parser->pendingElement != nullptr) ElementAddAttribute(parser->pendingElement, name, value);
  return true;
}

QelBool CharHdlr(QelXmlParser* tokenizer, const QelString* text) {
  QelXsdParser* parser = ReaderOf(tokenizer);
  switch (parser->state) {
    case QEL_XSDPARSERSTATE_Recovering: return true;
    case QEL_XSDPARSERSTATE_Error:
      QEL_XSD_LOG(QEL_LOGLEVEL_Error, "CharData<%s>:Parser is in error.", QelStringCStr(text));
      return false;
    case QEL_XSDPARSERSTATE_ResetPending:
      QEL_XSD_LOG(QEL_LOGLEVEL_Debug, "Resetting the parser on charData %s...", QelStringCStr(text));
      QelXsdParserDoPendingReset(parser);
      return true;
  }
  if (QelStringIsEmpty(text)) return true;
  QEL_XSD_LOG(QEL_LOGLEVEL_Debug, "Appended [%s]\n", QelStringCStr(text));
  if (!FramesCharacterData(parser, text)) TextFailure(parser, __func__);
  return true;
}

// An element nested beyond the tokenizer's limit fails like a refused one:
// inside a streamed element that element is dropped and the tokenizer skips
// the over-deep content; with nothing streamed to recover at, the document
// (or stream) fails.
QelBool TooDeepHdlr(QelXmlParser* tokenizer, const QelString* name) {
  QelXsdParser* parser = ReaderOf(tokenizer);
  switch (parser->state) {
    case QEL_XSDPARSERSTATE_Recovering: return true;
    case QEL_XSDPARSERSTATE_Error: return false;
    case QEL_XSDPARSERSTATE_ResetPending: QelXsdParserDoPendingReset(parser); break;
  }
  ReleasePending(parser);
  // Reported as the start of an element, which it is.
  QEL_XSD_LOG_FOR("StartElemHdlr", QEL_LOGLEVEL_Error, "Elements nest deeper than the tokenizer keeps at <%s>",
                  QelStringCStr(name));
  StartFailure(parser, name, "StartElemHdlr");
  return parser->state != QEL_XSDPARSERSTATE_Error;
}

// The document element's frame is pushed when the first start tag arrives.
void StartElementNs(QelXsdParser* parser, QelXsdParserElement** element, const QelString* name) {
  if (parser->frameCount == 0) PushParticleFrame(parser, *parser->rootParticle, 0, false);
  if (UnknownInStream(parser, *element)) {
    QEL_XSD_LOG_FOR(__func__, QEL_LOGLEVEL_Error, "Unknown element <%s> in the stream at line %lu column %lu",
                    QelStringCStr(name), Line(parser), Column(parser));
    SkipWhole(parser, __func__);
    return;
  }
  const int offer = parser->frameCount > 0 ? OfferStart(parser, element, 0) : kRefused;
  if (IsFailure(offer) && parser->state == QEL_XSDPARSERSTATE_Ok) StartFailure(parser, name, __func__);
}

QelBool EndOfStartElemHdlr(QelXmlParser* tokenizer, const QelString* name) {
  QelXsdParser* parser = ReaderOf(tokenizer);
  switch (parser->state) {
    case QEL_XSDPARSERSTATE_Recovering: return true;
    case QEL_XSDPARSERSTATE_Error:
      QEL_XSD_LOG(QEL_LOGLEVEL_Error, "EndOfStartElemHdlr<%s>:Parser is in error.", QelStringCStr(name));
      return false;
    case QEL_XSDPARSERSTATE_ResetPending:
      QEL_XSD_LOG(QEL_LOGLEVEL_Debug, "Resetting the parser on endofStartElem %s...", QelStringCStr(name));
      QelXsdParserDoPendingReset(parser);
      return true;
  }
  QelXsdParserElement* element = parser->pendingElement;
  parser->pendingElement = nullptr;
  if (element == nullptr || element->attributeBytes > parser->maxTextLength) {
    QEL_XSD_LOG(QEL_LOGLEVEL_Error, "The start tag of <%s> exceeds %zu bytes or memory", QelStringCStr(name),
                parser->maxTextLength);
    if (element != nullptr) ElementRelease(parser, element);
    UnreadableStartTag(parser, name, __func__);
    return true;
  }
  // The namespace is known from the tag itself when it declares it.
  const QelString* own = nullptr;
  if (element->hasPrefix) {
    own = ElementFindPrefix(element, &element->prefix);
  } else if (element->hasDefaultNamespace) {
    own = &element->defaultNamespace;
  }
  if (own != nullptr && QelStringAssign(&element->namespaceUri, own) != nullptr) element->namespaceResolved = true;
  StartElementNs(parser, &element, name);
  if (element != nullptr) ElementRelease(parser, element);
  return true;
}

QelBool EndElementNs(QelXmlParser* tokenizer, const QelString* name) {
  QelXsdParser* parser = ReaderOf(tokenizer);
  QEL_XSD_LOG(QEL_LOGLEVEL_Debug, "Processing E<%s>", QelStringCStr(name));
  const char* qualified = QelStringCStr(name);
  const char* colon = std::strchr(qualified, ':');
  const char* localName = colon != nullptr ? colon + 1 : qualified;
  const QelSizeT depth = OpenElementCount(parser);
  switch (parser->state) {
    case QEL_XSDPARSERSTATE_Recovering:
      if (parser->skipDepth != 0) {
        if (depth != parser->skipDepth) return true;
        parser->skipDepth = 0;
        parser->state = QEL_XSDPARSERSTATE_Ok;
        QEL_XSD_LOG(QEL_LOGLEVEL_Error, "Recovery complete, ready to parse elements");
      } else if (EndsRecovery(parser, depth)) {
        CompleteRecovery(parser, __func__);
      }
      return true;
    case QEL_XSDPARSERSTATE_Error:
      QEL_XSD_LOG(QEL_LOGLEVEL_Error, "End<%s>:Parser is in error.", qualified);
      return false;
    case QEL_XSDPARSERSTATE_ResetPending:
      QEL_XSD_LOG(QEL_LOGLEVEL_Debug, "Resetting the parser on end %s...", qualified);
      QelXsdParserDoPendingReset(parser);
      return true;
  }
  while (parser->frameCount > 0) {
    QelXsdStackFrame* top = Top(parser);
    const int offer = StackFrameEndElementNs(parser, top, name, depth);
    if (parser->state != QEL_XSDPARSERSTATE_Ok) return true;  // a callback reset the reader
    if (IsFailure(offer)) {
      EndFailure(parser, localName, depth, __func__);
      return true;
    }
    if (offer != kNotForThisFrame) return true;
    if (IsStreamedFrame(top) || !PopTowardsStreamed(parser, depth) || parser->frameCount == 0) {
      if (parser->state == QEL_XSDPARSERSTATE_Ok) EndFailure(parser, localName, depth, __func__);
      return true;
    }
    if (parser->state != QEL_XSDPARSERSTATE_Ok) return true;
  }
  return true;
}

// A buffer without '<' holds XML escaped once.
struct EscapedBytes {
  const char* next;
  const char* end;
};

int ReadEscaped(QelXmlParserInput* input, char* byte) {
  auto* bytes = static_cast<EscapedBytes*>(input->data);
  if (bytes->next == bytes->end) return QEL_XMLPARSERINPUT_Ended;
  static constexpr struct {
    const char* text;
    QelSizeT length;
    char byte;
  } kReferences[] = {{"&lt;", 4, '<'}, {"&amp;", 5, '&'}, {"&quot;", 6, '"'}};
  const auto left = static_cast<QelSizeT>(bytes->end - bytes->next);
  for (const auto& reference : kReferences) {
    if (left >= reference.length && std::memcmp(bytes->next, reference.text, reference.length) == 0) {
      *byte = reference.byte;
      bytes->next += reference.length;
      return QEL_XMLPARSERINPUT_Byte;
    }
  }
  *byte = *bytes->next++;
  return QEL_XMLPARSERINPUT_Byte;
}

// Drops whatever an earlier parse left.
void Restart(QelXsdParser* parser) {
  QelXmlParserReset(&parser->tokenizer);
  DestroyFrames(parser);
  DestroyRootValue(parser);
  ReleasePending(parser);
  parser->skipDepth = 0;
  parser->state = QEL_XSDPARSERSTATE_Ok;
}

}  // namespace

namespace qel::xsd {

namespace {

// The key "namespace#name" is put together on the stack when it fits.
QelVoidPtr LookUpElementCallback(QelXsdParser* parser, const char* namespaceUri, const char* name) {
  const QelSizeT namespaceLength = std::strlen(namespaceUri);
  const QelSizeT nameLength = std::strlen(name);
  char room[256];
  QelString key;
  if (namespaceLength + nameLength + 2 <= sizeof room) {
    std::memcpy(room, namespaceUri, namespaceLength);
    room[namespaceLength] = '#';
    std::memcpy(room + namespaceLength + 1, name, nameLength + 1);
    key = LookupKey(room, namespaceLength + 1 + nameLength);
  } else if (QelStringConstructFormat(&key, parser->allocator, "%s#%s", namespaceUri, name) == nullptr) {
    return nullptr;
  }
  QelVoidPtr callback = FindCallback(parser, &parser->elementCallbacks, &key);
  if (key.buffer != room) QelStringDestruct(&key);
  return callback;
}

}  // namespace

QelXsdParserStartCallback FindStartCallback(QelXsdParser* parser, const char* localName) {
  return reinterpret_cast<QelXsdParserStartCallback>(RememberedCallback(parser, nullptr, localName, [&] {
    const QelString key = LookupKey(localName, std::strlen(localName));
    return FindCallback(parser, &parser->startCallbacks, &key);
  }));
}

QelXsdParserElementCallback FindElementCallback(QelXsdParser* parser, const char* namespaceUri, const char* name) {
  return reinterpret_cast<QelXsdParserElementCallback>(RememberedCallback(
      parser, namespaceUri, name, [&] { return LookUpElementCallback(parser, namespaceUri, name); }));
}

void StackDump_(QelXsdParser* parser) {
  if (!QelLogIsEnabled(QEL_LOGLEVEL_Error, QelXsdParserGetLogCategory_())) return;
  QelString lines;
  QelStringConstructDefault(&lines, parser->allocator);
  for (QelUint i = parser->frameCount; i-- > 0;) DumpLine(parser, parser->frames[i], &lines);
  if (!QelStringIsEmpty(&lines)) QEL_XSD_LOG(QEL_LOGLEVEL_Error, "Stack Dump\n%s", QelStringCStr(&lines));
  QelStringDestruct(&lines);
}

}  // namespace qel::xsd

QelXsdParser* QelXsdParserConstruct(QelXsdParser* parser, const QelXsdParticle* const* rootParticle, QelUint flags,
                                    QelAllocator* allocator) {
  std::memset(static_cast<void*>(parser), 0, sizeof *parser);
  parser->state = QEL_XSDPARSERSTATE_Ok;
  parser->allocator = allocator;
  parser->rootParticle = rootParticle;
  parser->flags = flags;
  parser->maxTextLength = QEL_XSDPARSER_DEFAULT_MAX_TEXT;
  if (QelXmlParserConstruct(&parser->tokenizer, 4, parser, allocator) == nullptr) return nullptr;
  if (QelUnordered_QelString__QelVoidPtrConstruct(&parser->elementCallbacks, QelStringHash, 0, allocator, allocator) ==
      nullptr) {
    QelXmlParserDestruct(&parser->tokenizer);
    return nullptr;
  }
  if (QelUnordered_QelString__QelVoidPtrConstruct(&parser->startCallbacks, QelStringHash, 0, allocator, allocator) ==
      nullptr) {
    QelUnordered_QelString__QelVoidPtrDestruct(&parser->elementCallbacks);
    QelXmlParserDestruct(&parser->tokenizer);
    return nullptr;
  }
  if (QelMutexConstruct(&parser->lock) == nullptr) {
    QelUnordered_QelString__QelVoidPtrDestruct(&parser->startCallbacks);
    QelUnordered_QelString__QelVoidPtrDestruct(&parser->elementCallbacks);
    QelXmlParserDestruct(&parser->tokenizer);
    return nullptr;
  }
  QelXmlParserSetStartElementHandler(&parser->tokenizer, StartElemHdlr);
  QelXmlParserSetEndElementHandler(&parser->tokenizer, EndElementNs);
  QelXmlParserSetAttributeHandler(&parser->tokenizer, AttrHdlr);
  QelXmlParserSetCharacterDataHandler(&parser->tokenizer, CharHdlr);
  QelXmlParserSetEndOfStartTagHandler(&parser->tokenizer, EndOfStartElemHdlr);
  QelXmlParserSetDepthLimitHandler(&parser->tokenizer, TooDeepHdlr);
  return parser;
}

void QelXsdParserDestruct(QelXsdParser* parser) {
  QelXmlParserDestruct(&parser->tokenizer);
  parser->state = QEL_XSDPARSERSTATE_ResetPending;
  DestroyFrames(parser);
  DestroyRootValue(parser);
  ReleasePending(parser);
  ElementDestroySpares(parser);
  DestroySpareFrames(parser);
  ReleaseSharedParts(parser);
  QelMutexDestruct(&parser->lock);
  QelUnordered_QelString__QelVoidPtrDestruct(&parser->startCallbacks);
  QelUnordered_QelString__QelVoidPtrDestruct(&parser->elementCallbacks);
}

void* QelXsdParserParse(QelXsdParser* parser, const char* buffer, QelSizeT length) {
  parser->completionCallback = nullptr;
  parser->completionData = nullptr;
  Restart(parser);
  QelXmlParserInput input;
  EscapedBytes escaped{buffer, buffer + length};
  if (length != 0 && std::memchr(buffer, '<', length) != nullptr) {
    QelXmlParserInputConstructBuffer(&input, buffer, length, true);
  } else {
    QelXmlParserInputConstruct(&input, ReadEscaped, &escaped);
  }
  // The tokenizer keeps the text of its failure for the caller to read.
  const bool parsed = QelXmlParserParse(&parser->tokenizer, &input);
  void* value = parser->rootValue;
  parser->rootValue = nullptr;
  if (parsed && parser->state == QEL_XSDPARSERSTATE_Ok) return value;
  if (value != nullptr) (*parser->rootParticle)->destroy(value, parser->allocator);
  return nullptr;
}

void* QelXsdParserParseString(QelXsdParser* parser, const QelString* string) {
  return QelXsdParserParse(parser, QelStringCStr(string), string->length);
}

void* QelXsdParserParseCStr(QelXsdParser* parser, const char* text) {
  return QelXsdParserParse(parser, text, std::strlen(text));
}

void* QelXsdParseBuffer(const char* buffer, QelSizeT length, const QelXsdParticle* const* rootParticle,
                        QelAllocator* allocator) {
  QelXsdParser parser;
  if (QelXsdParserConstruct(&parser, rootParticle, 0, allocator) == nullptr) return nullptr;
  void* value = QelXsdParserParse(&parser, buffer, length);
  QelXsdParserDestruct(&parser);
  return value;
}

void* QelXsdParseString(const char* text, const QelXsdParticle* const* rootParticle, QelAllocator* allocator) {
  return QelXsdParseBuffer(text, std::strlen(text), rootParticle, allocator);
}

QelBool QelXsdParserParseStream(QelXsdParser* parser, QelXmlParserInput* input) {
  QelXsdParserDoPendingReset(parser);
  if (QelXmlParserParse(&parser->tokenizer, input)) return true;
  parser->state = QEL_XSDPARSERSTATE_Error;
  return false;
}

void QelXsdParserReset(QelXsdParser* parser) {
  QelXmlParserReset(&parser->tokenizer);
  parser->state = QEL_XSDPARSERSTATE_ResetPending;
}

void QelXsdParserDoPendingReset(QelXsdParser* parser) {
  if (parser->state != QEL_XSDPARSERSTATE_ResetPending) return;
  DestroyRootValue(parser);
  DestroyFrames(parser);
  ReleasePending(parser);
  parser->skipDepth = 0;
  parser->state = QEL_XSDPARSERSTATE_Ok;
}

void QelXsdParserSetNonStrict(QelXsdParser* parser, QelBool nonStrict) { parser->nonStrict = nonStrict; }
QelBool QelXsdParserGetNonStrict(const QelXsdParser* parser) { return parser->nonStrict; }
void QelXsdParserSetUserData(QelXsdParser* parser, void* userData) { parser->userData = userData; }

void QelXsdParserSetCompletionCallback(QelXsdParser* parser, QelXsdParserCompletionCallback callback, void* data) {
  parser->completionCallback = callback;
  parser->completionData = data;
}

void QelXsdParserGetCompletionCallback(const QelXsdParser* parser, QelXsdParserCompletionCallback* callback,
                                       void** data) {
  *callback = parser->completionCallback;
  *data = parser->completionData;
}

QelBool QelXsdParserSetStartCallback(QelXsdParser* parser, const char* localName, QelXsdParserStartCallback callback) {
  QelString key;
  if (QelStringConstructCStr(&key, localName, parser->allocator) == nullptr) return false;
  const bool stored = StoreCallback(parser, &parser->startCallbacks, &key, reinterpret_cast<QelVoidPtr>(callback));
  QelStringDestruct(&key);
  return stored;
}

QelBool QelXsdParserSetElementCallback(QelXsdParser* parser, const char* localName, const char* namespaceUri,
                                       QelXsdParserElementCallback callback) {
  QelString key;
  if (QelStringConstructFormat(&key, parser->allocator, "%s#%s", namespaceUri != nullptr ? namespaceUri : "",
                               localName) == nullptr) {
    return false;
  }
  const bool stored = StoreCallback(parser, &parser->elementCallbacks, &key, reinterpret_cast<QelVoidPtr>(callback));
  QelStringDestruct(&key);
  return stored;
}

const char* QelXsdParserGetNsPrefixMapping(QelXsdParser* parser, const char* prefix) {
  const QelString key = LookupKey(prefix, std::strlen(prefix));
  for (QelUint i = parser->frameCount; i-- > 0;) {
    QelXsdStackFrame* frame = parser->frames[i];
    if (frame->kind != QEL_XSDFRAME_Particle || !frame->open || frame->element == nullptr) continue;
    if (const QelString* uri = ElementFindPrefix(frame->element, &key); uri != nullptr) return QelStringCStr(uri);
  }
  QEL_XSD_LOG(QEL_LOGLEVEL_Error, "Not able to find a mapping for the namespace prefix %s", prefix);
  return nullptr;
}

const char* QelXsdParserGetDefaultNamespace(QelXsdParser* parser) {
  for (QelUint i = parser->frameCount; i-- > 0;) {
    const QelXsdStackFrame* frame = parser->frames[i];
    if (frame->kind != QEL_XSDFRAME_Particle || !frame->open || frame->element == nullptr) continue;
    if (frame->element->hasDefaultNamespace) return QelStringCStr(&frame->element->defaultNamespace);
  }
  return nullptr;
}

QelAllocator* QelXsdParserGetAllocator(const QelXsdParser* parser) { return parser->allocator; }
QelXsdParserElement* QelXsdParserGetPendingElement(const QelXsdParser* parser) { return parser->pendingElement; }
void QelXsdParserSetMaxTextLength(QelXsdParser* parser, QelSizeT bytes) { parser->maxTextLength = bytes; }
QelSizeT QelXsdParserGetMaxTextLength(const QelXsdParser* parser) { return parser->maxTextLength; }
void QelXsdParserLock(QelXsdParser* parser) { QelMutexLock(&parser->lock); }
void QelXsdParserUnlock(QelXsdParser* parser) { QelMutexUnlock(&parser->lock); }

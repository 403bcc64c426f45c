// What each kind of frame does with an end tag, and where character data goes.
#include "Xml/Private/QelXsdParserPrivate.h"

#include "Xml/QelXsdSimpleTypes.h"
#include "Xml/QelXsdWriter.h"

namespace qel::xsd {

namespace {

// The document element is done: the completion callback sees its value, or
// the caller of the parse takes it.
void CompleteDocument(QelXsdParser* parser, QelXsdStackFrame* frame) {
  if (parser->completionCallback != nullptr) {
    parser->completionCallback(parser, frame->value, parser->userData);
    return;
  }
  if (parser->rootValue != nullptr) (*parser->rootParticle)->destroy(parser->rootValue, parser->allocator);
  parser->rootValue = frame->value;
  frame->value = nullptr;
}

int ParticleEnd(QelXsdParser* parser, QelXsdStackFrame* frame, QelSizeT depth) {
  if (!frame->open) return kNotForThisFrame;
  const QelXsdParticle* particle = FrameParticle(frame);
  const bool element = particle->kind == QEL_XSDPARTICLE_Element || particle->kind == QEL_XSDPARTICLE_Any;
  if (frame->count < particle->maxOccurs) {
    frame->open = false;
    return element ? kAccepted : kNotForThisFrame;
  }
  // Full: a particle of another kind is popped by the caller.
  if (!element) return kNotForThisFrame;
  if (parser->frameCount == 1) CompleteDocument(parser, frame);
  if (frame->streamed && frame->element != nullptr && frame->element->depth != depth) return kRefused;
  return PopHandingOver(parser) ? kAccepted : kRefused;
}

int SimpleTypeEndElementNs(QelXsdParser* parser, QelXsdStackFrame* frame, const QelString* qualifiedName) {
  const auto* type = static_cast<const QelXsdType*>(frame->descriptor);
  if (type == &QelXsdSimpleType_AnyType && frame->depth > 0) {
    QelString* text = &frame->text;
    if (QelStringAppendCStrLen(text, "</", 2) == nullptr || QelStringAppend(text, qualifiedName) == nullptr ||
        QelStringAppendChar(text, '>') == nullptr || !WithinTextCap(parser, text)) {
      QEL_XSD_LOG(QEL_LOGLEVEL_Error, "Kept text of </%s> exceeds %zu bytes or memory", QelStringCStr(qualifiedName),
                  parser->maxTextLength);
      return kRefused;
    }
    --frame->depth;
    if (!(frame->wildcardCapture && frame->depth == 0)) return kAccepted;
  }
  const QelXsdSimpleType* facet = type->facet;
  if ((parser->flags & QEL_XSDPARSER_Validate) != 0 && !facet->validate(type->validationContext, &frame->text)) {
    QEL_XSD_LOG(QEL_LOGLEVEL_Error, "Data validation failed for simpletype <%s=%s> at line %lu column %lu",
                QelStringCStr(qualifiedName), QelStringCStr(&frame->text),
                static_cast<unsigned long>(parser->tokenizer.line),
                static_cast<unsigned long>(parser->tokenizer.column));
    if ((parser->flags & QEL_XSDPARSER_ValidationFatal) != 0) return kInvalid;
  }
  // A text whose copy cannot be made fails the element rather than leaving
  // it empty; other conversions answer false for texts they do not know,
  // which the value check above decides about.
  if (!facet->convert(frame->value, &frame->text) && type == &QelXsdSimpleType_QelString) {
    QEL_XSD_LOG(QEL_LOGLEVEL_Error, "No memory for the text of <%s>", QelStringCStr(qualifiedName));
    return kRefused;
  }
  return kNotForThisFrame;
}

}  // namespace

int StackFrameEndElementNs(QelXsdParser* parser, QelXsdStackFrame* frame, const QelString* qualifiedName,
                           QelSizeT depth) {
  switch (frame->kind) {
    case QEL_XSDFRAME_Particle: return ParticleEnd(parser, frame, depth);
    case QEL_XSDFRAME_Choice:
    case QEL_XSDFRAME_Sequence:
    case QEL_XSDFRAME_All:
    case QEL_XSDFRAME_ComplexType: return kNotForThisFrame;
    case QEL_XSDFRAME_SimpleType: return SimpleTypeEndElementNs(parser, frame, qualifiedName);
    default:
      QEL_XSD_LOG(QEL_LOGLEVEL_Error, "Can't understand parser frame type %lu",
                  static_cast<unsigned long>(frame->kind));
      return kRefused;
  }
}

// Into the simple type on top (escaped when it keeps markup), else into the
// text of the nearest complex type that keeps text; dropped otherwise.
bool FramesCharacterData(QelXsdParser* parser, const QelString* text) {
  QelXsdStackFrame* top = Top(parser);
  if (top == nullptr) return true;
  QelString* target = nullptr;
  bool escape = false;
  if (top->kind == QEL_XSDFRAME_SimpleType) {
    target = &top->text;
    escape = top->descriptor == &QelXsdSimpleType_AnyType;
  } else {
    for (QelUint i = parser->frameCount; i-- > 0;) {
      const QelXsdStackFrame* frame = parser->frames[i];
      if (frame->kind != QEL_XSDFRAME_ComplexType) continue;
      const auto* type = static_cast<const QelXsdType*>(frame->descriptor);
      if (type->textAccessor != nullptr) target = type->textAccessor(frame->value);
      break;
    }
  }
  if (target == nullptr) return true;
  const bool appended = escape ? QelXsdAppendEscaped(text, target) : QelStringAppend(target, text) != nullptr;
  return appended && WithinTextCap(parser, target);
}

}  // namespace qel::xsd

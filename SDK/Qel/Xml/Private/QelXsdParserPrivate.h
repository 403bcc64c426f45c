// What the reader's parts share: frame handling, matching, the start and end
// processing of the frames, element records and failure reports.
#pragma once

#include "Os/QelLog.h"
#include "Xml/QelXmlModule.h"
#include "Xml/QelXsdParser.h"
#include "Xml/QelXsdStackFrame.h"

// Every record names the reader function that logs it. Helpers that report
// for one of them take its name and log with QEL_XSD_LOG_FOR.
#define QEL_XSD_LOG(level, ...) QEL_LOG((level), QelXsdParserGetLogCategory_(), __VA_ARGS__)
#define QEL_XSD_LOG_FOR(function, level, ...) \
  QelLogPrintf((level), QelXsdParserGetLogCategory_(), __FILE_NAME__, __LINE__, (function), __VA_ARGS__)

namespace qel::xsd {

// Start tags reach the frames through StackFrameStartElementNs, and frames
// are pushed only then: its helpers report under its name.
inline constexpr char kStartOfferFunction[] = "StackFrameStartElementNs";

// Answers of a frame offered an event.
enum Offer : int {
  kNotForThisFrame = 0,  // pop the frame and offer the event below
  kAccepted = 1,
  kKeptAsText = 2,  // the element record is not needed
  kRefused = 3,
  kInvalid = 4,  // a validation failed with QEL_XSDPARSER_ValidationFatal
};

inline bool IsFailure(int offer) { return offer == kRefused || offer == kInvalid; }

// Answers of matching an element against a particle.
enum class Match { kMatched, kLeftOut, kRefused };

struct MatchResult {
  Match answer;
  const QelXsdParticle* particle;  // the particle that matched
};

// Frames.
inline QelXsdStackFrame* Top(QelXsdParser* parser) {
  return parser->frameCount > 0 ? parser->frames[parser->frameCount - 1] : nullptr;
}
inline const QelXsdParticle* FrameParticle(const QelXsdStackFrame* frame) {
  return static_cast<const QelXsdParticle*>(frame->descriptor);
}
inline bool IsStreamedFrame(const QelXsdStackFrame* frame) {
  return frame->kind == QEL_XSDFRAME_Particle && frame->streamed;
}
// Null (with an error logged) when the stack is full or memory runs out.
QelXsdStackFrame* PushParticleFrame(QelXsdParser* parser, const QelXsdParticle* particle, QelUint count, bool streamed);
QelXsdStackFrame* PushGroupFrame(QelXsdParser* parser, const QelXsdModelGroup* group);
QelXsdStackFrame* PushComplexTypeFrame(QelXsdParser* parser, const QelXsdType* type, QelUint phase,
                                       const char* elementName);
QelXsdStackFrame* PushSimpleTypeFrame(QelXsdParser* parser, const QelXsdType* type, bool wildcardCapture);
QelXsdStackFrame* PushAttributeSetFrame(QelXsdParser* parser, const QelXsdAttributeSet* set);
QelXsdStackFrame* PushAttributeFrame(QelXsdParser* parser, const QelXsdAttributeUse* use);
// Pops the top frame, hands its value to the new top (when there is one) and
// destroys it; false when the hand-over failed.
bool PopHandingOver(QelXsdParser* parser);
// Pops and destroys the top frame without handing its value on.
void PopDiscarding(QelXsdParser* parser);
void DiscardFramesAbove(QelXsdParser* parser, QelUint height);
void StackFrameDestroy(QelXsdParser* parser, QelXsdStackFrame* frame);
void DestroySpareFrames(QelXsdParser* parser);

// Matching.
// A member may be absent: minOccurs 0, or a group particle whose group can
// be empty.
bool MemberCanBeEmpty(const QelXsdParticle* member, QelUint parserFlags);
MatchResult MatchParticle(QelXsdParser* parser, QelXsdParserElement* element, const QelXsdParticle* particle);
// The first element or wildcard particle of the content (through references
// and groups) that takes the element, wherever it stands and however often
// it came already; null when none does.
const QelXsdParticle* ContentNames(QelXsdParser* parser, QelXsdParserElement* element, const QelXsdParticle* particle,
                                   int depth = 0);

// Offers a start tag to the frames from the top down to `floor`, popping
// those that are done with; the element record moves into the frame that
// takes it (*element is then null).
int OfferStart(QelXsdParser* parser, QelXsdParserElement** element, QelUint floor);
int StackFrameStartElementNs(QelXsdParser* parser, QelXsdStackFrame* frame, QelXsdParserElement** element);
// An end tag at the given depth to the top frame.
int StackFrameEndElementNs(QelXsdParser* parser, QelXsdStackFrame* frame, const QelString* qualifiedName,
                           QelSizeT depth);
// Character data to the frames; false when the element's text grew beyond
// the cap or memory ran out.
bool FramesCharacterData(QelXsdParser* parser, const QelString* text);

// Element records.
QelXsdParserElement* ElementCreate(QelXsdParser* parser);
void ElementRelease(QelXsdParser* parser, QelXsdParserElement* element);
void ElementDestroySpares(QelXsdParser* parser);
bool ElementSetName(QelXsdParserElement* element, const QelString* name);
void ElementAddAttribute(QelXsdParserElement* element, const QelString* name, const QelString* value);
// The namespace the tag binds to the prefix, or null.
const QelString* ElementFindPrefix(QelXsdParserElement* element, const QelString* prefix);
// The namespace the element is in for matching, "" when unknown; the first
// look-up that finds none is reported for `function`.
const char* ElementNamespace(QelXsdParser* parser, QelXsdParserElement* element, const char* function);
// '<', the name, attributes, namespace declarations, '>'.
bool AppendKeptStartTag(QelString* text, const QelXsdParserElement* element);
// The same for the outermost element of kept text, which is written back
// away from its ancestors: the prefixes its name and attributes use that an
// ancestor declared are declared on it, so that they are not left unbound.
bool AppendKeptRootStartTag(QelString* text, QelXsdParser* parser, const QelXsdParserElement* element);

// Values in frame room. A frame whose value is a record handle or an
// enumeration cell (destroyed with QelXsdGenHandleDestroy or
// QelXsdGenCellDestroy4) offers its room around the create callback; the
// value made there goes without a block of its own. Whether the offer was
// taken is answered on withdrawing it. The reader's shared default records
// (QelXsdParser::sharedParts) are offered with the room.
void OfferValueRoom(void* room, QelXsdParserSharedPart* sharedParts);
bool WithdrawValueRoom();
// Releases the shared default records.
void ReleaseSharedParts(QelXsdParser* parser);

// Failures.
void StackDump_(QelXsdParser* parser);
// Whether the string may take more text.
inline bool WithinTextCap(const QelXsdParser* parser, const QelString* text) {
  return text->length <= parser->maxTextLength;
}
// By the names of descriptors, which live as long as the program: answers
// are remembered by the names' addresses.
QelXsdParserStartCallback FindStartCallback(QelXsdParser* parser, const char* localName);
QelXsdParserElementCallback FindElementCallback(QelXsdParser* parser, const char* namespaceUri, const char* name);

}  // namespace qel::xsd

// QelMediaCodec: one payload format as the signalling layers and the media
// engine see it (media type, encoding name, clock rate, channels, RTCP
// feedback capabilities, format parameters and, for "red" and "rtx", the
// formats it carries). A codec is a counted handle to a shared body: copies
// share the body, and a description's "red" entry shares the bodies of the
// formats it carries with the description's own list.
#pragma once

#include "Os/QelSharedPtrInline.h"
#include "Os/QelStringPair.h"
#include "Utils/QelMediaType.h"

// "audio", "video" or "application"; "" for any other value.
const char* QelMediaTypeToString(QelMediaType type);

// One RTCP feedback capability: the type with its subtype after one blank
// ("nack", "ccm fir", "abafb") and its parameters.
struct QelMediaFeedback {
  QelString type;
  QelVector_QelPair_QelString__QelString parameters;
  QelAllocator* allocator;
};
QEL_VECTOR_DECLARE(QelMediaFeedback)

QelMediaFeedback* QelMediaFeedbackConstruct(QelMediaFeedback* feedback, const char* type, QelAllocator* allocator);
QelMediaFeedback* QelMediaFeedbackConstructCopy(QelMediaFeedback* feedback, const QelMediaFeedback* source);
QelMediaFeedback* QelMediaFeedbackAssign(QelMediaFeedback* feedback, const QelMediaFeedback* source);
void QelMediaFeedbackDestruct(QelMediaFeedback* feedback);
QelBool QelMediaFeedbackSetParameters(QelMediaFeedback* feedback,
                                      const QelVector_QelPair_QelString__QelString* parameters);
// Whether the list holds the entry's type, ASCII case folded.
QelBool QelVector_QelMediaFeedbackContainsType(const QelVector_QelMediaFeedback* list, const QelMediaFeedback* entry);
// Keeps, in order, the entries whose type the other list holds.
void QelVector_QelMediaFeedbackIntersect(QelVector_QelMediaFeedback* list, const QelVector_QelMediaFeedback* other);

struct QelMediaCodecImpl;
QEL_SHAREDPTR_DECLARE(QelMediaCodecImpl)
typedef QelSharedPtr_QelMediaCodecImpl QelMediaCodec;
QEL_VECTOR_DECLARE(QelMediaCodec)
QEL_VECTOR_DECLARE_EQUAL(QelMediaCodec)
QEL_VECTOR_DECLARE_LESS(QelMediaCodec)

struct QelMediaCodecImpl {
  QelMediaType mediaType;
  QelString encodingName;
  QelUint clockRate;  // Hz; 0 when not given
  QelUint channels;
  QelVector_QelMediaFeedback feedback;
  QelVector_QelPair_QelString__QelString parameters;
  // "red": the redundant encodings; "rtx": the one format it retransmits.
  QelVector_QelMediaCodec subFormats;
  QelAllocator* allocator;
};

QelMediaCodecImpl* QelMediaCodecImplConstruct(QelMediaCodecImpl* body, QelMediaType mediaType, const char* name,
                                              QelAllocator* allocator);
// Numbers, feedback and parameters by value; the sub-formats shared.
QelMediaCodecImpl* QelMediaCodecImplConstructCopy(QelMediaCodecImpl* body, const QelMediaCodecImpl* source);
QelMediaCodecImpl* QelMediaCodecImplAssign(QelMediaCodecImpl* body, const QelMediaCodecImpl* source);
void QelMediaCodecImplDestruct(QelMediaCodecImpl* body);
// Media type, name (ASCII case folded), clock rate, channels and sub-formats;
// feedback and parameters take no part.
QelBool QelMediaCodecImplEqual(const QelMediaCodecImpl* body, const QelMediaCodecImpl* other);
QelBool QelMediaCodecImplLess(const QelMediaCodecImpl* body, const QelMediaCodecImpl* other);

// Clock rate 0, one channel, empty lists. Null without memory.
QelMediaCodec* QelMediaCodecCreate(QelMediaCodec* codec, QelMediaType mediaType, const char* name,
                                   QelAllocator* allocator);
QelMediaCodec* QelMediaCodecCreateRtx(QelMediaCodec* codec, QelMediaType mediaType, QelUint clockRate,
                                      QelAllocator* allocator);
QelMediaCodec* QelMediaCodecCreateUlpfec(QelMediaCodec* codec, QelMediaType mediaType, QelUint clockRate,
                                         QelAllocator* allocator);
QelMediaCodec* QelMediaCodecConstructCopy(QelMediaCodec* codec, const QelMediaCodec* source);
QelMediaCodec* QelMediaCodecAssign(QelMediaCodec* codec, const QelMediaCodec* source);
void QelMediaCodecDestruct(QelMediaCodec* codec);
QelBool QelMediaCodecSwap(QelMediaCodec* codec, QelMediaCodec* other);
QelBool QelMediaCodecEqual(const QelMediaCodec* codec, const QelMediaCodec* other);
QelBool QelMediaCodecLess(const QelMediaCodec* codec, const QelMediaCodec* other);
// Consistent with Equal: the case-folded name, the channels and the clock rate.
QelUint QelMediaCodecHash(const QelMediaCodec* codec);
// "H264/90000/1", "red(opus/opus)/48000/2". Null when the text cannot be appended.
QelString* QelMediaCodecAppendToString(const QelMediaCodec* codec, QelString* string);
// The format an "rtx" codec retransmits, or null.
const QelMediaCodec* QelMediaCodecGetAssociated(const QelMediaCodec* codec);
QelBool QelMediaCodecHasAssociated(const QelMediaCodec* codec);
const char* QelMediaCodecGetMediaTypeName(const QelMediaCodec* codec);

// The first codec in [first, last) Equal to the codec, else last.
QelMediaCodec* QelVector_QelMediaCodecFind(QelMediaCodec* first, QelMediaCodec* last, const QelMediaCodec* codec);
// The first "rtx" entry that retransmits the codec; copied to out when given.
QelBool QelVector_QelMediaCodecFindRtxFor(const QelVector_QelMediaCodec* list, const QelMediaCodec* codec,
                                          QelMediaCodec* out);
QelBool QelVector_QelMediaCodecFindUlpfec(const QelVector_QelMediaCodec* list, QelMediaCodec* out);
// Drops every entry Equal to an earlier one.
void QelVector_QelMediaCodecRemoveDuplicates(QelVector_QelMediaCodec* list);
void QelVector_QelMediaCodecRemoveRtx(QelVector_QelMediaCodec* list);
// Entries of the new list missing from the old (added), of the old missing
// from the new (removed) and of the old found in the new (kept), each in list
// order; any output may be null.
void QelVector_QelMediaCodecCompare(const QelVector_QelMediaCodec* oldList, const QelVector_QelMediaCodec* newList,
                                    QelVector_QelMediaCodec* added, QelVector_QelMediaCodec* removed,
                                    QelVector_QelMediaCodec* kept);

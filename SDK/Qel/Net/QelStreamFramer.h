// The interface every stream framer embeds first: input of received bytes,
// output of one message or fragment, reset. Framers rebuild message
// boundaries over byte-stream transports, either handing bytes on as they
// arrive (partial mode, a flag on the piece that ends a message) or only whole
// messages (complete-only mode). A framer is used by one thread at a time; a
// message callback may destroy its framer.
#pragma once

#include "Net/QelTransportBuffer.h"
#include "Types/QelTypes.h"

struct QelSocketPacketInfo;
struct QelStreamFramer;

// The data points into the framer's buffer and is valid during the call only.
typedef void (*QelStreamFramerMessageCallback)(void* framer, const void* data, QelSizeT length, QelUint8 complete,
                                               QelInt reserved, void* userData);
typedef QelBool (*QelStreamFramerSendFunction)(void* framer, const QelTransportBuffer* buffers, QelSizeT count,
                                               void* userData);
// False on malformed input (the owner then closes the stream) or when the
// bytes cannot be stored.
typedef QelBool (*QelStreamFramerInputFunction)(QelStreamFramer* self, void* framer, const void* data, QelSizeT length,
                                                const QelSocketPacketInfo* packetInfo,
                                                QelStreamFramerMessageCallback callback, void* userData);
// Frames the pieces and passes the framed piece array to the send function:
// its result, or false.
typedef QelBool (*QelStreamFramerOutputFunction)(QelStreamFramer* self, void* framer, const QelTransportBuffer* buffers,
                                                 QelSizeT count, QelUint8 last, QelStreamFramerSendFunction send,
                                                 void* sendUserData);
typedef void (*QelStreamFramerResetFunction)(QelStreamFramer* self, void* framer);

struct QelStreamFramer {
  QelStreamFramerInputFunction input;
  QelStreamFramerOutputFunction output;
  QelStreamFramerResetFunction reset;
  void* framer;
};

QelStreamFramer* QelStreamFramerConstruct(QelStreamFramer* self, QelStreamFramerInputFunction input,
                                          QelStreamFramerOutputFunction output, QelStreamFramerResetFunction reset,
                                          void* framer);

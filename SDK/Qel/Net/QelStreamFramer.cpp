#include "Net/QelStreamFramer.h"

QelStreamFramer* QelStreamFramerConstruct(QelStreamFramer* self, QelStreamFramerInputFunction input,
                                          QelStreamFramerOutputFunction output, QelStreamFramerResetFunction reset,
                                          void* framer) {
  self->input = input;
  self->output = output;
  self->reset = reset;
  self->framer = framer;
  return self;
}

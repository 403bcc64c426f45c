// Texts of libsrtp's status codes, for the "%s (err #%d)" log messages.
#pragma once

#include <srtp2/srtp.h>

// "unknown libsrtp error" for codes without a text of their own.
const char* SrtpErrorName(srtp_err_status_t status);

// HMAC-SHA1 (RFC 2104) on the system's HMAC-SHA1, in the form of a libsrtp
// authentication type (id 3).
#pragma once

#include <srtp2/auth.h>

extern const srtp_auth_type_t SrtpHmacSha1AuthType;

#pragma once

#include "driver/setup/UiModuleTable.h"

// HTTP POST for the update check: TLS verified, no "Expect:" header, the
// caller's time-outs, HTTPS only (test builds also allow plain HTTP).
// Replies are kept up to kReplyLimit bytes; a longer one fails with the
// error MORVANEX_HTTP_REPLY_TOO_LARGE. Where root's rules hold, the
// first request starts libcurl, and the OpenSSL configuration (with the
// modules it names) it loads, under the environment AllowedEnvironment
// passes: no $OPENSSL_CONF of another user's.
class CurlTransport {
  public:
    static constexpr size_t kReplyLimit = 1 << 20;

    static int post(const MorvanexHttpRequest* request, MorvanexHttpReply* reply, bool rootRules);
    static void freeReply(MorvanexHttpReply* reply);
};

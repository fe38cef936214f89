/*
 * Performs one blocking HTTP POST with libcurl and copies the reply into a malloc'd,
 * NUL-terminated buffer that freeReply later releases. post starts libcurl once per process and
 * builds the header list with headerList. It then streams the reply through collect into a
 * Received buffer that is capped at kReplyLimit. On failure, setError puts a short text in the
 * reply's fixed error field and post returns 1. On success post returns 0 with the HTTP status,
 * whatever its value, left for the caller to judge.
 */
#include "driver/setup/ui/CurlTransport.h"

#include <curl/curl.h>

#include <cstdlib>
#include <cstring>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>

#include "platform/AllowedEnvironment.h"

namespace {

struct EasyDeleter {
    void operator()(CURL* curl) const { curl_easy_cleanup(curl); }
};
struct ListDeleter {
    void operator()(curl_slist* list) const { curl_slist_free_all(list); }
};

#ifdef MORVANEX_TEST_HOOKS
constexpr const char* kProtocols = "http,https";
#else
constexpr const char* kProtocols = "https";
#endif

// Filled by collect; tooLarge is what tells a size abort apart from other transfer errors, since
// curl reports both only as a failed transfer.
struct Received {
    std::string body;
    bool tooLarge = false;
};

// The limit is checked before appending, so the body never grows past kReplyLimit: with 10 bytes
// of room left, a 20-byte chunk is refused whole, and returning 0 makes curl stop with a write
// error.
size_t collect(char* data, size_t size, size_t count, void* user) {
    auto* received = static_cast<Received*>(user);
    const size_t bytes = size * count;
    if (received->body.size() + bytes > CurlTransport::kReplyLimit) {
        received->tooLarge = true;
        return 0;  // ends the transfer with an error
    }
    received->body.append(data, bytes);
    return bytes;
}

// Truncates to the field's size less one, so the stored text ends in a NUL whatever the input
// length.
void setError(MorvanexHttpReply* reply, std::string_view text) {
    const size_t n = std::min(text.size(), sizeof reply->error - 1);
    std::memcpy(reply->error, text.data(), n);
    reply->error[n] = '\0';
}

// The header lines in order, and "Expect:" to keep curl from adding one.
std::unique_ptr<curl_slist, ListDeleter> headerList(const char* headers) {
    curl_slist* list = nullptr;
    std::string_view rest = headers != nullptr ? headers : "";
    // Splits on '\n', skips empty lines and keeps a last line that has no newline: "A: 1\n\nB: 2"
    // gives the two headers "A: 1" and "B: 2".
    while (!rest.empty()) {
        const size_t end = std::min(rest.find('\n'), rest.size());
        const std::string line(rest.substr(0, end));
        if (!line.empty()) {
            list = curl_slist_append(list, line.c_str());
        }
        rest.remove_prefix(std::min(end + 1, rest.size()));
    }
    list = curl_slist_append(list, "Expect:");
    return std::unique_ptr<curl_slist, ListDeleter>(list);
}

}  // namespace

int CurlTransport::post(const MorvanexHttpRequest* request, MorvanexHttpReply* reply,
                        bool rootRules) {
    if (request == nullptr || reply == nullptr || request->url == nullptr) {
        return 1;
    }
    *reply = MorvanexHttpReply{};
    // Only the first call's rootRules counts: later calls skip the lambda, so the environment is
    // cut just around libcurl's one global init.
    static std::once_flag once;
    std::call_once(once, [rootRules] {
        std::optional<AllowedEnvironment::Scope> cut;
        if (rootRules) {
            cut.emplace();
        }
        curl_global_init(CURL_GLOBAL_DEFAULT);
    });
    std::unique_ptr<CURL, EasyDeleter> curl(curl_easy_init());
    if (!curl) {
        setError(reply, "cannot start a transfer");
        return 1;
    }
    auto headers = headerList(request->headers);
    Received received;
    // An alias that is read after the transfer, once collect has finished filling received.
    const std::string& body = received.body;
    CURL* c = curl.get();
    curl_easy_setopt(c, CURLOPT_URL, request->url);
    curl_easy_setopt(c, CURLOPT_PROTOCOLS_STR, kProtocols);
    curl_easy_setopt(c, CURLOPT_NOSIGNAL, 1L);
    curl_easy_setopt(c, CURLOPT_SSL_VERIFYPEER, 1L);
    curl_easy_setopt(c, CURLOPT_SSL_VERIFYHOST, 2L);
    curl_easy_setopt(c, CURLOPT_CONNECTTIMEOUT_MS, request->connectTimeoutMs);
    curl_easy_setopt(c, CURLOPT_TIMEOUT_MS, request->totalTimeoutMs);
    curl_easy_setopt(c, CURLOPT_POST, 1L);
    // curl does not copy POSTFIELDS, so request->body must stay alive until curl_easy_perform
    // returns; a null body is sent as zero bytes.
    curl_easy_setopt(c, CURLOPT_POSTFIELDS, request->body != nullptr ? request->body : "");
    curl_easy_setopt(c, CURLOPT_POSTFIELDSIZE_LARGE,
                     static_cast<curl_off_t>(request->body != nullptr ? request->bodySize : 0));
    curl_easy_setopt(c, CURLOPT_HTTPHEADER, headers.get());
    curl_easy_setopt(c, CURLOPT_WRITEFUNCTION, &collect);
    curl_easy_setopt(c, CURLOPT_WRITEDATA, &received);
    const CURLcode code = curl_easy_perform(c);
    if (code != CURLE_OK) {
        setError(reply,
                 received.tooLarge ? MORVANEX_HTTP_REPLY_TOO_LARGE : curl_easy_strerror(code));
        return 1;
    }
    // The status is recorded for any completed transfer, including non-200 replies.
    curl_easy_getinfo(c, CURLINFO_RESPONSE_CODE, &reply->status);
    // One byte more than the body, for the terminating NUL, so the body can also be read as a C
    // string.
    reply->body = static_cast<char*>(std::malloc(body.size() + 1));
    if (reply->body == nullptr) {
        setError(reply, "out of memory");
        return 1;
    }
    std::memcpy(reply->body, body.data(), body.size());
    reply->body[body.size()] = '\0';
    reply->bodySize = body.size();
    return 0;
}

// Nulls the pointer and the size after freeing, so a second call frees nothing.
void CurlTransport::freeReply(MorvanexHttpReply* reply) {
    if (reply != nullptr) {
        std::free(reply->body);
        reply->body = nullptr;
        reply->bodySize = 0;
    }
}

/*
 * Fetches an https address into memory, through libcurl or through a replacement transport. Get
 * picks the route from one shared atomic pointer. CurlGet checks the address, sets up an easy
 * handle and blocks while Perform drives it, with Write gathering the body up to the limit.
 */
#include "platform/net/Net.h"

#include <curl/curl.h>
#include <strings.h>

#include <mutex>

namespace platform::net {

namespace {

std::atomic<Transport*> s_transport{nullptr};

struct Transfer {
    std::string* body;
    size_t limit;
    bool overflow = false;
};

// Takes a chunk whole or not at all: with a limit of 10 and 8 bytes held, 3 more make 11, so
// nothing is appended and the overflow flag tells CurlGet why the transfer failed.
size_t Write(char* data, size_t size, size_t count, void* user) {
    Transfer* t = static_cast<Transfer*>(user);
    const size_t n = size * count;
    if (t->body->size() + n > t->limit) {
        t->overflow = true;
        return 0;  // ends the transfer
    }
    t->body->append(data, n);
    return n;
}

// Runs the transfer, looking at the abort flag at least every 100 ms, so that a caller waiting to
// end is never held by a server that does not answer.
CURLcode Perform(CURL* curl, const std::atomic<bool>* abort) {
    CURLM* multi = curl_multi_init();
    if (!multi)
        return CURLE_OUT_OF_MEMORY;
    // Stands unless a finished message replaces it, so an abort that breaks the loop is reported
    // as a failure.
    CURLcode code = CURLE_ABORTED_BY_CALLBACK;
    if (curl_multi_add_handle(multi, curl) == CURLM_OK) {
        int running = 1;
        while (curl_multi_perform(multi, &running) == CURLM_OK && running && !(abort && abort->load()))
            curl_multi_poll(multi, nullptr, 0, 100, nullptr);
        int left = 0;
        while (CURLMsg* message = curl_multi_info_read(multi, &left))
            if (message->msg == CURLMSG_DONE && message->easy_handle == curl)
                code = message->data.result;
        // The easy handle must leave the multi handle before either is cleaned up; CurlGet still
        // reads the status from it.
        curl_multi_remove_handle(multi, curl);
    }
    curl_multi_cleanup(multi);
    return code;
}

}  // namespace

bool IsHttpsUrl(const std::string& url) {
    return url.size() > 8 && strncasecmp(url.c_str(), "https://", 8) == 0 && url[8] != '/';
}

void SetTransport(Transport* transport) { s_transport = transport; }

Response Get(const Request& request) {
    // A replacement gets the request as it stands, before the address and abort checks of CurlGet.
    if (Transport* transport = s_transport.load())
        return transport->Get(request);
    return CurlGet(request);
}

Response CurlGet(const Request& request) {
    Response response;
    if (!IsHttpsUrl(request.url) || (request.abort && request.abort->load()))
        return response;
    static std::once_flag once;
    std::call_once(once, [] { curl_global_init(CURL_GLOBAL_DEFAULT); });
    CURL* curl = curl_easy_init();
    if (!curl)
        return response;
    Transfer transfer{&response.body, request.maxBodyBytes, false};
    curl_easy_setopt(curl, CURLOPT_URL, request.url.c_str());
    curl_easy_setopt(curl, CURLOPT_PROTOCOLS_STR, "https");
    curl_easy_setopt(curl, CURLOPT_REDIR_PROTOCOLS_STR, "https");
    curl_easy_setopt(curl, CURLOPT_FOLLOWLOCATION, 1L);
    curl_easy_setopt(curl, CURLOPT_MAXREDIRS, request.maxRedirects);
    curl_easy_setopt(curl, CURLOPT_SSL_VERIFYPEER, 1L);
    curl_easy_setopt(curl, CURLOPT_SSL_VERIFYHOST, 2L);
    if (!request.caFile.empty())
        curl_easy_setopt(curl, CURLOPT_CAINFO, request.caFile.c_str());
    curl_easy_setopt(curl, CURLOPT_CONNECTTIMEOUT_MS, request.connectTimeoutMs);
    curl_easy_setopt(curl, CURLOPT_TIMEOUT_MS, request.totalTimeoutMs);
    curl_easy_setopt(curl, CURLOPT_NOSIGNAL, 1L);  // time-outs without SIGALRM: the host owns signals
    // Refuses a body whose announced length is too large; Write catches one that was not
    // announced.
    curl_easy_setopt(curl, CURLOPT_MAXFILESIZE_LARGE, static_cast<curl_off_t>(request.maxBodyBytes));
    curl_easy_setopt(curl, CURLOPT_WRITEFUNCTION, Write);
    curl_easy_setopt(curl, CURLOPT_WRITEDATA, &transfer);
    const CURLcode code = Perform(curl, request.abort);
    if (code == CURLE_OK) {
        response.transportOk = true;
        curl_easy_getinfo(curl, CURLINFO_RESPONSE_CODE, &response.status);
    } else if (transfer.overflow || code == CURLE_FILESIZE_EXCEEDED) {
        // The server answered, but with more than anyone asked for: an answer, not a usable one.
        response.transportOk = true;
        curl_easy_getinfo(curl, CURLINFO_RESPONSE_CODE, &response.status);
        // An oversized 200 becomes 0, so Success() is false, while a 404 stays 404.
        response.status = response.status >= 200 && response.status < 300 ? 0 : response.status;
        response.body.clear();
    } else {
        // Drops whatever part of the body arrived before the failure.
        response.body.clear();
    }
    curl_easy_cleanup(curl);
    return response;
}

}  // namespace platform::net

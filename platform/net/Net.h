// One HTTPS GET, bounded in time and size. The peer's certificate and host name are always
// checked; plain HTTP and any other scheme are refused, for redirects too.
#pragma once

#include <atomic>
#include <string>

namespace platform::net {

struct Request {
    std::string url;
    long connectTimeoutMs = 5000;
    long totalTimeoutMs = 10000;
    size_t maxBodyBytes = 1u << 20;
    long maxRedirects = 3;
    // When set, the certificates of this file are the only ones trusted.
    std::string caFile;
    // Read while the transfer runs: once true, the transfer ends soon as a transport failure.
    const std::atomic<bool>* abort = nullptr;
};

struct Response {
    bool transportOk = false;  // a complete HTTP answer arrived (any status)
    long status = 0;
    std::string body;
    bool Success() const { return transportOk && status >= 200 && status < 300; }
};

// Whether `url` is an https address with a host.
bool IsHttpsUrl(const std::string& url);

// The transport the library uses; tests may put another in its place.
class Transport {
public:
    virtual ~Transport() = default;
    virtual Response Get(const Request& request) = 0;
};

// Through the transport put in place, else libcurl.
Response Get(const Request& request);
// Always libcurl.
Response CurlGet(const Request& request);

// Makes `transport` answer every Get until SetTransport(nullptr). It must outlive its use.
void SetTransport(Transport* transport);

}  // namespace platform::net

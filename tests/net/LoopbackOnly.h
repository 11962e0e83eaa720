// Tests never leave this machine: a transport that lets requests for 127.0.0.1 through to libcurl
// and fails every other one, recording what was asked.
#pragma once

#include <mutex>
#include <string>
#include <vector>

#include "platform/net/Net.h"

namespace nettest {

class LoopbackOnly : public platform::net::Transport {
public:
    platform::net::Response Get(const platform::net::Request& request) override {
        {
            std::lock_guard<std::mutex> lock(m_lock);
            m_urls.push_back(request.url);
        }
        if (request.url.rfind("https://127.0.0.1:", 0) != 0)
            return {};
        return platform::net::CurlGet(request);
    }
    std::vector<std::string> Urls() {
        std::lock_guard<std::mutex> lock(m_lock);
        return m_urls;
    }

private:
    std::mutex m_lock;
    std::vector<std::string> m_urls;
};

// Installed for the whole test program.
inline LoopbackOnly& Guard() {
    static LoopbackOnly guard;
    static const bool installed = (platform::net::SetTransport(&guard), true);
    (void)installed;
    return guard;
}

}  // namespace nettest

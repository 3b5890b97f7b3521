// What the push channel hands to its listener: one event of the server.
#pragma once

#include <string>

namespace QvCommon {

struct PusherMessage {
    std::wstring channel;
    std::wstring event;
    std::wstring data;
};

class IPusherListener {
public:
    // Called on the push channel's thread.
    virtual void OnMessage(const PusherMessage& message) = 0;
    virtual ~IPusherListener() = default;
};

} // namespace QvCommon

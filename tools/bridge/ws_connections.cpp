#include "ws_connections.h"

#include <vector>

namespace pexlan::bridge {

namespace {
constexpr int maxPathLength = 128;
}  // namespace

bool OutgoingText::push(lws* wsi, std::string text) {
    if (queue_.size() >= limit_) {
        return false;
    }
    queue_.push_back(std::move(text));
    lws_callback_on_writable(wsi);
    return true;
}

bool OutgoingText::writeOne(lws* wsi) {
    if (queue_.empty()) {
        return true;
    }
    const std::string& text = queue_.front();
    std::vector<unsigned char> buffer(LWS_PRE + text.size());
    std::copy(text.begin(), text.end(), buffer.begin() + LWS_PRE);
    const int written = lws_write(wsi, buffer.data() + LWS_PRE, text.size(), LWS_WRITE_TEXT);
    queue_.pop_front();
    if (written < static_cast<int>(text.size())) {
        return false;
    }
    if (!queue_.empty()) {
        lws_callback_on_writable(wsi);
    }
    return true;
}

std::string requestPath(lws* wsi) {
    char path[maxPathLength];
    const int length = lws_hdr_copy(wsi, path, sizeof path, WSI_TOKEN_GET_URI);
    return length > 0 ? std::string(path, static_cast<std::size_t>(length)) : std::string();
}

void listenOn(lws_context_creation_info& info, const char* address) {
    info.iface = address;
    info.options |= LWS_SERVER_OPTION_DISABLE_IPV6;
}

}  // namespace pexlan::bridge

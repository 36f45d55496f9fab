#include "phone_messages.h"

#include <cmath>
#include <nlohmann/json.hpp>

#include "little_endian.h"

namespace pexlan::bridge::phone {

namespace {
constexpr double maxTimeUs = 4611686018427387904.0;  // 2^62 us: leaves the resampler room

// The string member `key` of `object`, when it is a string of at most
// `maxLength` bytes.
bool stringMember(const nlohmann::json& object, const char* key, std::size_t maxLength,
                  std::string& out) {
    const auto found = object.find(key);
    if (found == object.end() || !found->is_string()) {
        return false;
    }
    out = found->get<std::string>();
    return out.size() <= maxLength;
}

bool isIdCharacter(char c) {
    return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '-' ||
           c == '_';
}

// A label for the terminal: control characters and escapes could redraw it,
// so everything outside printable ASCII becomes '?'.
std::string printable(const std::string& name) {
    std::string shown;
    for (const char c : name) {
        shown += c >= ' ' && c <= '~' ? c : '?';
    }
    return shown;
}

// A float or double's bits, least significant byte first.
template <typename T>
void appendLittleEndian(std::string& out, T value) {
    std::uint8_t bytes[sizeof value];
    writeLittleEndian(bytes, value);
    out.append(reinterpret_cast<const char*>(bytes), sizeof bytes);
}
}  // namespace

const char* helloStatusText(HelloStatus status) {
    switch (status) {
        case HelloStatus::ok:
            return "ok";
        case HelloStatus::tooLong:
            return "hello too long";
        case HelloStatus::notJson:
            return "hello is not a JSON object";
        case HelloStatus::notHello:
            return "the first message must be a hello";
        case HelloStatus::badVersion:
            return "this PC speaks protocol version 1";
        case HelloStatus::badField:
            return "hello needs a code, an id (letters, digits, - and _), a name and an axis map";
    }
    return "unknown status";
}

HelloStatus parseHello(std::string_view text, Hello& hello) {
    if (text.size() > maxHelloBytes) {
        return HelloStatus::tooLong;
    }
    const nlohmann::json message = nlohmann::json::parse(text, nullptr, false);
    if (message.is_discarded() || !message.is_object()) {
        return HelloStatus::notJson;
    }
    const auto type = message.find("type");
    if (type == message.end() || !type->is_string() || type->get<std::string>() != "hello") {
        return HelloStatus::notHello;
    }
    const auto version = message.find("version");
    if (version == message.end() || !version->is_number_integer() ||
        version->get<std::int64_t>() != protocolVersion) {
        return HelloStatus::badVersion;
    }
    Hello parsed;
    std::string axes;
    if (!stringMember(message, "code", maxHelloBytes, parsed.code) ||
        !stringMember(message, "id", maxIdLength, parsed.id) || parsed.id.empty() ||
        !stringMember(message, "name", maxHelloBytes, parsed.name) ||
        !stringMember(message, "axes", maxHelloBytes, axes)) {
        return HelloStatus::badField;
    }
    for (const char c : parsed.id) {
        if (!isIdCharacter(c)) {
            return HelloStatus::badField;
        }
    }
    if (pexlan_sports::AxisMap::parse(axes.c_str(), unitsPerG, parsed.axes) !=
        pexlan_sports::InputStatus::ok) {
        return HelloStatus::badField;
    }
    parsed.name = printable(parsed.name.substr(0, maxNameLength));
    hello = std::move(parsed);
    return HelloStatus::ok;
}

FrameStatus parseReportFrame(const std::uint8_t* data, std::size_t size, PhoneReport* reports,
                             std::size_t& count) {
    count = 0;
    if (size == 0 || size % reportBytes != 0 || size > maxFrameBytes) {
        return FrameStatus::badSize;
    }
    const std::size_t n = size / reportBytes;
    for (std::size_t i = 0; i < n; ++i) {
        const std::uint8_t* p = data + i * reportBytes;
        const double tUs = readLittleEndian<double>(p);
        if (!(std::fabs(tUs) <= maxTimeUs)) {
            return FrameStatus::badTime;
        }
        reports[i] = {std::llround(tUs), readLittleEndian<float>(p + 8),
                      readLittleEndian<float>(p + 12), readLittleEndian<float>(p + 16)};
    }
    count = n;
    return FrameStatus::ok;
}

std::string reportFrame(const PhoneReport* reports, std::size_t count) {
    std::string frame;
    for (std::size_t i = 0; i < count; ++i) {
        appendLittleEndian(frame, static_cast<double>(reports[i].tUs));
        appendLittleEndian(frame, reports[i].x);
        appendLittleEndian(frame, reports[i].y);
        appendLittleEndian(frame, reports[i].z);
    }
    return frame;
}

std::string welcomeText(int player) {
    return nlohmann::json{{"type", "welcome"}, {"player", player}}.dump();
}

std::string refusedText(std::string_view reason) {
    return nlohmann::json{{"type", "refused"}, {"reason", std::string(reason)}}.dump(
        -1, ' ', false, nlohmann::json::error_handler_t::replace);
}

}  // namespace pexlan::bridge::phone

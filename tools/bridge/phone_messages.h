// The messages phones and pexlan-live exchange over the WebSocket at
// /motion, protocol version 1:
//   phone -> PC, first, text: {"type":"hello","version":1,"code":"...",
//       "id":"...","name":"...","axes":"browser"}
//   PC -> phone, text: {"type":"welcome","player":N} or
//       {"type":"refused","reason":"..."} (and the PC closes)
//   phone -> PC, binary: 1 to 64 reports of 20 bytes, little-endian:
//       float64 time in us on the phone's clock, float32 x, y, z in the
//       units and axes the hello's map names
//   PC -> phone, text: the player's events (event_json.h)
// Every frame comes from the network: sizes are checked before anything is
// read, and text is bounded before it is parsed.
#ifndef PEXLAN_BRIDGE_PHONE_MESSAGES_H
#define PEXLAN_BRIDGE_PHONE_MESSAGES_H

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

#include "pexlan_sports_input.h"

namespace pexlan::bridge::phone {

constexpr int protocolVersion = 1;
constexpr std::size_t maxHelloBytes = 1024;
constexpr std::size_t maxIdLength = 64;    // characters of the phone's stored id
constexpr std::size_t maxNameLength = 40;  // characters of its label
constexpr std::size_t reportBytes = 20;
constexpr std::size_t maxReportsPerFrame = 64;
constexpr std::size_t maxFrameBytes = reportBytes * maxReportsPerFrame;
constexpr double unitsPerG = 9.80665;  // what a custom map's values are in: m/s^2

struct Hello {
    std::string code;  // the pairing code the phone was given
    std::string id;    // stable across reconnects; letters, digits, - and _
    std::string name;  // printable, for the display
    pexlan_sports::AxisMap axes;
};

enum class HelloStatus {
    ok,
    tooLong,     // over maxHelloBytes
    notJson,     // not a JSON object
    notHello,    // no "type":"hello"
    badVersion,  // a protocol version this PC does not speak
    badField,    // code, id, name or axes missing, of the wrong type or refused
};
// What the phone is told when its hello is refused.
const char* helloStatusText(HelloStatus status);

HelloStatus parseHello(std::string_view text, Hello& hello);

struct PhoneReport {
    std::int64_t tUs;  // the phone's time, rounded to whole us
    float x, y, z;
};

enum class FrameStatus {
    ok,
    badSize,  // empty, not whole reports, or over maxReportsPerFrame
    badTime,  // a time not finite or beyond +-2^62 us
};

// Reads a binary frame into `reports` (room for maxReportsPerFrame); all or
// nothing: a frame with one bad report is refused whole.
FrameStatus parseReportFrame(const std::uint8_t* data, std::size_t size, PhoneReport* reports,
                             std::size_t& count);

// Encodes reports as a frame, for stand-in phones.
std::string reportFrame(const PhoneReport* reports, std::size_t count);

std::string welcomeText(int player);
std::string refusedText(std::string_view reason);

}  // namespace pexlan::bridge::phone

#endif  // PEXLAN_BRIDGE_PHONE_MESSAGES_H

// The DSU protocol (cemuhook, version 1001) as pexlan-live speaks it: a
// client's requests, and the server messages it reads. Every packet is UDP,
// little-endian: a 16-byte header ("DSUS" from servers, "DSUC" from
// clients, the version, the length after the header, a CRC-32 of the whole
// packet taken with its own field zeroed, the sender's id), then a 4-byte
// message type and the message. The server side's encoders are here too:
// test stand-ins and the benchmark play a server.
//
// A datagram is hostile until parsed: every parse checks sizes before it
// reads, and refuses with a reason rather than guessing.
#ifndef PEXLAN_BRIDGE_DSU_CODEC_H
#define PEXLAN_BRIDGE_DSU_CODEC_H

#include <array>
#include <cstddef>
#include <cstdint>
#include <vector>

namespace pexlan::bridge::dsu {

constexpr std::uint16_t protocolVersion = 1001;
constexpr std::uint16_t defaultPort = 26760;
constexpr int slotCount = 4;
constexpr std::size_t headerSize = 16;       // bytes before the message type
constexpr std::size_t maxPacketSize = 1024;  // bytes; a real packet has at most 100

enum class MessageType : std::uint32_t {
    version = 0x100000,
    ports = 0x100001,    // which controllers a server has
    padData = 0x100002,  // a controller's state and motion
};

using Mac = std::array<std::uint8_t, 6>;

// What both the ports answer and the pad data begin with.
struct SlotInfo {
    std::uint8_t slot = 0;        // 0 to 3
    std::uint8_t state = 0;       // 0 not connected, 1 reserved, 2 connected
    std::uint8_t model = 0;       // 0 none, 1 partial or no gyro, 2 full gyro
    std::uint8_t connection = 0;  // 0 none, 1 USB, 2 Bluetooth
    Mac mac{};                    // zero when the server has none
    std::uint8_t battery = 0;
};

struct PadData {
    SlotInfo info;
    bool connected = false;
    std::uint32_t packetNumber = 0;
    std::uint64_t motionUs = 0;  // the controller's motion timestamp, us
    float accelG[3] = {};        // the DualShock 4's axes, g
    float gyroDegPerS[3] = {};   // pitch, yaw, roll, deg/s
};

// A server's message, as parsed.
struct ServerMessage {
    MessageType type = MessageType::version;
    std::uint32_t senderId = 0;
    std::uint16_t maxVersion = 0;  // type version
    SlotInfo ports;                // type ports
    PadData pad;                   // type padData
};

// Why a datagram was refused.
enum class ParseStatus {
    ok,
    tooShort,     // shorter than its header and type, or than its length says
    badMagic,     // not from a server ("DSUS")
    badVersion,   // not protocol 1001
    badChecksum,  // the CRC-32 does not match
    unknownType,  // a message type a client need not read
    badMessage,   // a known type, too short for its message, or a slot above 3
};
const char* parseStatusText(ParseStatus status);

// Parses a datagram from a server. A packet longer than its length field is
// truncated to it, as the protocol says; one shorter is refused.
ParseStatus parseServerMessage(const std::uint8_t* data, std::size_t size, ServerMessage& out);

// A client's requests: which controllers a server has, in the given slots;
// and a subscription to every controller's pad data (servers stop sending
// after a few seconds without one).
std::vector<std::uint8_t> portsRequest(std::uint32_t clientId);
std::vector<std::uint8_t> padDataRequest(std::uint32_t clientId);

// A client's request, as a server stand-in reads it.
struct ClientRequest {
    MessageType type = MessageType::version;
    std::uint32_t senderId = 0;
};
ParseStatus parseClientRequest(const std::uint8_t* data, std::size_t size, ClientRequest& out);

// A server's messages, for stand-ins: a port's state and a pad data packet.
std::vector<std::uint8_t> portsAnswer(std::uint32_t serverId, const SlotInfo& info);
std::vector<std::uint8_t> padDataPacket(std::uint32_t serverId, const PadData& pad);

}  // namespace pexlan::bridge::dsu

#endif  // PEXLAN_BRIDGE_DSU_CODEC_H

#include "dsu_codec.h"

#include <zlib.h>

#include <cstring>

#include "little_endian.h"

namespace pexlan::bridge::dsu {

namespace {
constexpr char serverMagic[4] = {'D', 'S', 'U', 'S'};
constexpr char clientMagic[4] = {'D', 'S', 'U', 'C'};
constexpr std::size_t checksumOffset = 8;
constexpr std::size_t typeSize = 4;
constexpr std::size_t portsMessageSize = 12;  // the 11 bytes of slot info and a zero byte
constexpr std::size_t padMessageSize = 80;    // after the type: 100 bytes in all
constexpr std::size_t padConnectedOffset = 11;
constexpr std::size_t padNumberOffset = 12;
constexpr std::size_t padMotionOffset = 48;  // timestamp, then 3 accel and 3 gyro floats
constexpr std::size_t accelOffset = 8;       // after the motion timestamp
constexpr std::size_t gyroOffset = 20;       // after the accelerometer
constexpr std::size_t floatSize = 4;
constexpr std::uint8_t neutralStick = 128;
constexpr std::size_t firstStickOffset = 20;
constexpr int stickCount = 4;
constexpr int slotsAsked = 4;
constexpr std::size_t padRequestSize = 8;  // flags, slot, MAC; all zero: every controller

std::uint32_t crc32Of(const std::uint8_t* data, std::size_t size) {
    return static_cast<std::uint32_t>(
        ::crc32(::crc32(0L, Z_NULL, 0), data, static_cast<uInt>(size)));
}

// A value of type T at `at` in out, least significant byte first.
template <typename T>
void put(std::vector<std::uint8_t>& out, std::size_t at, T value) {
    writeLittleEndian(out.data() + at, value);
}

// A packet of `messageSize` bytes after the type, its header filled in but
// for the checksum, which seal() adds once the message is written.
std::vector<std::uint8_t> packet(const char (&magic)[4], std::uint32_t senderId, MessageType type,
                                 std::size_t messageSize) {
    std::vector<std::uint8_t> out(headerSize + typeSize + messageSize, 0);
    std::memcpy(out.data(), magic, sizeof magic);
    put<std::uint16_t>(out, 4, protocolVersion);
    put<std::uint16_t>(out, 6, static_cast<std::uint16_t>(typeSize + messageSize));
    put<std::uint32_t>(out, 12, senderId);
    put<std::uint32_t>(out, headerSize, static_cast<std::uint32_t>(type));
    return out;
}

std::vector<std::uint8_t> seal(std::vector<std::uint8_t> out) {
    put<std::uint32_t>(out, checksumOffset, crc32Of(out.data(), out.size()));
    return out;
}

void putSlotInfo(std::vector<std::uint8_t>& out, const SlotInfo& info) {
    std::uint8_t* p = out.data() + headerSize + typeSize;
    p[0] = info.slot;
    p[1] = info.state;
    p[2] = info.model;
    p[3] = info.connection;
    std::memcpy(p + 4, info.mac.data(), info.mac.size());
    p[10] = info.battery;
}

bool readSlotInfo(const std::uint8_t* p, SlotInfo& info) {
    info.slot = p[0];
    info.state = p[1];
    info.model = p[2];
    info.connection = p[3];
    std::memcpy(info.mac.data(), p + 4, info.mac.size());
    info.battery = p[10];
    return info.slot < slotCount;
}

// Checks the header of a packet from `magic`'s side and its checksum; on
// success `size` is the packet's own length (a longer datagram is cut to it)
// and `type` its message type.
ParseStatus checkPacket(const std::uint8_t* data, std::size_t& size, const char (&magic)[4],
                        std::uint32_t& senderId, std::uint32_t& type) {
    if (size < headerSize + typeSize) {
        return ParseStatus::tooShort;
    }
    if (std::memcmp(data, magic, sizeof magic) != 0) {
        return ParseStatus::badMagic;
    }
    if (readLittleEndian<std::uint16_t>(data + 4) != protocolVersion) {
        return ParseStatus::badVersion;
    }
    const std::size_t length = headerSize + readLittleEndian<std::uint16_t>(data + 6);
    if (length < headerSize + typeSize || length > size || length > maxPacketSize) {
        return ParseStatus::tooShort;
    }
    size = length;
    std::uint8_t copy[maxPacketSize];
    std::memcpy(copy, data, size);
    std::memset(copy + checksumOffset, 0, 4);
    if (crc32Of(copy, size) != readLittleEndian<std::uint32_t>(data + checksumOffset)) {
        return ParseStatus::badChecksum;
    }
    senderId = readLittleEndian<std::uint32_t>(data + 12);
    type = readLittleEndian<std::uint32_t>(data + headerSize);
    return ParseStatus::ok;
}
}  // namespace

const char* parseStatusText(ParseStatus status) {
    switch (status) {
        case ParseStatus::ok:
            return "ok";
        case ParseStatus::tooShort:
            return "too short";
        case ParseStatus::badMagic:
            return "not a DSU server packet";
        case ParseStatus::badVersion:
            return "not protocol version 1001";
        case ParseStatus::badChecksum:
            return "bad CRC-32";
        case ParseStatus::unknownType:
            return "unknown message type";
        case ParseStatus::badMessage:
            return "malformed message";
    }
    return "unknown status";
}

ParseStatus parseServerMessage(const std::uint8_t* data, std::size_t size, ServerMessage& out) {
    std::uint32_t type = 0;
    const ParseStatus header = checkPacket(data, size, serverMagic, out.senderId, type);
    if (header != ParseStatus::ok) {
        return header;
    }
    const std::uint8_t* message = data + headerSize + typeSize;
    const std::size_t messageSize = size - headerSize - typeSize;
    switch (static_cast<MessageType>(type)) {
        case MessageType::version:
            if (messageSize < 2) {
                return ParseStatus::badMessage;
            }
            out.type = MessageType::version;
            out.maxVersion = readLittleEndian<std::uint16_t>(message);
            return ParseStatus::ok;
        case MessageType::ports:
            if (messageSize < portsMessageSize || !readSlotInfo(message, out.ports)) {
                return ParseStatus::badMessage;
            }
            out.type = MessageType::ports;
            return ParseStatus::ok;
        case MessageType::padData: {
            PadData& pad = out.pad;
            if (messageSize < padMessageSize || !readSlotInfo(message, pad.info)) {
                return ParseStatus::badMessage;
            }
            out.type = MessageType::padData;
            pad.connected = message[padConnectedOffset] != 0;
            pad.packetNumber = readLittleEndian<std::uint32_t>(message + padNumberOffset);
            const std::uint8_t* motion = message + padMotionOffset;
            pad.motionUs = readLittleEndian<std::uint64_t>(motion);
            for (std::size_t axis = 0; axis < 3; ++axis) {
                pad.accelG[axis] = readLittleEndian<float>(motion + accelOffset + floatSize * axis);
                pad.gyroDegPerS[axis] =
                    readLittleEndian<float>(motion + gyroOffset + floatSize * axis);
            }
            return ParseStatus::ok;
        }
    }
    return ParseStatus::unknownType;
}

std::vector<std::uint8_t> portsRequest(std::uint32_t clientId) {
    std::vector<std::uint8_t> out =
        packet(clientMagic, clientId, MessageType::ports, 4 + slotsAsked);
    put<std::uint32_t>(out, headerSize + typeSize, slotsAsked);
    for (int slot = 0; slot < slotsAsked; ++slot) {
        out[headerSize + typeSize + 4 + slot] = static_cast<std::uint8_t>(slot);
    }
    return seal(std::move(out));
}

std::vector<std::uint8_t> padDataRequest(std::uint32_t clientId) {
    return seal(packet(clientMagic, clientId, MessageType::padData, padRequestSize));
}

ParseStatus parseClientRequest(const std::uint8_t* data, std::size_t size, ClientRequest& out) {
    std::uint32_t type = 0;
    const ParseStatus header = checkPacket(data, size, clientMagic, out.senderId, type);
    if (header != ParseStatus::ok) {
        return header;
    }
    switch (static_cast<MessageType>(type)) {
        case MessageType::version:
        case MessageType::ports:
        case MessageType::padData:
            out.type = static_cast<MessageType>(type);
            return ParseStatus::ok;
    }
    return ParseStatus::unknownType;
}

std::vector<std::uint8_t> portsAnswer(std::uint32_t serverId, const SlotInfo& info) {
    std::vector<std::uint8_t> out =
        packet(serverMagic, serverId, MessageType::ports, portsMessageSize);
    putSlotInfo(out, info);
    return seal(std::move(out));
}

std::vector<std::uint8_t> padDataPacket(std::uint32_t serverId, const PadData& pad) {
    std::vector<std::uint8_t> out =
        packet(serverMagic, serverId, MessageType::padData, padMessageSize);
    putSlotInfo(out, pad.info);
    const std::size_t message = headerSize + typeSize;
    out[message + padConnectedOffset] = pad.connected ? 1 : 0;
    put<std::uint32_t>(out, message + padNumberOffset, pad.packetNumber);
    for (int stick = 0; stick < stickCount; ++stick) {
        out[message + firstStickOffset + stick] = neutralStick;
    }
    const std::size_t motion = message + padMotionOffset;
    put<std::uint64_t>(out, motion, pad.motionUs);
    for (std::size_t axis = 0; axis < 3; ++axis) {
        put<float>(out, motion + accelOffset + floatSize * axis, pad.accelG[axis]);
        put<float>(out, motion + gyroOffset + floatSize * axis, pad.gyroDegPerS[axis]);
    }
    return seal(std::move(out));
}

}  // namespace pexlan::bridge::dsu

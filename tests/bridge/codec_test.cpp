// The bridge's parsers against what the network may send: well-formed
// messages read back exactly, and every kind of damage refused with its
// reason.
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <limits>
#include <nlohmann/json.hpp>
#include <string>
#include <vector>

#include "dsu_codec.h"
#include "event_json.h"
#include "phone_messages.h"

namespace {
using namespace pexlan::bridge;

dsu::PadData samplePad() {
    dsu::PadData pad;
    pad.info = {2, 2, 2, 1, {0x11, 0x22, 0x33, 0x44, 0x55, 0x66}, 5};
    pad.connected = true;
    pad.packetNumber = 77;
    pad.motionUs = 0x0123456789abULL;
    pad.accelG[0] = 0.25f;
    pad.accelG[1] = -1.0f;
    pad.accelG[2] = 3.5e-3f;
    pad.gyroDegPerS[1] = 90.0f;
    return pad;
}

TEST(DsuCodec, PadDataReadsBackExactly) {
    const std::vector<std::uint8_t> packet = dsu::padDataPacket(0xfeedbeef, samplePad());
    ASSERT_EQ(packet.size(), 100u);
    dsu::ServerMessage message;
    ASSERT_EQ(dsu::parseServerMessage(packet.data(), packet.size(), message), dsu::ParseStatus::ok);
    EXPECT_EQ(message.type, dsu::MessageType::padData);
    EXPECT_EQ(message.senderId, 0xfeedbeefu);
    const dsu::PadData& pad = message.pad;
    EXPECT_EQ(pad.info.slot, 2);
    EXPECT_EQ(pad.info.mac, samplePad().info.mac);
    EXPECT_TRUE(pad.connected);
    EXPECT_EQ(pad.packetNumber, 77u);
    EXPECT_EQ(pad.motionUs, 0x0123456789abULL);
    for (int axis = 0; axis < 3; ++axis) {
        EXPECT_EQ(pad.accelG[axis], samplePad().accelG[axis]);
        EXPECT_EQ(pad.gyroDegPerS[axis], samplePad().gyroDegPerS[axis]);
    }
}

// A datagram longer than its length field is cut to it, as the protocol
// says; a shorter one is refused.
TEST(DsuCodec, LongerDatagramsAreTruncatedToTheirLength) {
    std::vector<std::uint8_t> packet = dsu::padDataPacket(1, samplePad());
    packet.insert(packet.end(), {0xde, 0xad});
    dsu::ServerMessage message;
    EXPECT_EQ(dsu::parseServerMessage(packet.data(), packet.size(), message), dsu::ParseStatus::ok);
}

using Packet = std::vector<std::uint8_t>;

struct Damage {
    const char* what;
    void (*damage)(Packet&);
    bool resealed;  // the checksum made right again after the damage
    dsu::ParseStatus expected;
};

std::vector<std::uint8_t> resealed(std::vector<std::uint8_t> packet) {
    std::vector<std::uint8_t> zeroed = packet;
    std::memset(zeroed.data() + 8, 0, 4);
    // The codec's own answer for a packet of the same bytes tells the CRC:
    // build it by hand from zlib's polynomial instead, so that the test does
    // not trust the code under test.
    std::uint32_t crc = 0xffffffffu;
    for (const std::uint8_t byte : zeroed) {
        crc ^= byte;
        for (int bit = 0; bit < 8; ++bit) {
            crc = crc & 1 ? (crc >> 1) ^ 0xedb88320u : crc >> 1;
        }
    }
    crc ^= 0xffffffffu;
    for (int i = 0; i < 4; ++i) {
        packet[8 + i] = static_cast<std::uint8_t>(crc >> (8 * i));
    }
    return packet;
}

TEST(DsuCodec, DamagedDatagramsAreRefusedWithTheirReason) {
    using S = dsu::ParseStatus;
    const Damage cases[] = {
        {"empty", [](Packet& p) { p.clear(); }, false, S::tooShort},
        {"header only", [](Packet& p) { p.resize(16); }, false, S::tooShort},
        {"cut before its length", [](Packet& p) { p.resize(99); }, false, S::tooShort},
        {"client magic", [](Packet& p) { p[3] = 'C'; }, true, S::badMagic},
        {"version 1000", [](Packet& p) { p[4] = 0xe8; }, true, S::badVersion},
        {"length 2", [](Packet& p) { p[6] = 2; }, true, S::tooShort},
        {"length beyond the datagram", [](Packet& p) { p[6] = 200; }, true, S::tooShort},
        {"flipped bit", [](Packet& p) { p[60] ^= 0x80; }, false, S::badChecksum},
        {"flipped checksum", [](Packet& p) { p[8] ^= 1; }, false, S::badChecksum},
        {"unknown type", [](Packet& p) { p[18] = 0x20; }, true, S::unknownType},
        {"slot 4", [](Packet& p) { p[20] = 4; }, true, S::badMessage},
        {"pad data too short",
         [](Packet& p) {
             p[6] = 60;
             p.resize(16 + 60);
         },
         true, S::badMessage},
    };
    for (const Damage& c : cases) {
        Packet packet = dsu::padDataPacket(1, samplePad());
        c.damage(packet);
        if (c.resealed) {
            packet = resealed(packet);
        }
        dsu::ServerMessage message;
        EXPECT_EQ(dsu::parseServerMessage(packet.data(), packet.size(), message), c.expected)
            << c.what;
    }
}

TEST(DsuCodec, RequestsAreWhatAServerReads) {
    for (const auto& [request, type] :
         {std::make_pair(dsu::portsRequest(9), dsu::MessageType::ports),
          std::make_pair(dsu::padDataRequest(9), dsu::MessageType::padData)}) {
        EXPECT_EQ(std::string(request.begin(), request.begin() + 4), "DSUC");
        EXPECT_EQ(resealed(request), request) << "the checksum is zlib's CRC-32";
        dsu::ClientRequest read;
        ASSERT_EQ(dsu::parseClientRequest(request.data(), request.size(), read),
                  dsu::ParseStatus::ok);
        EXPECT_EQ(read.type, type);
        EXPECT_EQ(read.senderId, 9u);
        dsu::ServerMessage asServer;
        EXPECT_EQ(dsu::parseServerMessage(request.data(), request.size(), asServer),
                  dsu::ParseStatus::badMagic);
    }
    const std::vector<std::uint8_t> ports = dsu::portsRequest(9);
    EXPECT_EQ(ports.size(), 28u);  // header, type, count 4, slots 0 to 3
    EXPECT_EQ(dsu::padDataRequest(9).size(), 28u);
}

TEST(DsuCodec, PortsAnswerCarriesTheSlotAndMac) {
    const dsu::SlotInfo info = {3, 2, 2, 2, {1, 2, 3, 4, 5, 6}, 0xee};
    const std::vector<std::uint8_t> packet = dsu::portsAnswer(4, info);
    ASSERT_EQ(packet.size(), 32u);
    dsu::ServerMessage message;
    ASSERT_EQ(dsu::parseServerMessage(packet.data(), packet.size(), message), dsu::ParseStatus::ok);
    EXPECT_EQ(message.type, dsu::MessageType::ports);
    EXPECT_EQ(message.ports.slot, 3);
    EXPECT_EQ(message.ports.mac, info.mac);
    EXPECT_EQ(message.ports.battery, 0xee);
}

struct HelloCase {
    const char* text;
    phone::HelloStatus expected;
};

TEST(PhoneMessages, HelloIsReadOrRefusedWithItsReason) {
    using phone::HelloStatus;
    const std::string longName(300, 'n');
    const std::string tooLong = R"({"type":"hello","version":1,"code":"c","id":"i","name":")" +
                                std::string(1100, 'n') + R"(","axes":"browser"})";
    const HelloCase cases[] = {
        {R"({"type":"hello","version":1,"code":"abc","id":"p-1_X","name":"Pixel","axes":"browser"})",
         HelloStatus::ok},
        {R"({"type":"hello","version":1,"code":"","id":"p","name":"","axes":"browser:opposite"})",
         HelloStatus::ok},
        {tooLong.c_str(), HelloStatus::tooLong},
        {"not json", HelloStatus::notJson},
        {"[1,2]", HelloStatus::notJson},
        {R"({"type":"hello","version":1,"code":"a","id":"p","name":"n","axes":"browser")",
         HelloStatus::notJson},
        {R"({"type":"welcome","version":1})", HelloStatus::notHello},
        {R"({"version":1,"code":"a"})", HelloStatus::notHello},
        {R"({"type":"hello","version":2,"code":"a","id":"p","name":"n","axes":"browser"})",
         HelloStatus::badVersion},
        {R"({"type":"hello","version":"1","code":"a","id":"p","name":"n","axes":"browser"})",
         HelloStatus::badVersion},
        {R"({"type":"hello","version":1,"id":"p","name":"n","axes":"browser"})",
         HelloStatus::badField},
        {R"({"type":"hello","version":1,"code":"a","id":"","name":"n","axes":"browser"})",
         HelloStatus::badField},
        {R"({"type":"hello","version":1,"code":"a","id":"../etc","name":"n","axes":"browser"})",
         HelloStatus::badField},
        {R"({"type":"hello","version":1,"code":"a","id":"p","name":7,"axes":"browser"})",
         HelloStatus::badField},
        {R"({"type":"hello","version":1,"code":"a","id":"p","name":"n","axes":"+x,+y,-z"})",
         HelloStatus::badField},
        {R"({"type":"hello","version":1,"code":"a","id":"p","name":"n","axes":"gamepad"})",
         HelloStatus::badField},
    };
    for (const HelloCase& c : cases) {
        phone::Hello hello;
        EXPECT_EQ(phone::parseHello(c.text, hello), c.expected) << c.text;
    }
}

TEST(PhoneMessages, HelloNamesAreCutAndMadePrintable) {
    phone::Hello hello;
    const std::string text =
        R"({"type":"hello","version":1,"code":"k","id":"a","name":"\u001b[2Jphone \u00e9)" +
        std::string(60, 'x') + R"(","axes":"browser"})";
    ASSERT_EQ(phone::parseHello(text, hello), phone::HelloStatus::ok);
    EXPECT_EQ(hello.name.size(), phone::maxNameLength);
    EXPECT_EQ(hello.name.substr(0, 12), "?[2Jphone ??");
    EXPECT_EQ(hello.axes.unitsPerG(), pexlan_sports::AxisMap::browser().unitsPerG());
}

TEST(PhoneMessages, ReportFramesReadBackAndBadOnesAreRefusedWhole) {
    const phone::PhoneReport sent[] = {{1234567, 0.5f, -9.80665f, 1e-3f}, {1250234, 1, 2, 3}};
    const std::string frame = phone::reportFrame(sent, 2);
    ASSERT_EQ(frame.size(), 40u);
    phone::PhoneReport got[phone::maxReportsPerFrame];
    std::size_t count = 0;
    const auto* bytes = reinterpret_cast<const std::uint8_t*>(frame.data());
    ASSERT_EQ(phone::parseReportFrame(bytes, frame.size(), got, count), phone::FrameStatus::ok);
    ASSERT_EQ(count, 2u);
    EXPECT_EQ(got[1].tUs, 1250234);
    EXPECT_EQ(got[0].y, -9.80665f);

    const std::string full(phone::maxFrameBytes, '\0');
    const std::string over(phone::maxFrameBytes + phone::reportBytes, '\0');
    const auto* fullBytes = reinterpret_cast<const std::uint8_t*>(full.data());
    EXPECT_EQ(phone::parseReportFrame(fullBytes, full.size(), got, count), phone::FrameStatus::ok);
    EXPECT_EQ(count, phone::maxReportsPerFrame);
    for (const std::size_t size : {std::size_t{0}, std::size_t{19}, std::size_t{21}}) {
        EXPECT_EQ(phone::parseReportFrame(fullBytes, size, got, count), phone::FrameStatus::badSize)
            << size;
    }
    EXPECT_EQ(phone::parseReportFrame(reinterpret_cast<const std::uint8_t*>(over.data()),
                                      over.size(), got, count),
              phone::FrameStatus::badSize);

    for (const double badTime : {std::nan(""), std::numeric_limits<double>::infinity(), 1e19}) {
        std::string bad = frame;
        std::memcpy(&bad[phone::reportBytes], &badTime, sizeof badTime);
        EXPECT_EQ(phone::parseReportFrame(reinterpret_cast<const std::uint8_t*>(bad.data()),
                                          bad.size(), got, count),
                  phone::FrameStatus::badTime)
            << badTime;
        EXPECT_EQ(count, 0u);
    }
}

TEST(PhoneMessages, AnswersAreJson) {
    EXPECT_EQ(nlohmann::json::parse(phone::welcomeText(3)),
              (nlohmann::json{{"type", "welcome"}, {"player", 3}}));
    EXPECT_EQ(nlohmann::json::parse(phone::refusedText("wrong \"code\"\xff"))["reason"],
              "wrong \"code\"\xef\xbf\xbd");
}

TEST(EventJson, CarriesTheReplayColumnsAndIsValidJson) {
    const pexlan_sports::Event end = {
        pexlan_sports::EventPhase::end, 5, 40, 48, 7400000, 7480000, 2.5f, 0.1f};
    EXPECT_EQ(eventJson(2, end),
              R"({"type":"event","version":1,"player":2,"phase":"end","action":"thrust",)"
              R"("action_code":5,"first_sample":40,"last_sample":48,"duration_samples":9,)"
              R"("peak_deviation_g":2.5,"peak_abs_lift_g":0.1,"first_t_us":7400000,)"
              R"("last_t_us":7480000})");
    pexlan_sports::Event onset = end;
    onset.phase = pexlan_sports::EventPhase::onset;
    onset.peakDeviation = std::numeric_limits<float>::quiet_NaN();
    const nlohmann::json parsed = nlohmann::json::parse(eventJson(1, onset));
    EXPECT_EQ(parsed["phase"], "onset");
    EXPECT_TRUE(parsed["peak_deviation_g"].is_null());
}

}  // namespace

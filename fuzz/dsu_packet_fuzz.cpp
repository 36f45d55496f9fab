// Fuzz target for the DSU codec. Any datagram, read as a server's message
// and as a client's request, must be parsed or refused with a reason, never
// read past its end; a pad data packet that parses must encode back to a
// packet that parses to the same values.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <vector>

#include "dsu_codec.h"
#include "fuzz_checks.h"

namespace dsu = pexlan::bridge::dsu;

using pexlan::fuzz::bitsOf;
using pexlan::fuzz::check;

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    // A copy of exactly `size` bytes, so that the sanitizer sees any read
    // beyond the datagram.
    const std::vector<std::uint8_t> datagram(data, data + size);
    dsu::ServerMessage message;
    const dsu::ParseStatus status =
        dsu::parseServerMessage(datagram.data(), datagram.size(), message);
    check(std::strlen(dsu::parseStatusText(status)) > 0);
    if (status == dsu::ParseStatus::ok && message.type == dsu::MessageType::padData) {
        const std::vector<std::uint8_t> again = dsu::padDataPacket(message.senderId, message.pad);
        dsu::ServerMessage reread;
        check(dsu::parseServerMessage(again.data(), again.size(), reread) == dsu::ParseStatus::ok);
        check(reread.pad.motionUs == message.pad.motionUs);
        check(reread.pad.info.mac == message.pad.info.mac);
        for (int axis = 0; axis < 3; ++axis) {
            check(bitsOf(reread.pad.accelG[axis]) == bitsOf(message.pad.accelG[axis]));
        }
    }
    dsu::ClientRequest request;
    dsu::parseClientRequest(datagram.data(), datagram.size(), request);
    return 0;
}

#include "pairing.h"

#include <arpa/inet.h>
#include <ifaddrs.h>
#include <net/if.h>
#include <openssl/crypto.h>
#include <qrencode.h>
#include <sys/random.h>

#include <cstdint>

namespace pexlan::bridge {

namespace {
constexpr std::size_t codeLength = 10;
// 32 characters, 5 bits each; no o, 1, l or i: easy to read off a screen.
const char* const codeAlphabet = "023456789abcdefghjkmnpqrstuvwxyz";
constexpr std::uint8_t codeBits = 31;
constexpr int quietZone = 2;  // modules of white around the code
const char* const upperHalf = "\u2580";
const char* const lowerHalf = "\u2584";
const char* const fullBlock = "\u2588";
}  // namespace

std::string pairingCode() {
    std::uint8_t random[codeLength];
    if (::getrandom(random, sizeof random, 0) != static_cast<ssize_t>(sizeof random)) {
        return std::string();
    }
    std::string code;
    for (const std::uint8_t byte : random) {
        code += codeAlphabet[byte & codeBits];
    }
    return code;
}

bool pairingCodeMatches(const std::string& given, const std::string& code) {
    return given.size() == code.size() && !code.empty() &&
           CRYPTO_memcmp(given.data(), code.data(), code.size()) == 0;
}

std::vector<std::string> networkAddresses() {
    std::vector<std::string> addresses;
    ifaddrs* list = nullptr;
    if (::getifaddrs(&list) != 0) {
        return addresses;
    }
    for (const ifaddrs* entry = list; entry != nullptr; entry = entry->ifa_next) {
        if (entry->ifa_addr == nullptr || entry->ifa_addr->sa_family != AF_INET ||
            (entry->ifa_flags & IFF_UP) == 0 || (entry->ifa_flags & IFF_LOOPBACK) != 0) {
            continue;
        }
        char text[INET_ADDRSTRLEN];
        const auto* address = reinterpret_cast<const sockaddr_in*>(entry->ifa_addr);
        if (::inet_ntop(AF_INET, &address->sin_addr, text, sizeof text) != nullptr) {
            addresses.emplace_back(text);
        }
    }
    ::freeifaddrs(list);
    return addresses;
}

std::string qrText(const std::string& text) {
    QRcode* code = QRcode_encodeString(text.c_str(), 0, QR_ECLEVEL_L, QR_MODE_8, 1);
    if (code == nullptr) {
        return std::string();
    }
    const int size = code->width;
    // Dark modules print as spaces on a light block background: a terminal
    // with a dark background shows a light code with dark modules, which
    // phones read; the quiet zone is light.
    const auto dark = [&](int row, int column) {
        return row >= 0 && row < size && column >= 0 && column < size &&
               (code->data[row * size + column] & 1) != 0;
    };
    std::string drawn;
    for (int row = -quietZone; row < size + quietZone; row += 2) {
        for (int column = -quietZone; column < size + quietZone; ++column) {
            const bool top = dark(row, column);
            const bool bottom = dark(row + 1, column);
            drawn += top && bottom ? " " : top ? lowerHalf : bottom ? upperHalf : fullBlock;
        }
        drawn += '\n';
    }
    QRcode_free(code);
    return drawn;
}

}  // namespace pexlan::bridge

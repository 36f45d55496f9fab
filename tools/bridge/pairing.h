// Pairing a phone: a random code the phone must present, carried in the
// address the terminal shows as text and as a QR code, so that a
// neighbour's phone on the same network cannot join.
#ifndef PEXLAN_BRIDGE_PAIRING_H
#define PEXLAN_BRIDGE_PAIRING_H

#include <string>
#include <vector>

namespace pexlan::bridge {

// 10 characters from 32 (50 bits) from the system's CSPRNG; empty when it
// cannot be read.
std::string pairingCode();

// Whether `given` is `code`, in a time that does not depend on where they
// differ.
bool pairingCodeMatches(const std::string& given, const std::string& code);

// This machine's IPv4 addresses that a phone on its network could reach:
// every interface that is up, loopback left out.
std::vector<std::string> networkAddresses();

// `text` as a QR code drawn with block characters, two rows a line, with
// its quiet zone; empty when it cannot be encoded.
std::string qrText(const std::string& text);

}  // namespace pexlan::bridge

#endif  // PEXLAN_BRIDGE_PAIRING_H

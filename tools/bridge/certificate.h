// The phones' server's TLS identity: a self-signed certificate and its key,
// made on first use and kept in the user's configuration folder
// ($XDG_CONFIG_HOME/pexlan-sports, or ~/.config/pexlan-sports), so that a
// phone that accepted it once sees the same one next time. The folder is
// made private (0700) and the key is written 0600, never readable by others;
// an existing key readable by others is refused, not used.
#ifndef PEXLAN_BRIDGE_CERTIFICATE_H
#define PEXLAN_BRIDGE_CERTIFICATE_H

#include <optional>
#include <string>

namespace pexlan::bridge {

// The user's configuration folder for pexlan-sports; empty when neither
// XDG_CONFIG_HOME nor HOME is set.
std::string configFolder();

struct CertificateFiles {
    std::string certificate;  // PEM
    std::string key;          // PEM, mode 0600
    bool made = false;        // made now, rather than found
};

// The certificate and key in `folder`, made there first when missing.
// Nullopt, with `error` saying why, when they can be neither found nor made.
std::optional<CertificateFiles> serverCertificate(const std::string& folder, std::string& error);

}  // namespace pexlan::bridge

#endif  // PEXLAN_BRIDGE_CERTIFICATE_H

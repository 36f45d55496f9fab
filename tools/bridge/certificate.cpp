#include "certificate.h"

#include <fcntl.h>
#include <openssl/bn.h>
#include <openssl/evp.h>
#include <openssl/pem.h>
#include <openssl/rand.h>
#include <openssl/x509.h>
#include <openssl/x509v3.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <functional>
#include <memory>

namespace pexlan::bridge {

namespace {
constexpr long validSeconds = 10L * 365 * 24 * 3600;  // ten years
constexpr mode_t privateFolder = 0700;
constexpr mode_t privateFile = 0600;
const char* const certificateName = "phones-certificate.pem";
const char* const keyName = "phones-key.pem";

struct Free {
    void operator()(EVP_PKEY* key) const { EVP_PKEY_free(key); }
    void operator()(X509* x509) const { X509_free(x509); }
    void operator()(X509_EXTENSION* extension) const { X509_EXTENSION_free(extension); }
    void operator()(BIO* bio) const { BIO_free(bio); }
};
template <typename T>
using Owned = std::unique_ptr<T, Free>;

bool exists(const std::string& path) {
    struct stat info {};
    return ::stat(path.c_str(), &info) == 0;
}

// Creates `path` and its missing parents, the last one private.
bool makeFolder(const std::string& path, std::string& error) {
    for (std::size_t slash = path.find('/', 1); slash != std::string::npos;
         slash = path.find('/', slash + 1)) {
        ::mkdir(path.substr(0, slash).c_str(), 0755);
    }
    if (::mkdir(path.c_str(), privateFolder) != 0 && errno != EEXIST) {
        error = path + ": cannot create: " + std::strerror(errno);
        return false;
    }
    return true;
}

// Writes `text` to a new file of mode `mode`; refuses to follow or replace
// anything already at the path.
bool writeNew(const std::string& path, const std::string& text, mode_t mode, std::string& error) {
    const int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, mode);
    if (fd < 0) {
        error = path + ": cannot create: " + std::strerror(errno);
        return false;
    }
    const bool written =
        ::write(fd, text.data(), text.size()) == static_cast<ssize_t>(text.size()) &&
        ::fsync(fd) == 0;
    if (!written) {
        error = path + ": write failed: " + std::strerror(errno);
    }
    ::close(fd);
    return written;
}

std::string pemOf(const std::function<int(BIO*)>& write) {
    const Owned<BIO> bio(BIO_new(BIO_s_mem()));
    if (!bio || write(bio.get()) != 1) {
        return std::string();
    }
    char* data = nullptr;
    const long size = BIO_get_mem_data(bio.get(), &data);
    return std::string(data, static_cast<std::size_t>(size));
}

bool addExtension(X509* x509, int nid, const char* value) {
    X509V3_CTX context;
    X509V3_set_ctx_nodb(&context);
    X509V3_set_ctx(&context, x509, x509, nullptr, nullptr, 0);
    const Owned<X509_EXTENSION> extension(
        X509V3_EXT_conf_nid(nullptr, &context, nid, const_cast<char*>(value)));
    return extension && X509_add_ext(x509, extension.get(), -1) == 1;
}

// A P-256 key and a certificate for it, signed by itself.
bool makeCertificate(std::string& certificatePem, std::string& keyPem) {
    const Owned<EVP_PKEY> key(EVP_EC_gen("P-256"));
    const Owned<X509> x509(X509_new());
    if (!key || !x509) {
        return false;
    }
    unsigned char serial[16];
    if (RAND_bytes(serial, sizeof serial) != 1) {
        return false;
    }
    serial[0] &= 0x7f;  // a positive serial number
    BIGNUM* number = BN_bin2bn(serial, sizeof serial, nullptr);
    const bool made =
        number != nullptr && BN_to_ASN1_INTEGER(number, X509_get_serialNumber(x509.get())) &&
        X509_set_version(x509.get(), 2) == 1 &&
        X509_gmtime_adj(X509_getm_notBefore(x509.get()), 0) != nullptr &&
        X509_gmtime_adj(X509_getm_notAfter(x509.get()), validSeconds) != nullptr &&
        X509_set_pubkey(x509.get(), key.get()) == 1 &&
        X509_NAME_add_entry_by_txt(X509_get_subject_name(x509.get()), "CN", MBSTRING_ASC,
                                   reinterpret_cast<const unsigned char*>("pexlan-live"), -1, -1,
                                   0) == 1 &&
        X509_set_issuer_name(x509.get(), X509_get_subject_name(x509.get())) == 1 &&
        addExtension(x509.get(), NID_basic_constraints, "critical,CA:FALSE") &&
        addExtension(x509.get(), NID_ext_key_usage, "serverAuth") &&
        addExtension(x509.get(), NID_subject_alt_name, "DNS:localhost,IP:127.0.0.1") &&
        X509_sign(x509.get(), key.get(), EVP_sha256()) > 0;
    BN_free(number);
    if (!made) {
        return false;
    }
    certificatePem = pemOf([&](BIO* bio) { return PEM_write_bio_X509(bio, x509.get()); });
    keyPem = pemOf([&](BIO* bio) {
        return PEM_write_bio_PrivateKey(bio, key.get(), nullptr, nullptr, 0, nullptr, nullptr);
    });
    return !certificatePem.empty() && !keyPem.empty();
}
}  // namespace

std::string configFolder() {
    const char* config = std::getenv("XDG_CONFIG_HOME");
    if (config != nullptr && config[0] == '/') {
        return std::string(config) + "/pexlan-sports";
    }
    const char* home = std::getenv("HOME");
    return home != nullptr && home[0] != '\0' ? std::string(home) + "/.config/pexlan-sports"
                                              : std::string();
}

std::optional<CertificateFiles> serverCertificate(const std::string& folder, std::string& error) {
    CertificateFiles files{folder + "/" + certificateName, folder + "/" + keyName, false};
    if (exists(files.certificate) && exists(files.key)) {
        struct stat key {};
        if (::lstat(files.key.c_str(), &key) != 0 || !S_ISREG(key.st_mode) ||
            (key.st_mode & 077) != 0) {
            error = files.key +
                    ": the key must be a regular file only its owner can read "
                    "(chmod 600 it, or remove both files to make new ones)";
            return std::nullopt;
        }
        return files;
    }
    if (!makeFolder(folder, error)) {
        return std::nullopt;
    }
    std::string certificatePem;
    std::string keyPem;
    if (!makeCertificate(certificatePem, keyPem)) {
        error = "cannot make a certificate with OpenSSL";
        return std::nullopt;
    }
    // The key first: a certificate without its key is useless, a key
    // without its certificate is made again.
    ::unlink(files.certificate.c_str());
    ::unlink((files.key + ".new").c_str());
    if (!writeNew(files.key + ".new", keyPem, privateFile, error) ||
        ::rename((files.key + ".new").c_str(), files.key.c_str()) != 0 ||
        !writeNew(files.certificate, certificatePem, 0644, error)) {
        ::unlink((files.key + ".new").c_str());
        if (error.empty()) {
            error = files.key + ": cannot create: " + std::strerror(errno);
        }
        return std::nullopt;
    }
    files.made = true;
    return files;
}

}  // namespace pexlan::bridge

#include "pending_output.h"

#include <cerrno>
#include <cstring>
#include <vector>

namespace pexlan::replay {

namespace {
constexpr std::size_t copyChunkBytes = 64u << 10;
const char* const temporarySuffix = ".partial";
}  // namespace

PendingOutput::PendingOutput(std::string path) : path_(std::move(path)) {
    if (path_ == "-") {
        displayName_ = "<stdout>";
        file_ = std::tmpfile();
    } else {
        displayName_ = path_;
        temporaryPath_ = path_ + temporarySuffix;
        file_ = std::fopen(temporaryPath_.c_str(), "wb");
    }
}

PendingOutput::~PendingOutput() {
    if (file_ != nullptr) {
        std::fclose(file_);
        if (!temporaryPath_.empty()) {
            std::remove(temporaryPath_.c_str());
        }
    }
}

void PendingOutput::write(std::string_view text) {
    std::fwrite(text.data(), 1, text.size(), file_);
}

bool PendingOutput::publish(std::string& error) {
    bool written = std::fflush(file_) == 0 && std::ferror(file_) == 0;
    if (written && temporaryPath_.empty()) {
        written = copyToStandardOutput();
    }
    const bool closed = std::fclose(file_) == 0;
    file_ = nullptr;
    if (!temporaryPath_.empty()) {
        if (written && closed && std::rename(temporaryPath_.c_str(), path_.c_str()) == 0) {
            return true;
        }
        error = std::strerror(errno);
        std::remove(temporaryPath_.c_str());
        return false;
    }
    if (!written) {
        error = std::strerror(errno);
    }
    return written;
}

bool PendingOutput::copyToStandardOutput() {
    std::rewind(file_);
    std::vector<char> chunk(copyChunkBytes);
    std::size_t got = 0;
    while ((got = std::fread(chunk.data(), 1, chunk.size(), file_)) > 0) {
        if (std::fwrite(chunk.data(), 1, got, stdout) != got) {
            return false;
        }
    }
    return std::ferror(file_) == 0 && std::fflush(stdout) == 0;
}

}  // namespace pexlan::replay

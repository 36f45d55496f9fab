#include "report_recorder.h"

#include <cerrno>
#include <cstring>
#include <filesystem>

#include "number_text.h"

namespace pexlan::live {

namespace {
const char* const recordingHeader = "t_us,x,y,z\n";

bool isStream(const std::string& path) {
    std::error_code error;
    const std::filesystem::file_status status = std::filesystem::status(path, error);
    return !error && std::filesystem::exists(status) && !std::filesystem::is_regular_file(status);
}
}  // namespace

ReportRecorder::ReportRecorder(const std::string& path) : path_(path), text_(recordingHeader) {
    if (isStream(path)) {
        stream_ = std::fopen(path.c_str(), "wb");
    } else {
        pending_ = std::make_unique<replay::PendingOutput>(path);
    }
}

ReportRecorder::~ReportRecorder() {
    if (stream_ != nullptr) {
        std::fclose(stream_);
    }
}

void ReportRecorder::add(std::uint64_t timeUs, const float g[3]) {
    text_ += std::to_string(timeUs);
    for (int axis = 0; axis < 3; ++axis) {
        text_ += ',';
        tools::appendFloat(text_, g[axis]);
    }
    text_ += '\n';
}

void ReportRecorder::flush() {
    if (text_.empty()) {
        return;
    }
    if (pending_) {
        pending_->write(text_);
    } else if (streamError_ == 0 &&
               (std::fwrite(text_.data(), 1, text_.size(), stream_) != text_.size() ||
                std::fflush(stream_) != 0)) {
        streamError_ = errno != 0 ? errno : EIO;
    }
    text_.clear();
}

bool ReportRecorder::finish(std::string& error) {
    flush();
    if (pending_) {
        return pending_->publish(error);
    }
    if (std::fclose(stream_) != 0 && streamError_ == 0) {
        streamError_ = errno;
    }
    stream_ = nullptr;
    if (streamError_ != 0) {
        error = std::strerror(streamError_);
        return false;
    }
    return true;
}

}  // namespace pexlan::live

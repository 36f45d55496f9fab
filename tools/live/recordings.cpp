#include "recordings.h"

#include <sys/stat.h>

#include "live_display.h"

namespace pexlan::live {

namespace {
// Whether the recordings of other players may go beside `file`: it is a
// regular file (or a link to one), or does not exist yet.
bool besideAllowed(const std::string& file) {
    struct stat info {};
    return ::stat(file.c_str(), &info) != 0 || S_ISREG(info.st_mode);
}
}  // namespace

std::optional<std::string> recordingPath(const std::string& file, int player, int connection) {
    if (player == 1 && connection == 1) {
        return file;
    }
    if (!besideAllowed(file)) {
        return std::nullopt;
    }
    std::string suffix = "-p" + std::to_string(player);
    if (connection > 1) {
        suffix += "-" + std::to_string(connection);
    }
    const std::size_t slash = file.rfind('/');
    const std::size_t nameStart = slash == std::string::npos ? 0 : slash + 1;
    const std::size_t dot = file.rfind('.');
    // A leading dot names a hidden file, not an extension.
    const bool hasExtension = dot != std::string::npos && dot > nameStart;
    return hasExtension ? file.substr(0, dot) + suffix + file.substr(dot) : file + suffix;
}

Recordings::Recordings(const std::string& file) : file_(file), tell_(writeToStandardError) {
    recorders_.push_back(std::make_unique<ReportRecorder>(file));
}

void Recordings::tellThrough(const ReportRecorder::Messenger& messenger) {
    tell_ = messenger;
    for (const auto& recorder : recorders_) {
        recorder->tellThrough(messenger);
        announce(*recorder);
    }
}

// Where the reports go while the session runs, should it never end cleanly.
void Recordings::announce(const ReportRecorder& recorder) {
    const std::string& staged = recorder.output().stagedPath();
    if (!staged.empty()) {
        tell_("recording to " + staged + ", which becomes " + recorder.path() +
              " when the session ends");
    }
}

ReportRecorder* Recordings::recorder(int player, int connection, const pexlan_sports::AxisMap& axes,
                                     std::string& why) {
    if (player == 1 && connection == 1) {
        recorders_.front()->start(axes);
        return recorders_.front().get();
    }
    const std::optional<std::string> path = recordingPath(file_, player, connection);
    if (!path) {
        why = "not recorded: " + file_ + " is not a regular file, so no recording goes beside it";
        return nullptr;
    }
    recorders_.push_back(std::make_unique<ReportRecorder>(*path));
    ReportRecorder& added = *recorders_.back();
    if (!added.output().isOpen()) {
        why = "not recorded: " + *path + ": cannot create: " + added.output().error();
        recorders_.pop_back();
        return nullptr;
    }
    added.tellThrough(tell_);
    added.start(axes);
    announce(added);
    return &added;
}

void Recordings::flush() {
    for (const auto& recorder : recorders_) {
        recorder->flush();
    }
}

bool Recordings::commit() {
    bool all = true;
    for (const auto& recorder : recorders_) {
        all = recorder->commit() && all;
    }
    return all;
}

void Recordings::discard() {
    for (const auto& recorder : recorders_) {
        recorder->discard();
    }
}

}  // namespace pexlan::live

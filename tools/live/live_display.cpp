#include "live_display.h"

#include <cmath>

#include "event_text.h"

namespace pexlan::live {

namespace {
constexpr double degreesPerRadian = 57.29577951308232;
constexpr int shownNameLength = 24;   // characters; keeps a live line within 80 columns
constexpr double sampleRateHz = 100;  // the tracker's steady grid
const char* const eraseLinesAbove = "\033[%dF\033[J";  // to the start of N lines up, clear below

std::string shownName(const std::string& name) {
    return name.size() <= shownNameLength ? name : name.substr(0, shownNameLength - 3) + "...";
}

std::string statusLine(const ControllerStatus& c) {
    char line[160];
    std::snprintf(line, sizeof line, "#%-3d %-*s %5.0f Hz  pitch %+6.1f  roll %+7.1f  %s", c.id,
                  shownNameLength, shownName(c.name).c_str(), c.reportRateHz,
                  c.pitch * degreesPerRadian, c.roll * degreesPerRadian,
                  tools::actionName(c.action));
    return line;
}

std::string eventLine(const ControllerEvent& e) {
    char line[200];
    std::snprintf(line, sizeof line, "#%-3d %-*s %-7s %4.2f s  peak %4.2f g  samples %llu-%llu",
                  e.id, shownNameLength, shownName(e.name).c_str(),
                  tools::actionName(e.event.action),
                  static_cast<double>(e.event.durationSamples()) / sampleRateHz,
                  static_cast<double>(e.event.peakDeviation),
                  static_cast<unsigned long long>(e.event.firstIndex),
                  static_cast<unsigned long long>(e.event.lastIndex));
    return line;
}
}  // namespace

void writeToStandardError(const std::string& text) {
    std::fprintf(stderr, "pexlan-live: %s\n", text.c_str());
}

std::string eventCsvRow(const ControllerEvent& e) {
    std::string row = std::to_string(e.id) + ',';
    tools::appendEventCsv(row, e.event, true);
    return row;
}

LiveDisplay::LiveDisplay(std::FILE* out, Style style) : out_(out), style_(style) {
    if (style_ == Style::Plain) {
        std::fprintf(out_, "controller,%s%s\n", tools::eventCsvColumns, tools::eventCsvTimeColumns);
        std::fflush(out_);
    }
}

void LiveDisplay::message(const std::string& text) {
    if (style_ == Style::Plain) {
        writeToStandardError(text);
        return;
    }
    writeAboveStatus(text);
}

void LiveDisplay::warning(const std::string& text) {
    eraseStatus();
    std::fflush(out_);  // the live lines are gone before the text shows
    writeToStandardError(text);
    drawStatus();
}

void LiveDisplay::event(const ControllerEvent& event) {
    if (style_ == Style::Terminal) {
        writeAboveStatus(eventLine(event));
        return;
    }
    // A pipe's reader sees each event as it ends, not when a buffer fills.
    std::fprintf(out_, "%s\n", eventCsvRow(event).c_str());
    std::fflush(out_);
}

void LiveDisplay::status(const std::vector<ControllerStatus>& controllers) {
    if (style_ == Style::Plain) {
        return;
    }
    statusLines_.clear();
    for (const ControllerStatus& c : controllers) {
        statusLines_.push_back(statusLine(c));
    }
    eraseStatus();
    drawStatus();
}

void LiveDisplay::summary(const std::string& text) {
    if (style_ == Style::Plain) {
        std::fputs(text.c_str(), stderr);
        return;
    }
    eraseStatus();
    statusLines_.clear();
    std::fputs(text.c_str(), out_);
    std::fflush(out_);
}

void LiveDisplay::eraseStatus() {
    if (drawnLines_ > 0) {
        std::fprintf(out_, eraseLinesAbove, drawnLines_);
        drawnLines_ = 0;
    }
}

void LiveDisplay::drawStatus() {
    for (const std::string& line : statusLines_) {
        std::fprintf(out_, "%s\n", line.c_str());
    }
    drawnLines_ = static_cast<int>(statusLines_.size());
    std::fflush(out_);
}

void LiveDisplay::writeAboveStatus(const std::string& line) {
    eraseStatus();
    std::fprintf(out_, "%s\n", line.c_str());
    drawStatus();
}

}  // namespace pexlan::live

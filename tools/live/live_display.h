// What pexlan-live shows on standard output: on a terminal, one line per
// player redrawn in place with the events scrolling above it; for pipes,
// plain CSV event lines; with --json, one JSON object per event.
#ifndef PEXLAN_LIVE_LIVE_DISPLAY_H
#define PEXLAN_LIVE_LIVE_DISPLAY_H

#include <cstdint>
#include <cstdio>
#include <string>
#include <vector>

#include "pexlan_sports_input.h"

namespace pexlan::live {

// A player's state as its live line shows it.
struct ControllerStatus {
    int player = 0;           // 1, 2, ...
    std::string name;         // as its source names it
    std::string source;       // "sdl", "dsu" or "phone"
    double reportRateHz = 0;  // reports per second the controller delivered
    float pitch = 0;          // rad
    float roll = 0;           // rad
    short action = 0;         // ActionCode at the latest sample
    double ageMs = 0;         // since the latest report arrived
    double delayMs = 0;       // transport delay beyond the quickest report's
};

// An event with the player it came from; its times are grid times on the
// controller's clock.
struct ControllerEvent {
    int player;
    std::string name;
    pexlan_sports::Event event;
};

class LiveDisplay {
  public:
    enum class Style {
        Terminal,  // live lines redrawn in place, readable event lines
        Plain,     // CSV event lines only; messages go to standard error
        Json       // a JSON object per onset and end; messages go to standard error
    };

    LiveDisplay(std::FILE* out, Style style);

    // A message for the user: a controller came or went, a hint.
    void message(const std::string& text);
    // Something that went wrong, on standard error, even on a terminal; the
    // live lines are redrawn below it.
    void warning(const std::string& text);
    // An onset or an end; the terminal and CSV show events as they end.
    // `json` is the event's JSON object.
    void event(const ControllerEvent& event, const std::string& json);
    // Redraws the live lines; plain and JSON output have none.
    void status(const std::vector<ControllerStatus>& controllers);
    // Text that ends the session, after the live lines are gone.
    void summary(const std::string& text);
    // Nobody reads the output any more (a closed pipe, a hung-up terminal).
    bool outputLost() const { return std::ferror(out_) != 0; }

  private:
    void eraseStatus();
    void drawStatus();
    void writeAboveStatus(const std::string& line);

    std::FILE* out_;
    Style style_;
    std::vector<std::string> statusLines_;
    int drawnLines_ = 0;  // status lines on the terminal now
};

// A message on standard error, under the tool's name.
void writeToStandardError(const std::string& text);

// The CSV row of an event line, as --events prints it.
std::string eventCsvRow(const ControllerEvent& e);

}  // namespace pexlan::live

#endif  // PEXLAN_LIVE_LIVE_DISPLAY_H

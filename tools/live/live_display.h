// What pexlan-live shows: on a terminal, one line per controller redrawn in
// place with the events scrolling above it; for pipes, plain CSV event lines.
#ifndef PEXLAN_LIVE_LIVE_DISPLAY_H
#define PEXLAN_LIVE_LIVE_DISPLAY_H

#include <cstdint>
#include <cstdio>
#include <string>
#include <vector>

#include "pexlan_sports_input.h"

namespace pexlan::live {

// A controller's state as its live line shows it.
struct ControllerStatus {
    int id;               // SDL's instance id of the controller
    std::string name;     // as SDL names it
    double reportRateHz;  // reports per second the controller delivered
    float pitch;          // rad
    float roll;           // rad
    short action;         // ActionCode at the latest sample
};

// An event with the controller it came from; its times are grid times on
// the controller's clock.
struct ControllerEvent {
    int id;
    std::string name;
    pexlan_sports::Event event;
};

class LiveDisplay {
  public:
    enum class Style {
        Terminal,  // live lines redrawn in place, readable event lines
        Plain      // CSV event lines only; messages go to standard error
    };

    LiveDisplay(std::FILE* out, Style style);

    // A message for the user: a controller came or went, a hint.
    void message(const std::string& text);
    // Something that went wrong, on standard error, even on a terminal; the
    // live lines are redrawn below it.
    void warning(const std::string& text);
    void event(const ControllerEvent& event);
    // Redraws the live lines; plain output has none.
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

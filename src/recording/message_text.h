// Messages written straight into their fixed buffer, so that reporting a bad
// line never allocates. Text beyond the buffer is cut.
#ifndef PEXLAN_RECORDING_MESSAGE_TEXT_H
#define PEXLAN_RECORDING_MESSAGE_TEXT_H

#include <cstddef>
#include <cstdint>
#include <string_view>

#include "pexlan_sports_recording.h"

namespace pexlan_sports::recording {

using Message = PexlanSportsRecordingMessage;

// A number as %g writes it with `digits` significant digits.
struct Real {
    double value;
    int digits = 3;
};

// Input text, quoted as messages quote what they found.
struct Quoted {
    std::string_view text;
};

class MessageText {
  public:
    // Starts the message anew at line and column.
    MessageText(Message& message, std::uint64_t line, std::uint64_t column);

    MessageText& operator<<(std::string_view text);
    MessageText& operator<<(const char* text) { return *this << std::string_view(text); }
    MessageText& operator<<(std::uint64_t number);
    MessageText& operator<<(int number);
    MessageText& operator<<(Real number);
    MessageText& operator<<(Quoted quoted);

    void push_back(char c);  // for appendQuoted()

  private:
    Message& message_;
    std::size_t length_ = 0;
};

// Copies a whole message.
void copyMessage(const Message& from, Message& to);

}  // namespace pexlan_sports::recording

#endif  // PEXLAN_RECORDING_MESSAGE_TEXT_H

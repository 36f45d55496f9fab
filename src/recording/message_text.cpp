#include "message_text.h"

#include <cstdio>
#include <cstring>

#include "quoted_text.h"

namespace pexlan_sports::recording {

namespace {
constexpr std::size_t room = PEXLAN_SPORTS_RECORDING_MESSAGE_BYTES - 1;  // the NUL aside
}

MessageText::MessageText(Message& message, std::uint64_t line, std::uint64_t column)
    : message_(message) {
    message_.line = line;
    message_.column = column;
    message_.text[0] = '\0';
}

void MessageText::push_back(char c) {
    if (length_ < room) {
        message_.text[length_++] = c;
        message_.text[length_] = '\0';
    }
}

MessageText& MessageText::operator<<(std::string_view text) {
    for (const char c : text) {
        push_back(c);
    }
    return *this;
}

MessageText& MessageText::operator<<(std::uint64_t number) {
    char digits[24];
    std::snprintf(digits, sizeof digits, "%llu", static_cast<unsigned long long>(number));
    return *this << std::string_view(digits);
}

MessageText& MessageText::operator<<(int number) {
    char digits[16];
    std::snprintf(digits, sizeof digits, "%d", number);
    return *this << std::string_view(digits);
}

MessageText& MessageText::operator<<(Real number) {
    char digits[32];
    std::snprintf(digits, sizeof digits, "%.*g", number.digits, number.value);
    return *this << std::string_view(digits);
}

MessageText& MessageText::operator<<(Quoted quoted) {
    pexlan::tools::appendQuoted(*this, quoted.text);
    return *this;
}

void copyMessage(const Message& from, Message& to) {
    std::memcpy(&to, &from, sizeof to);
}

}  // namespace pexlan_sports::recording

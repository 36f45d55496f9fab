// Fuzz target for the phones' messages. The first byte picks how the rest
// is read: as a hello (text) or as a frame of reports (binary). Either must
// be read or refused with a reason; a frame is read all or nothing, and a
// frame that reads must encode back to the same reports.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <string>
#include <string_view>
#include <vector>

#include "fuzz_checks.h"
#include "phone_messages.h"

namespace phone = pexlan::bridge::phone;

using pexlan::fuzz::bitsOf;
using pexlan::fuzz::check;

namespace {
void readHello(const std::vector<std::uint8_t>& bytes) {
    phone::Hello hello;
    const std::string_view text(reinterpret_cast<const char*>(bytes.data()), bytes.size());
    if (phone::parseHello(text, hello) == phone::HelloStatus::ok) {
        check(!hello.id.empty() && hello.id.size() <= phone::maxIdLength);
        check(hello.name.size() <= phone::maxNameLength);
        for (const char c : hello.name) {
            check(c >= ' ' && c <= '~');
        }
    }
}

void readFrame(const std::vector<std::uint8_t>& bytes) {
    phone::PhoneReport reports[phone::maxReportsPerFrame];
    std::size_t count = 99;
    if (phone::parseReportFrame(bytes.data(), bytes.size(), reports, count) !=
        phone::FrameStatus::ok) {
        check(count == 0);
        return;
    }
    check(count * phone::reportBytes == bytes.size());
    const std::string again = phone::reportFrame(reports, count);
    phone::PhoneReport reread[phone::maxReportsPerFrame];
    std::size_t rereadCount = 0;
    check(phone::parseReportFrame(reinterpret_cast<const std::uint8_t*>(again.data()), again.size(),
                                  reread, rereadCount) == phone::FrameStatus::ok);
    check(rereadCount == count);
    for (std::size_t i = 0; i < count; ++i) {
        check(reread[i].tUs == reports[i].tUs);
        check(bitsOf(reread[i].x) == bitsOf(reports[i].x));
        check(bitsOf(reread[i].z) == bitsOf(reports[i].z));
    }
}
}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    if (size == 0) {
        return 0;
    }
    const std::vector<std::uint8_t> rest(data + 1, data + size);  // exactly its own size
    if (data[0] % 2 == 0) {
        readHello(rest);
    } else {
        readFrame(rest);
    }
    return 0;
}

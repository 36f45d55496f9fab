// Fuzz target for the tracker. The input is a little program: each operation
// byte is followed by its operands. Samples take any float bit patterns, or
// values picked from a table of thresholds and hostile values, and can be
// repeated thousands of times to reach the history compaction. Snapshots,
// taken by copy construction or by assignment over a tracker with a past of
// its own, are fed every later sample beside the original.
//
// After every call: the outputs and the index members stay within their
// ranges, every NaN output is the canonical NaN, and every live snapshot
// reports exactly the original's bits.
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <limits>
#include <memory>
#include <vector>

#include "tracker_invariants.h"

namespace {

using pexlan::test::Output;
using pexlan::test::Sample;

// Reads operands; past the end every read yields zeros.
class Bytes {
  public:
    Bytes(const std::uint8_t* data, std::size_t size) : data_(data), size_(size) {}

    bool empty() const { return position_ >= size_; }

    std::uint8_t byte() { return position_ < size_ ? data_[position_++] : 0; }

    std::uint32_t word() {
        std::uint32_t value = 0;
        for (int shift = 0; shift < 32; shift += 8) {
            value |= static_cast<std::uint32_t>(byte()) << shift;
        }
        return value;
    }

  private:
    const std::uint8_t* data_;
    std::size_t size_;
    std::size_t position_ = 0;
};

float fromBits(std::uint32_t bits) {
    float value;
    std::memcpy(&value, &bits, sizeof value);
    return value;
}

// The tracker's thresholds, signed zeros, NaNs of assorted payloads,
// infinities, subnormals and the extremes of float; 32 entries.
const std::uint32_t interestingBits[] = {
    0x00000000u, 0x80000000u, 0x3f800000u, 0xbf800000u, 0x3e4ccccdu, 0x3f000000u, 0x3f19999au,
    0xbf19999au, 0x3f4ccccdu, 0x3f8ccccdu, 0xbf8ccccdu, 0x40000000u, 0xc0000000u, 0x40400000u,
    0xc0400000u, 0x33d6bf95u, 0x7fc00000u, 0xffc00000u, 0x7fc0beefu, 0x7fa00001u, 0x7f800000u,
    0xff800000u, 0x00000001u, 0x80000001u, 0x00800000u, 0x7f7fffffu, 0xff7fffffu, 0x60ad78ecu,
    0x9e3ce508u, 0x3fe66666u, 0x3e99999au, 0x40900000u};
constexpr std::size_t interestingCount = sizeof interestingBits / sizeof interestingBits[0];

float interesting(std::uint8_t index) {
    return fromBits(interestingBits[index % interestingCount]);
}

[[noreturn]] void fail(const char* what, std::size_t call) {
    std::fprintf(stderr, "tracker fuzz: %s at call %zu\n", what, call);
    std::abort();
}

enum Operation : std::uint8_t {
    FeedBits,      // 12 bytes: x, y and z as raw bit patterns
    FeedTable,     // 3 bytes: x, y and z from the table above
    FeedRepeated,  // 2 bytes: the last sample again, up to 4095 times
    CopyInto,      // 1 byte: slot; copy-constructs a snapshot there
    AssignInto,    // 1 byte: slot; assigns the tracker over the slot's tracker
    SelfAssign,    // the tracker assigned to itself must not change
    RestoreFrom,   // 1 byte: slot; assigns a live snapshot back to the tracker
    Reset,         // a fresh tracker assigned over the tracker; snapshots part
    operationCount
};

constexpr int slotCount = 3;
constexpr std::size_t callBudget = 10000;  // calls per input: two compactions, still fast

class Session {
  public:
    void run(Bytes& bytes) {
        while (!bytes.empty() && calls_ < callBudget) {
            perform(static_cast<Operation>(bytes.byte() % operationCount), bytes);
        }
    }

  private:
    struct Slot {
        std::unique_ptr<PexlanSports> tracker;
        bool live = false;  // taken from the tracker and fed every sample since
    };

    void perform(Operation operation, Bytes& bytes) {
        switch (operation) {
            case FeedBits: {
                // Braced initialisers read their operands in order.
                const Sample s{fromBits(bytes.word()), fromBits(bytes.word()),
                               fromBits(bytes.word())};
                feedAll(s);
                break;
            }
            case FeedTable: {
                const Sample s{interesting(bytes.byte()), interesting(bytes.byte()),
                               interesting(bytes.byte())};
                feedAll(s);
                break;
            }
            case FeedRepeated: {
                const int low = bytes.byte();
                const int times = (low | bytes.byte() << 8) & 0xfff;
                for (int i = 0; i < times && calls_ < callBudget; ++i) {
                    feedAll(last_);
                }
                break;
            }
            case CopyInto: {
                Slot& target = slot(bytes);
                target.tracker = std::make_unique<PexlanSports>(*tracker_);
                target.live = true;
                break;
            }
            case AssignInto: {
                Slot& target = slot(bytes);
                if (!target.tracker) {
                    target.tracker = std::make_unique<PexlanSports>();
                }
                *target.tracker = *tracker_;
                target.live = true;
                break;
            }
            case SelfAssign:
                selfAssign();
                break;
            case RestoreFrom: {
                const Slot& source = slot(bytes);
                if (source.live) {
                    *tracker_ = *source.tracker;
                }
                break;
            }
            case Reset:
                *tracker_ = PexlanSports();
                for (Slot& s : slots_) {
                    s.live = false;  // kept, with a past of their own, for AssignInto
                }
                break;
            default:
                break;
        }
    }

    // The slot named by the next operand byte.
    Slot& slot(Bytes& bytes) { return slots_[bytes.byte() % slotCount]; }

    void selfAssign() {
        std::vector<unsigned char> before(sizeof(PexlanSports));
        std::memcpy(before.data(), static_cast<const void*>(tracker_.get()), before.size());
        PexlanSports& alias = *tracker_;
        *tracker_ = alias;
        if (std::memcmp(before.data(), static_cast<const void*>(tracker_.get()), before.size()) !=
            0) {
            fail("self-assignment changed the tracker", calls_);
        }
    }

    void feedAll(const Sample& s) {
        last_ = s;
        calls_ += 1;
        const Output out = pexlan::test::feed(*tracker_, s);
        check(out, *tracker_);
        for (Slot& slot : slots_) {
            if (!slot.live) {
                continue;
            }
            const Output copied = pexlan::test::feed(*slot.tracker, s);
            check(copied, *slot.tracker);
            if (!copied.sameBits(out)) {
                fail("a snapshot parted from its original", calls_);
            }
        }
    }

    void check(const Output& out, const PexlanSports& tracker) const {
        if (const char* broken = pexlan::test::invariantViolation(out, tracker)) {
            fail(broken, calls_);
        }
    }

    std::unique_ptr<PexlanSports> tracker_ = std::make_unique<PexlanSports>();
    Slot slots_[slotCount];
    Sample last_{0, 0, 1};
    std::size_t calls_ = 0;
};

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    Bytes bytes(data, size);
    Session().run(bytes);
    return 0;
}

// Neither a tracker call nor the input adapter after construction allocates:
// every allocation function of this test binary counts its calls, and long
// sessions run between two readings of the count. (Its own binary, because
// it replaces the global allocation functions.)
#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <cstdlib>
#include <limits>
#include <memory>
#include <new>
#include <vector>

#include "pexlan_sports_input.h"
#include "pexlan_sports_input_c.h"
#include "tracker_test_support.h"

namespace {
std::atomic<long> allocations{0};

void* counted(std::size_t size) {
    allocations.fetch_add(1, std::memory_order_relaxed);
    if (void* p = std::malloc(size == 0 ? 1 : size)) {
        return p;
    }
    throw std::bad_alloc();
}
}  // namespace

// operator new in all its ordinary forms. The library is a shared object, so
// its calls, if it made any, would resolve to these.
void* operator new(std::size_t size) {
    return counted(size);
}
void* operator new[](std::size_t size) {
    return counted(size);
}
void* operator new(std::size_t size, const std::nothrow_t&) noexcept {
    allocations.fetch_add(1, std::memory_order_relaxed);
    return std::malloc(size == 0 ? 1 : size);
}
void* operator new[](std::size_t size, const std::nothrow_t&) noexcept {
    allocations.fetch_add(1, std::memory_order_relaxed);
    return std::malloc(size == 0 ? 1 : size);
}
void operator delete(void* p) noexcept {
    std::free(p);
}
void operator delete[](void* p) noexcept {
    std::free(p);
}
void operator delete(void* p, std::size_t) noexcept {
    std::free(p);
}
void operator delete[](void* p, std::size_t) noexcept {
    std::free(p);
}

// Sanitizers bring their own malloc, which must not be replaced.
#if defined(__has_feature)
#if __has_feature(address_sanitizer) || __has_feature(thread_sanitizer) || \
    __has_feature(memory_sanitizer)
#define PEXLAN_TEST_SANITIZED 1
#endif
#endif
#if defined(__SANITIZE_ADDRESS__) || defined(__SANITIZE_THREAD__)
#define PEXLAN_TEST_SANITIZED 1
#endif
#if defined(__GLIBC__) && !defined(PEXLAN_TEST_SANITIZED)
#define PEXLAN_TEST_COUNTS_MALLOC 1
#endif

#if defined(PEXLAN_TEST_COUNTS_MALLOC)
// malloc and its relatives too, forwarding to glibc's own implementation, so
// that a C-style allocation anywhere in the process is counted as well.
// The __libc_ names are glibc's, declared as glibc defines them.
extern "C" {
void* __libc_malloc(std::size_t);                 // NOLINT(bugprone-reserved-identifier)
void* __libc_calloc(std::size_t, std::size_t);    // NOLINT(bugprone-reserved-identifier)
void* __libc_realloc(void*, std::size_t);         // NOLINT(bugprone-reserved-identifier)
void* __libc_memalign(std::size_t, std::size_t);  // NOLINT(bugprone-reserved-identifier)

void* malloc(std::size_t size) {
    allocations.fetch_add(1, std::memory_order_relaxed);
    return __libc_malloc(size);
}
void* calloc(std::size_t count, std::size_t size) {
    allocations.fetch_add(1, std::memory_order_relaxed);
    return __libc_calloc(count, size);
}
void* realloc(void* p, std::size_t size) {
    allocations.fetch_add(1, std::memory_order_relaxed);
    return __libc_realloc(p, size);
}
void* memalign(std::size_t alignment, std::size_t size) {
    allocations.fetch_add(1, std::memory_order_relaxed);
    return __libc_memalign(alignment, size);
}
void* aligned_alloc(std::size_t alignment, std::size_t size) {
    return memalign(alignment, size);
}
int posix_memalign(void** p, std::size_t alignment, std::size_t size) {
    *p = memalign(alignment, size);
    return *p ? 0 : ENOMEM;
}
}
#endif

namespace pexlan::test {
namespace {

// Every recogniser, non-finite bursts and several compactions.
std::vector<Sample> longSession() {
    std::vector<Sample> samples = mixedSession(5, 20000);
    constexpr float nan = std::numeric_limits<float>::quiet_NaN();
    constexpr float inf = std::numeric_limits<float>::infinity();
    for (std::size_t i = 500; i < samples.size(); i += 997) {
        samples[i] = {nan, inf, -inf};
    }
    return samples;
}

// The volatile pointers keep the compiler from eliding the pairs.
TEST(NoAllocation, CountingSeesNewAndMalloc) {
    static int* volatile object;
    static void* volatile block;
    const long before = allocations.load();
    object = new int(1);
    delete object;
    const long afterNew = allocations.load();
    block = std::malloc(16);
    std::free(block);
    EXPECT_GE(afterNew - before, 1);
#if defined(PEXLAN_TEST_COUNTS_MALLOC)
    EXPECT_GE(allocations.load() - afterNew, 1);
#endif
}

TEST(NoAllocation, TrackerCallsCopiesAndAssignmentsNeverAllocate) {
    const std::vector<Sample> samples = longSession();
    auto tracker = std::make_unique<PexlanSports>();
    auto spare = std::make_unique<PexlanSports>();
    std::vector<Output> outputs(samples.size());
    alignas(PexlanSports) static unsigned char copyStorage[sizeof(PexlanSports)];

    const long before = allocations.load();
    for (std::size_t i = 0; i < samples.size(); ++i) {
        outputs[i] = feed(*tracker, samples[i]);
        if (i % 1000 == 0) {
            *spare = *tracker;
            PexlanSports* copy = new (copyStorage) PexlanSports(*spare);
            copy->~PexlanSports();
        }
    }
    EXPECT_EQ(allocations.load() - before, 0);

    // The session really exercised the recognisers.
    const std::vector<short> actions = actionsOf(outputs);
    for (short action : {ActionSideNegative, ActionThrust, ActionLiftPositive, ActionRepeat}) {
        EXPECT_NE(std::count(actions.begin(), actions.end(), action), 0) << action;
    }
}

// The input library allocates only when its objects are made: pushing
// reports, tracking them into events, copying, resetting, maps and the C
// calls on existing handles never do.
TEST(NoAllocation, InputAdapterNeverAllocatesAfterConstruction) {
    const std::vector<Sample> samples = longSession();
    std::vector<pexlan_sports::Report> reports;
    std::int64_t t = 0;
    for (std::size_t i = 0; i < samples.size(); ++i) {
        t += 3000 + static_cast<std::int64_t>(i * 7919 % 2000);  // 200 to 333 Hz
        if (i % 700 == 0) {
            t += 100000;  // a dropout
        }
        reports.push_back({i % 300 == 0 ? t - 5000 : t, samples[i].x, samples[i].y, samples[i].z});
    }
    auto input = std::make_unique<pexlan_sports::Session>();
    auto spare = std::make_unique<pexlan_sports::Session>();
    auto pushed = std::make_unique<pexlan_sports::Session>();
    pexlan_sports::Resampler resampler;
    pexlan_sports::TrackedSample chunk[16];
    pexlan_sports::Event events[8];
    std::vector<pexlan_sports::GridSample> grid(2 * reports.size());
    PexlanSportsResampler* handle = pexlan_sports_resampler_create(nullptr, nullptr);
    ASSERT_NE(handle, nullptr);
    std::size_t actionSamples = 0;
    std::size_t written = 0;
    std::size_t eventCount = 0;

    const long before = allocations.load();
    for (std::size_t next = 0; next < reports.size() || input->pending() > 0;) {
        const std::size_t batch = std::min<std::size_t>(37, reports.size() - next);
        const pexlan_sports::SessionProgress done =
            input->process(reports.data() + next, batch, events, 8, chunk, 16);
        next += done.reportsUsed;
        eventCount += done.eventsWritten;
        for (std::size_t i = 0; i < done.samplesTracked; ++i) {
            actionSamples += chunk[i].action != ActionNone;
        }
        if (next % 1000 < batch) {
            *spare = *input;
        }
    }
    resampler.push(reports.data(), reports.size(),
                   [&](const pexlan_sports::GridSample& s) { grid[written++ % grid.size()] = s; });
    for (const pexlan_sports::Report& r : reports) {
        pexlan_sports_resampler_push(
            handle, r.tUs, r.x, r.y, r.z, [](void*, const PexlanSportsGridSample*) {}, nullptr);
        pushed->push(r, [&eventCount](const pexlan_sports::Event&) { ++eventCount; });
    }
    pushed->finish([&eventCount](const pexlan_sports::Event&) { ++eventCount; });
    pexlan_sports::AxisMap map;
    pexlan_sports::AxisMap::byName("sdl", map);
    const int axes[3] = {1, 0, 2};
    const int signs[3] = {1, -1, 1};
    pexlan_sports::AxisMap::custom(axes, signs, 9.80665, map);
    pexlan_sports::AxisMap::parse("-x,-y,+z:opposite", 1.0, map);
    map.apply(reports[0]);
    input->reset();
    resampler.reset();
    EXPECT_EQ(allocations.load() - before, 0);

    pexlan_sports_resampler_destroy(handle);
    EXPECT_GT(written, reports.size() / 4);
    EXPECT_GT(spare->counters().heldGaps, 0u);
    EXPECT_GT(actionSamples, 0u);
    EXPECT_GT(eventCount, 0u);
}

}  // namespace
}  // namespace pexlan::test

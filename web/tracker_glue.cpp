// The entry points the WebAssembly module exports to tracker.js. Plain C
// types only, so the JavaScript side needs no binding generator: a tracker is
// a pointer into the module's memory, and samples and results travel through
// arrays there.
#include <new>

#include "pexlan_sports.h"

extern "C" {

// Null when the module's memory cannot grow to hold another tracker.
PexlanSports* pexlan_web_create() {
    return new (std::nothrow) PexlanSports();
}

// A full snapshot of tracker, or null as for pexlan_web_create().
PexlanSports* pexlan_web_clone(const PexlanSports* tracker) {
    return new (std::nothrow) PexlanSports(*tracker);
}

void pexlan_web_destroy(PexlanSports* tracker) {
    delete tracker;
}

// Runs count samples, interleaved x, y, z in g, through tracker and writes one
// entry of each output array per sample.
void pexlan_web_process(PexlanSports* tracker, const float* xyz, int count, float* deviation,
                        short* action, float* pitch, float* roll) {
    for (int i = 0; i < count; ++i) {
        const float* sample = xyz + 3 * i;
        tracker->pexlanSpors(sample[0], sample[1], sample[2], deviation[i], action[i], pitch[i],
                             roll[i]);
    }
}

}  // extern "C"

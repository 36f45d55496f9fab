#include <pexlan_sports.h>
#include <pexlan_sports_c.h>

#include <cstdio>
#include <memory>

int main() {
    std::unique_ptr<PexlanSports> tracker(new PexlanSports);  // about 82 KB: keep it off the stack
    // x, y, z in g: resting flat, then a short swing along x.
    for (int i = 0; i < 40; ++i) {
        const float swing = i >= 20 && i < 26 ? 2.5f : 0.0f;
        float deviation, pitch, roll;
        short action;
        tracker->pexlanSpors(swing, 0.0f, 1.0f, deviation, action, pitch, roll);
        if (action != ActionNone) {
            std::printf("sample %d: %s\n", i, pexlan_sports_action_name(action));
        }
    }
}

#include <pexlan_sports_c.h>
#include <stdio.h>

int main(void) {
    PexlanSportsTracker* tracker = pexlan_sports_create();
    PexlanSportsResult result;
    int i;
    if (tracker == NULL) {
        return 1;
    }
    /* x, y, z in g: resting flat, then a short swing along x. */
    for (i = 0; i < 40; ++i) {
        const float swing = i >= 20 && i < 26 ? 2.5f : 0.0f;
        pexlan_sports_process(tracker, swing, 0.0f, 1.0f, &result);
        if (result.action != PEXLAN_SPORTS_ACTION_NONE) {
            printf("sample %d: %s\n", i, pexlan_sports_action_name(result.action));
        }
    }
    pexlan_sports_destroy(tracker);
    return 0;
}

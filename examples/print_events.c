/* Prints the events of a steady recording, one "x,y,z" sample per line in g
 * (a header line is skipped), as a game would see them: each event's onset
 * as soon as its first sample is tracked, and its end.
 *
 *   print_events_c < data/sessions/mixed_session.csv */
#include <pexlan_sports_c.h>
#include <pexlan_sports_input_c.h>
#include <stdio.h>

static void print(const PexlanSportsEvent* e) {
    const char* name = pexlan_sports_action_name(e->action);
    if (e->phase == PEXLAN_SPORTS_EVENT_ONSET) {
        printf("sample %4llu: %s\n", (unsigned long long)e->first_index, name);
    } else {
        printf("sample %4llu: %s ends, %llu samples, peak %.2f g\n",
               (unsigned long long)e->last_index, name, (unsigned long long)e->duration_samples,
               (double)e->peak_deviation);
    }
}

int main(void) {
    PexlanSportsSession* session = pexlan_sports_session_create(NULL, NULL);
    PexlanSportsEvent events[2]; /* one sample gives at most two: an end, an onset */
    size_t used, written, tracked, i;
    char line[256];
    float xyz[3];
    int ended;
    if (session == NULL) {
        return 1;
    }
    while (fgets(line, sizeof line, stdin) != NULL) {
        if (sscanf(line, "%f,%f,%f", &xyz[0], &xyz[1], &xyz[2]) == 3) {
            pexlan_sports_session_process_steady(session, NULL, xyz, 1, &used, events, 2,
                                                 &written, NULL, 1, &tracked);
            for (i = 0; i < written; ++i) {
                print(&events[i]);
            }
        }
    }
    /* The event still open when the stream ends. */
    pexlan_sports_session_finish(session, &events[0], &ended);
    if (ended) {
        print(&events[0]);
    }
    pexlan_sports_session_destroy(session);
    return 0;
}

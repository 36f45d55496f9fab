/* CHECK(condition) for the C tests: reports a failed condition with its place
 * and counts it in `failures`, which main() turns into the exit status. */
#ifndef PEXLAN_C_CHECK_H
#define PEXLAN_C_CHECK_H

#include <stdio.h>

static int failures = 0;

#define CHECK(condition)                                                                  \
    do {                                                                                  \
        if (!(condition)) {                                                               \
            fprintf(stderr, "%s:%d: check failed: %s\n", __FILE__, __LINE__, #condition); \
            ++failures;                                                                   \
        }                                                                                 \
    } while (0)

#endif /* PEXLAN_C_CHECK_H */

// A minimal host: feeds a recording to one tracker and prints each recognised
// event with the samples it spans.
//
//   print_events [FILE]    FILE holds one "x,y,z" sample per line, in g (for
//                          example data/sessions/mixed_session.csv);
//                          a header line is skipped. Reads stdin without FILE.
#include <cstdio>
#include <fstream>
#include <iostream>
#include <memory>
#include <sstream>
#include <string>

#include "pexlan_sports.h"
#include "pexlan_sports_c.h"

namespace {

bool parseSample(const std::string& line, float& x, float& y, float& z) {
    std::istringstream fields(line);
    char comma1 = 0, comma2 = 0;
    return static_cast<bool>(fields >> x >> comma1 >> y >> comma2 >> z) && comma1 == ',' &&
           comma2 == ',';
}

int run(std::istream& input) {
    // About 82 KB of state: keep it off the stack.
    auto tracker = std::make_unique<PexlanSports>();
    short current = ActionNone;
    long first = 0;
    long index = 0;
    std::string line;
    bool firstLine = true;
    while (std::getline(input, line)) {
        float x, y, z;
        if (!parseSample(line, x, y, z)) {
            if (firstLine) {
                firstLine = false;
                continue;  // header
            }
            std::fprintf(stderr, "line %ld: expected x,y,z in g\n", index + 2);
            return 2;
        }
        firstLine = false;
        float deviation, pitch, roll;
        short action;
        tracker->pexlanSpors(x, y, z, deviation, action, pitch, roll);
        if (action != current) {
            if (current != ActionNone) {
                std::printf("samples %6ld to %6ld  %s\n", first, index - 1,
                            pexlan_sports_action_name(current));
            }
            current = action;
            first = index;
        }
        ++index;
    }
    if (current != ActionNone) {
        std::printf("samples %6ld to %6ld  %s\n", first, index - 1,
                    pexlan_sports_action_name(current));
    }
    std::printf("%ld samples\n", index);
    return 0;
}

}  // namespace

int main(int argc, char** argv) {
    if (argc > 2) {
        std::fprintf(stderr, "usage: %s [FILE]\n", argv[0]);
        return 2;
    }
    if (argc == 1) {
        return run(std::cin);
    }
    std::ifstream file(argv[1]);
    if (!file) {
        std::fprintf(stderr, "%s: cannot open\n", argv[1]);
        return 2;
    }
    return run(file);
}

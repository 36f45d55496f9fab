#include "report_recorder.h"

#include "number_text.h"

namespace pexlan::live {

ReportRecorder::ReportRecorder(const std::string& path) : output_(path, "pexlan-live") {
    output_.write("t_us,x,y,z\n");
}

void ReportRecorder::add(std::uint64_t timeUs, const float g[3]) {
    line_ = std::to_string(timeUs);
    for (int axis = 0; axis < 3; ++axis) {
        line_ += ',';
        tools::appendFloat(line_, g[axis]);
    }
    line_ += '\n';
    output_.write(line_);
}

}  // namespace pexlan::live

#include "timeline_svg.h"

#include <algorithm>
#include <cmath>
#include <cstdarg>
#include <cstdio>

namespace pexlan::replay {

namespace {
// Page layout, px.
constexpr int pageWidth = 1200;
constexpr int plotLeft = 84;
constexpr int panelGap = 46;  // from one panel's bottom to the next one's top
constexpr int firstPanelTop = 96;
constexpr int accelerationHeight = 190;
constexpr int deviationHeight = 110;
constexpr int attitudeHeight = 150;
constexpr int actionStripHeight = 26;
constexpr int targetYTicks = 5;
constexpr int targetXTicks = 10;

constexpr double pi = 3.141592653589793;
constexpr double minimumAccelerationSpan = 1.1;  // g: rest at any orientation fits
constexpr double minimumDeviationTop = 0.5;      // g
constexpr float bandOpacity = 0.16f;             // action bands behind the curves

const char* const fontFamily = "DejaVu Sans, Helvetica, Arial, sans-serif";

struct SeriesStyle {
    const char* name;
    const char* colour;
};

constexpr SeriesStyle seriesStyles[Timeline::SeriesCount] = {
    {"x", "#d62728"},         {"y", "#2ca02c"},     {"z", "#1f77b4"},
    {"deviation", "#444444"}, {"pitch", "#9467bd"}, {"roll", "#17a2b8"},
};

// Colours of action codes 1 to 6; pairs of one hue for the two directions of
// an axis.
constexpr const char* actionColours[actionCodeCount] = {
    "none", "#4e79a7", "#a0cbe8", "#59a14f", "#8cd17d", "#e15759", "#f28e2b",
};

#if defined(__GNUC__)
void appendf(std::string& out, const char* format, ...) __attribute__((format(printf, 2, 3)));
#endif
void appendf(std::string& out, const char* format, ...) {
    char text[512];
    va_list args;
    va_start(args, format);
    const int length = std::vsnprintf(text, sizeof text, format, args);
    va_end(args);
    if (length > 0) {
        out.append(text, std::min<std::size_t>(static_cast<std::size_t>(length), sizeof text - 1));
    }
}

// Text safe inside an XML element or attribute: markup characters escaped,
// and bytes outside printable ASCII (a file name need not be UTF-8) as '?'.
std::string xmlText(const std::string& text) {
    std::string escaped;
    for (const char c : text) {
        switch (c) {
            case '&':
                escaped += "&amp;";
                break;
            case '<':
                escaped += "&lt;";
                break;
            case '>':
                escaped += "&gt;";
                break;
            case '"':
                escaped += "&quot;";
                break;
            default:
                escaped += c >= 0x20 && c < 0x7f ? c : '?';
        }
    }
    return escaped;
}

// 1, 2 or 5 times a power of ten, near span / count.
double niceStep(double span, int count) {
    const double raw = span / count;
    const double power = std::pow(10.0, std::floor(std::log10(raw)));
    for (const double factor : {1.0, 2.0, 5.0}) {
        if (raw <= factor * power) {
            return factor * power;
        }
    }
    return 10 * power;
}

struct Axis {
    double low, high;  // values at the bottom and top of the panel
    double step;       // between gridlines
};

// A range widened to whole steps.
Axis niceAxis(double low, double high) {
    const double step = niceStep(high - low, targetYTicks);
    return {std::floor(low / step) * step, std::ceil(high / step) * step, step};
}

struct Panel {
    const char* title;
    int top;
    int height;
    Axis axis;
    std::vector<Timeline::Series> series;  // the curves drawn in it
    bool angular;                          // gridlines at halves of pi

    double yOf(double value) const {
        return top + height * (axis.high - value) / (axis.high - axis.low);
    }
};

std::string tickLabel(double value, double step) {
    char text[32];
    const int decimals = step >= 1 ? 0 : static_cast<int>(std::ceil(-std::log10(step) - 1e-9));
    std::snprintf(text, sizeof text, "%.*f", decimals, std::fabs(value) < step / 2 ? 0.0 : value);
    return text;
}

// Radians on the pitch and roll panel, in halves of pi.
std::string angleLabel(double value) {
    static const char* const labels[] = {"-\u03c0", "-\u03c0/2", "0", "\u03c0/2", "\u03c0"};
    return labels[static_cast<int>(std::lround(value / (pi / 2))) + 2];
}

// Sample indices: 250000 as "250k", 3000000 as "3M".
std::string countLabel(double value, double step) {
    char text[32];
    if (step >= 1e6) {
        std::snprintf(text, sizeof text, "%gM", value / 1e6);
    } else if (step >= 1e3) {
        std::snprintf(text, sizeof text, "%gk", value / 1e3);
    } else {
        std::snprintf(text, sizeof text, "%.0f", value);
    }
    return text;
}

class TimelineDrawing {
  public:
    TimelineDrawing(const Timeline& timeline, const ActionTally& tally)
        : timeline_(timeline), tally_(tally), columns_(timeline.columns()) {}

    std::string draw(const std::string& sourceName) {
        const Panel acceleration = accelerationPanel();
        const Panel deviation = deviationPanel(acceleration);
        const Panel attitude = attitudePanel(deviation);
        const int stripTop = attitude.top + attitude.height + panelGap;
        const int axisTop = stripTop + actionStripHeight;
        const int legendTop = axisTop + 52;
        const int pageHeight = legendTop + 30;

        appendf(svg_,
                "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n"
                "<svg xmlns=\"http://www.w3.org/2000/svg\" width=\"%d\" height=\"%d\" "
                "viewBox=\"0 0 %d %d\" font-family=\"%s\">\n"
                "<rect width=\"100%%\" height=\"100%%\" fill=\"#ffffff\"/>\n",
                pageWidth, pageHeight, pageWidth, pageHeight, fontFamily);
        drawHeading(sourceName);
        for (const Panel* panel : {&acceleration, &deviation, &attitude}) {
            drawPanel(*panel);
        }
        drawActionStrip(stripTop);
        drawSampleAxis(firstPanelTop, axisTop);
        drawActionLegend(legendTop);
        svg_ += "</svg>\n";
        return std::move(svg_);
    }

  private:
    double xOfSample(double index) const {
        const double samples = std::max<double>(1, timeline_.samples());
        return plotLeft + Timeline::plotWidth * index / samples;
    }
    double columnLeft(std::size_t column) const {
        return xOfSample(static_cast<double>(column * timeline_.samplesPerColumn()));
    }
    double columnRight(std::size_t column) const {
        const double end = static_cast<double>((column + 1) * timeline_.samplesPerColumn());
        return xOfSample(std::min(end, static_cast<double>(timeline_.samples())));
    }
    double columnCentre(std::size_t column) const {
        return (columnLeft(column) + columnRight(column)) / 2;
    }

    // The lowest and highest finite value of some curves.
    Timeline::Extent extentOf(std::initializer_list<Timeline::Series> series) const {
        Timeline::Extent all;
        for (const Timeline::Column& column : columns_) {
            for (const Timeline::Series s : series) {
                all.merge(column.series[s]);
            }
        }
        return all;
    }

    Panel accelerationPanel() const {
        const Timeline::Extent e =
            extentOf({Timeline::SmoothX, Timeline::SmoothY, Timeline::SmoothZ});
        const double low = e.empty() ? -minimumAccelerationSpan
                                     : std::min<double>(e.low, -minimumAccelerationSpan);
        const double high =
            e.empty() ? minimumAccelerationSpan : std::max<double>(e.high, minimumAccelerationSpan);
        return {"Smoothed acceleration (g)",
                firstPanelTop,
                accelerationHeight,
                niceAxis(low, high),
                {Timeline::SmoothX, Timeline::SmoothY, Timeline::SmoothZ},
                false};
    }

    Panel deviationPanel(const Panel& above) const {
        const Timeline::Extent e = extentOf({Timeline::Deviation});
        const double high =
            e.empty() ? minimumDeviationTop : std::max<double>(e.high, minimumDeviationTop);
        return {"Deviation from 1 g (g)", above.top + above.height + panelGap,
                deviationHeight,          niceAxis(0, high),
                {Timeline::Deviation},    false};
    }

    Panel attitudePanel(const Panel& above) const {
        return {"Pitch and roll (rad)", above.top + above.height + panelGap, attitudeHeight,
                {-pi, pi, pi / 2},      {Timeline::Pitch, Timeline::Roll},   true};
    }

    void drawHeading(const std::string& sourceName) {
        std::uint64_t events = 0;
        for (const std::uint64_t count : tally_.eventsPerAction) {
            events += count;
        }
        appendf(svg_,
                "<text x=\"%d\" y=\"30\" font-size=\"17\" font-weight=\"bold\" "
                "fill=\"#222\">%s</text>\n",
                plotLeft, xmlText(sourceName).c_str());
        std::string detail =
            std::to_string(timeline_.samples()) + " samples, " + std::to_string(events) + " events";
        if (timeline_.samplesPerColumn() > 1) {
            detail += "; each column of the curves spans " +
                      std::to_string(timeline_.samplesPerColumn()) +
                      " samples: a line through their mean, over a band from their minimum "
                      "to their maximum";
        }
        appendf(svg_, "<text x=\"%d\" y=\"54\" font-size=\"12\" fill=\"#666\">%s</text>\n",
                plotLeft, detail.c_str());
    }

    void drawPanel(const Panel& panel) {
        const int right = plotLeft + Timeline::plotWidth;
        appendf(svg_,
                "<text x=\"%d\" y=\"%d\" font-size=\"13\" font-weight=\"bold\" "
                "fill=\"#333\">%s</text>\n",
                plotLeft, panel.top - 10, panel.title);
        appendf(svg_,
                "<rect x=\"%d\" y=\"%d\" width=\"%d\" height=\"%d\" fill=\"#fbfbfb\" "
                "stroke=\"#c8c8c8\"/>\n",
                plotLeft, panel.top, Timeline::plotWidth, panel.height);
        drawActionBands(panel.top, panel.height, bandOpacity);
        const int ticks =
            static_cast<int>(std::lround((panel.axis.high - panel.axis.low) / panel.axis.step));
        for (int i = 0; i <= ticks; ++i) {
            const double value = panel.axis.low + i * panel.axis.step;
            const double y = panel.yOf(value);
            const bool zero = std::fabs(value) < panel.axis.step / 2;
            appendf(
                svg_,
                "<line x1=\"%d\" y1=\"%.1f\" x2=\"%d\" y2=\"%.1f\" stroke=\"%s\"/>\n"
                "<text x=\"%d\" y=\"%.1f\" font-size=\"11\" fill=\"#555\" "
                "text-anchor=\"end\">%s</text>\n",
                plotLeft, y, right, y, zero ? "#b0b0b0" : "#e6e6e6", plotLeft - 6, y + 4,
                (panel.angular ? angleLabel(value) : tickLabel(value, panel.axis.step)).c_str());
        }
        drawCurves(panel);
        if (panel.series.size() > 1) {  // a single curve is named by the title
            drawSeriesLegend(panel);
        }
    }

    void drawSeriesLegend(const Panel& panel) {
        double x = plotLeft + Timeline::plotWidth;
        for (auto s = panel.series.rbegin(); s != panel.series.rend(); ++s) {
            const SeriesStyle& style = seriesStyles[*s];
            x -= 22 + 7.5 * std::char_traits<char>::length(style.name);
            appendf(svg_,
                    "<line x1=\"%.1f\" y1=\"%d\" x2=\"%.1f\" y2=\"%d\" stroke=\"%s\" "
                    "stroke-width=\"3\"/>\n"
                    "<text x=\"%.1f\" y=\"%d\" font-size=\"12\" fill=\"#333\">%s</text>\n",
                    x, panel.top - 14, x + 14, panel.top - 14, style.colour, x + 18, panel.top - 10,
                    style.name);
        }
    }

    // Consecutive columns of one shown action, as one rectangle each.
    void drawActionBands(int top, int height, float opacity) {
        std::size_t start = 0;
        while (start < columns_.size()) {
            const short action = columns_[start].shownAction();
            std::size_t end = start + 1;
            while (end < columns_.size() && columns_[end].shownAction() == action) {
                ++end;
            }
            if (action != ActionNone) {
                const double left = columnLeft(start);
                const double width = std::max(columnRight(end - 1) - left, 1.0);
                appendf(svg_,
                        "<rect x=\"%.2f\" y=\"%d\" width=\"%.2f\" height=\"%d\" fill=\"%s\" "
                        "fill-opacity=\"%.2f\"/>\n",
                        left, top, width, height, actionColours[action], opacity);
            }
            start = end;
        }
    }

    // Each curve as a line through the mean of every column, over a pale
    // band from the column's lowest to its highest value when the column
    // spans several samples; broken where a column saw no finite value.
    void drawCurves(const Panel& panel) {
        appendf(svg_,
                "<clipPath id=\"clip%d\"><rect x=\"%d\" y=\"%d\" width=\"%d\" "
                "height=\"%d\"/></clipPath>\n<g clip-path=\"url(#clip%d)\">\n",
                panel.top, plotLeft, panel.top, Timeline::plotWidth, panel.height, panel.top);
        const bool decimated = timeline_.samplesPerColumn() > 1;
        for (const Timeline::Series s : panel.series) {
            const char* colour = seriesStyles[s].colour;
            if (decimated) {
                appendf(svg_, "<path fill=\"%s\" fill-opacity=\"0.28\" d=\"", colour);
                forEachRun(s, [&](std::size_t start, std::size_t end) {
                    appendBand(panel, s, start, end);
                });
                svg_ += "\"/>\n";
            }
            appendf(svg_,
                    "<path fill=\"none\" stroke=\"%s\" stroke-width=\"1.3\" "
                    "stroke-linejoin=\"round\" d=\"",
                    colour);
            forEachRun(s, [&](std::size_t start, std::size_t end) {
                appendMeanLine(panel, s, start, end);
            });
            svg_ += "\"/>\n";
        }
        svg_ += "</g>\n";
    }

    // Calls draw(start, end) for every run of columns with finite values of s.
    template <typename Draw>
    void forEachRun(Timeline::Series s, Draw draw) const {
        std::size_t start = 0;
        while (start < columns_.size()) {
            std::size_t end = start;
            while (end < columns_.size() && !columns_[end].series[s].empty()) {
                ++end;
            }
            if (end > start) {
                draw(start, end);
            }
            start = end + 1;
        }
    }

    void appendBand(const Panel& panel, Timeline::Series s, std::size_t start, std::size_t end) {
        for (std::size_t c = start; c < end; ++c) {
            appendf(svg_, "%s%.1f %.1f", c == start ? "M" : " L", columnCentre(c),
                    panel.yOf(columns_[c].series[s].high));
        }
        for (std::size_t c = end; c-- > start;) {
            appendf(svg_, " L%.1f %.1f", columnCentre(c), panel.yOf(columns_[c].series[s].low));
        }
        svg_ += "Z";
    }

    void appendMeanLine(const Panel& panel, Timeline::Series s, std::size_t start,
                        std::size_t end) {
        // A lone column still shows, as a short tick.
        const double halfTick = end - start == 1 ? 1.0 : 0.0;
        for (std::size_t c = start; c < end; ++c) {
            appendf(svg_, "%s%.1f %.1f", c == start ? "M" : " L", columnCentre(c) - halfTick,
                    panel.yOf(columns_[c].series[s].mean()));
        }
        if (halfTick > 0) {
            appendf(svg_, " L%.1f %.1f", columnCentre(start) + halfTick,
                    panel.yOf(columns_[start].series[s].mean()));
        }
    }

    void drawActionStrip(int top) {
        appendf(svg_,
                "<text x=\"%d\" y=\"%d\" font-size=\"13\" font-weight=\"bold\" "
                "fill=\"#333\">Action</text>\n"
                "<rect x=\"%d\" y=\"%d\" width=\"%d\" height=\"%d\" fill=\"#fbfbfb\" "
                "stroke=\"#c8c8c8\"/>\n",
                plotLeft, top - 10, plotLeft, top, Timeline::plotWidth, actionStripHeight);
        drawActionBands(top, actionStripHeight, 1.0f);
    }

    // Gridlines at round sample indices through every panel, labelled below
    // the action strip.
    void drawSampleAxis(int top, int axisTop) {
        const double samples = static_cast<double>(timeline_.samples());
        const double step = niceStep(std::max(samples, 1.0), targetXTicks);
        for (double index = 0; index <= samples; index += step) {
            const double x = xOfSample(index);
            appendf(svg_,
                    "<line x1=\"%.1f\" y1=\"%d\" x2=\"%.1f\" y2=\"%d\" stroke=\"#000\" "
                    "stroke-opacity=\"0.07\"/>\n"
                    "<text x=\"%.1f\" y=\"%d\" font-size=\"11\" fill=\"#555\" "
                    "text-anchor=\"middle\">%s</text>\n",
                    x, top, x, axisTop + 4, x, axisTop + 17, countLabel(index, step).c_str());
        }
        appendf(svg_,
                "<text x=\"%d\" y=\"%d\" font-size=\"12\" fill=\"#333\" "
                "text-anchor=\"middle\">sample index</text>\n",
                plotLeft + Timeline::plotWidth / 2, axisTop + 36);
    }

    // One slot per action code: its colour, code, name and event count;
    // greyed out when the action never occurred.
    void drawActionLegend(int top) {
        constexpr int titleWidth = 124;  // px
        appendf(svg_,
                "<text x=\"%d\" y=\"%d\" font-size=\"12\" font-weight=\"bold\" "
                "fill=\"#333\">Events per action</text>\n",
                plotLeft, top);
        const double slotWidth =
            static_cast<double>(Timeline::plotWidth - titleWidth) / (actionCodeCount - 1);
        for (short action = 1; action < actionCodeCount; ++action) {
            const double x = plotLeft + titleWidth + (action - 1) * slotWidth;
            const std::uint64_t events = tally_.eventsPerAction[action];
            appendf(svg_,
                    "<rect x=\"%.1f\" y=\"%d\" width=\"14\" height=\"14\" fill=\"%s\" "
                    "fill-opacity=\"%s\"/>\n"
                    "<text x=\"%.1f\" y=\"%d\" font-size=\"12\" fill=\"%s\">%d %s: "
                    "%llu</text>\n",
                    x, top - 11, actionColours[action], events > 0 ? "1" : "0.35", x + 19, top,
                    events > 0 ? "#333" : "#999", action, actionName(action),
                    static_cast<unsigned long long>(events));
        }
    }

    const Timeline& timeline_;
    const ActionTally& tally_;
    const std::vector<Timeline::Column>& columns_;
    std::string svg_;
};
}  // namespace

void Timeline::Extent::add(float value) {
    if (std::isfinite(value)) {
        low = std::min(low, value);
        high = std::max(high, value);
        sum += value;
        ++count;
    }
}

void Timeline::Extent::merge(const Extent& other) {
    low = std::min(low, other.low);
    high = std::max(high, other.high);
    sum += other.sum;
    count += other.count;
}

short Timeline::Column::shownAction() const {
    short shown = ActionNone;
    for (short action = 1; action < actionCodeCount; ++action) {
        if (actionSamples[action] > actionSamples[shown] ||
            (shown == ActionNone && actionSamples[action] > 0)) {
            shown = action;
        }
    }
    return shown;
}

void Timeline::add(const TrackedSample& sample) {
    if (samples_ == columns_.size() * samplesPerColumn_) {  // every column is full
        if (columns_.size() == static_cast<std::size_t>(plotWidth)) {
            mergeColumnPairs();
        }
        columns_.emplace_back();
    }
    Column& column = columns_.back();
    for (int axis = 0; axis < 3; ++axis) {
        column.series[SmoothX + axis].add(sample.smoothed[axis]);
    }
    column.series[Deviation].add(sample.deviation);
    column.series[Pitch].add(sample.pitch);
    column.series[Roll].add(sample.roll);
    if (sample.action >= 0 && sample.action < actionCodeCount) {
        ++column.actionSamples[sample.action];
    }
    ++samples_;
}

void Timeline::mergeColumnPairs() {
    for (std::size_t i = 0; i < columns_.size() / 2; ++i) {
        Column merged = columns_[2 * i];
        const Column& second = columns_[2 * i + 1];
        for (int s = 0; s < SeriesCount; ++s) {
            merged.series[s].merge(second.series[s]);
        }
        for (int a = 0; a < actionCodeCount; ++a) {
            merged.actionSamples[a] += second.actionSamples[a];
        }
        columns_[i] = merged;
    }
    columns_.resize(columns_.size() / 2);
    samplesPerColumn_ *= 2;
}

std::string Timeline::svg(const std::string& sourceName, const ActionTally& tally) const {
    return TimelineDrawing(*this, tally).draw(sourceName);
}

}  // namespace pexlan::replay

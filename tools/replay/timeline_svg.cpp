#include "timeline_svg.h"

#include <algorithm>
#include <cmath>
#include <cstdarg>
#include <cstdio>
#include <cstring>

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
constexpr int actionLaneHeight = 10;  // px
constexpr int actionStripHeight = actionLaneHeight * (actionCodeCount - 1);
constexpr int targetYTicks = 5;
constexpr int targetXTicks = 10;

constexpr double pi = 3.141592653589793;
constexpr double minimumAccelerationSpan = 1.1;  // g: rest at any orientation fits
constexpr double minimumDeviationTop = 0.5;      // g
constexpr float bandOpacity = 0.16f;             // action bands behind the curves

// A curve's typical range is the 10th to the 90th percentile of its columns'
// extremes, widened to the panel's minimum. Values further from it than
// outlierSpans times its width are outliers: the axis ends short of them and
// they are clipped. A handheld controller's strokes, a few g, stay far
// inside; a glitch of 1e30 does not.
constexpr double typicalLowQuantile = 0.1;
constexpr double typicalHighQuantile = 0.9;
constexpr double outlierSpans = 10;
constexpr double offPanel = 2;  // px: clipped points are drawn this far past an edge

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
const char* const severalActionsColour = "#808080";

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
    double step;       // between gridlines, which sit at whole multiples of it
};

// A range whose ends are widened to whole steps, except a clipped end, which
// stays where the clipping is.
Axis niceAxis(double low, double high, bool keepLow = false, bool keepHigh = false) {
    const double step = niceStep(high - low, targetYTicks);
    return {keepLow ? low : std::floor(low / step) * step,
            keepHigh ? high : std::ceil(high / step) * step, step};
}

// What a panel leaves out: values beyond its axis, and values not finite.
struct Omitted {
    std::uint64_t clipped = 0;
    std::uint64_t nonFinite = 0;
};

struct Panel {
    const char* title;
    int top;
    int height;
    Axis axis;
    std::vector<Timeline::Series> series;  // the curves drawn in it
    bool angular;                          // gridlines at halves of pi
    Omitted omitted;

    // A value's height, held just past the panel's edge when it lies beyond,
    // so that an outlier draws as a line leaving the panel and its
    // coordinates stay short.
    double yOf(double value) const {
        const double y = top + height * (axis.high - value) / (axis.high - axis.low);
        return std::clamp(y, top - offPanel, top + height + offPanel);
    }
};

// A number on an axis whose gridlines are `step` apart: with as many decimals
// as the step needs, or, far from 1, as a short mantissa and exponent
// ("2.5e30"), so that no label runs to dozens of digits.
std::string compactNumber(double value, double step) {
    constexpr double largestPlain = 1e5;
    constexpr int mostDecimals = 4;
    if (std::fabs(value) < step / 2) {
        return "0";
    }
    char text[32];
    const int stepExponent = static_cast<int>(std::floor(std::log10(step) + 1e-9));
    if (std::fabs(value) < largestPlain && -stepExponent <= mostDecimals) {
        std::snprintf(text, sizeof text, "%.*f", std::max(0, -stepExponent), value);
        return text;
    }
    const int valueExponent = static_cast<int>(std::floor(std::log10(std::fabs(value))));
    const int digits = std::clamp(valueExponent - stepExponent, 0, 2);
    std::snprintf(text, sizeof text, "%.*e", digits, value);
    // "2.5e+30" as "2.5e30" and "1e-05" as "1e-5".
    std::string label = text;
    const std::size_t e = label.find('e');
    std::size_t digitsStart = e + 1;
    if (label[digitsStart] == '+') {
        label.erase(digitsStart, 1);
    } else if (label[digitsStart] == '-') {
        ++digitsStart;
    }
    while (label.size() > digitsStart + 1 && label[digitsStart] == '0') {
        label.erase(digitsStart, 1);
    }
    return label;
}

// Radians on the pitch and roll panel, in halves of pi.
std::string angleLabel(double value) {
    static const char* const labels[] = {"-\u03c0", "-\u03c0/2", "0", "\u03c0/2", "\u03c0"};
    return labels[static_cast<int>(std::lround(value / (pi / 2))) + 2];
}

// Sample indices in the unit that suits the whole count: 250000 of 3 million
// as "0.25M".
std::string countLabel(double value, double step, double samples) {
    static const struct {
        double size;
        const char* suffix;
    } units[] = {{1e12, "T"}, {1e9, "G"}, {1e6, "M"}, {1e3, "k"}};
    for (const auto& unit : units) {
        if (samples >= unit.size && value > 0) {
            return compactNumber(value / unit.size, step / unit.size) + unit.suffix;
        }
    }
    return compactNumber(value, std::max(step, 1.0));
}

// The typical range of some values: the given quantile, found in a copy.
double quantile(std::vector<double> values, double fraction) {
    const auto rank =
        static_cast<std::ptrdiff_t>(fraction * static_cast<double>(values.size() - 1));
    std::nth_element(values.begin(), values.begin() + rank, values.end());
    return values[static_cast<std::size_t>(rank)];
}

// One end of an axis. Both ends are fitted alike: the top to the columns'
// highs, the bottom to their lows negated, so that `reach` is the top, or
// the bottom negated.
struct AxisEnd {
    double reach;  // how far the axis goes: at least `typical`
    bool clipped;  // values beyond `reach` exist and are clipped
    int exponent;  // when clipped: reach is 2^exponent
};

// Fits the end to every extreme within the outlier limit. When some lie
// beyond it, the end is the power of two just past the largest extreme
// within: the census then counts exactly the values clipped. `typical`, the
// typical range's end on this side, is positive: the panels' minimum ranges
// reach past 0 on every side that can be clipped.
AxisEnd fitEnd(const std::vector<double>& extremes, double typical, double typicalSpan) {
    const double limit = typical + outlierSpans * typicalSpan;
    double within = typical;
    bool beyond = false;
    for (const double e : extremes) {
        if (e > limit) {
            beyond = true;
        } else {
            within = std::max(within, e);
        }
    }
    if (!beyond) {
        return {within, false, 0};
    }
    const int exponent = static_cast<int>(std::floor(std::log2(within))) + 1;
    return {std::ldexp(1.0, exponent), true, exponent};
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
        const double samples = std::max(1.0, static_cast<double>(timeline_.samples()));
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

    // The axis of some curves: fitted to their values and widened to at
    // least floorLow to floorHigh, with outliers on either side clipped; the
    // low end stays at floorLow when `fixedLow`.
    std::pair<Axis, Omitted> robustAxis(std::initializer_list<Timeline::Series> series,
                                        double floorLow, double floorHigh, bool fixedLow) const {
        Omitted omitted;
        std::vector<double> lows;
        std::vector<double> highs;
        for (const Timeline::Series s : series) {
            omitted.nonFinite += timeline_.census(s).nonFinite;
            for (const Timeline::Column& column : columns_) {
                if (!column.series[s].empty()) {
                    lows.push_back(column.series[s].low);
                    highs.push_back(column.series[s].high);
                }
            }
        }
        if (highs.empty()) {
            return {niceAxis(floorLow, floorHigh), omitted};
        }
        const double typicalLow = std::min(floorLow, quantile(lows, typicalLowQuantile));
        const double typicalHigh = std::max(floorHigh, quantile(highs, typicalHighQuantile));
        const double typicalSpan = typicalHigh - typicalLow;
        const AxisEnd top = fitEnd(highs, typicalHigh, typicalSpan);
        for (double& low : lows) {
            low = -low;
        }
        const AxisEnd bottom =
            fixedLow ? AxisEnd{-floorLow, false, 0} : fitEnd(lows, -typicalLow, typicalSpan);
        for (const Timeline::Series s : series) {
            const Timeline::Census& census = timeline_.census(s);
            omitted.clipped += (top.clipped ? census.atLeast(top.exponent) : 0) +
                               (bottom.clipped ? census.atMost(bottom.exponent) : 0);
        }
        return {niceAxis(-bottom.reach, top.reach, bottom.clipped, top.clipped), omitted};
    }

    Panel accelerationPanel() const {
        const std::initializer_list<Timeline::Series> series = {
            Timeline::SmoothX, Timeline::SmoothY, Timeline::SmoothZ};
        const auto [axis, omitted] =
            robustAxis(series, -minimumAccelerationSpan, minimumAccelerationSpan, false);
        return {"Smoothed acceleration (g)",
                firstPanelTop,
                accelerationHeight,
                axis,
                series,
                false,
                omitted};
    }

    Panel deviationPanel(const Panel& above) const {
        const auto [axis, omitted] =
            robustAxis({Timeline::Deviation}, 0, minimumDeviationTop, true);
        return {"Deviation from 1 g (g)",
                above.top + above.height + panelGap,
                deviationHeight,
                axis,
                {Timeline::Deviation},
                false,
                omitted};
    }

    Panel attitudePanel(const Panel& above) const {
        Omitted omitted;
        for (const Timeline::Series s : {Timeline::Pitch, Timeline::Roll}) {
            omitted.nonFinite += timeline_.census(s).nonFinite;
        }
        return {"Pitch and roll (rad)",
                above.top + above.height + panelGap,
                attitudeHeight,
                {-pi, pi, pi / 2},
                {Timeline::Pitch, Timeline::Roll},
                true,
                omitted};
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
        drawOmittedNote(panel);
        appendf(svg_,
                "<rect x=\"%d\" y=\"%d\" width=\"%d\" height=\"%d\" fill=\"#fbfbfb\" "
                "stroke=\"#c8c8c8\"/>\n",
                plotLeft, panel.top, Timeline::plotWidth, panel.height);
        drawActionBands(panel.top, panel.height);
        const Axis& axis = panel.axis;
        const auto first = static_cast<long long>(std::ceil(axis.low / axis.step - 1e-9));
        const auto last = static_cast<long long>(std::floor(axis.high / axis.step + 1e-9));
        for (long long i = first; i <= last; ++i) {
            const double value = static_cast<double>(i) * axis.step;
            const double y = panel.yOf(value);
            appendf(svg_,
                    "<line x1=\"%d\" y1=\"%.1f\" x2=\"%d\" y2=\"%.1f\" stroke=\"%s\"/>\n"
                    "<text class=\"value-tick\" x=\"%d\" y=\"%.1f\" font-size=\"11\" "
                    "fill=\"#555\" text-anchor=\"end\">%s</text>\n",
                    plotLeft, y, right, y, i == 0 ? "#b0b0b0" : "#e6e6e6", plotLeft - 6, y + 4,
                    (panel.angular ? angleLabel(value) : compactNumber(value, axis.step)).c_str());
        }
        drawCurves(panel);
        if (panel.series.size() > 1) {  // a single curve is named by the title
            drawSeriesLegend(panel);
        }
    }

    // Beside the title, what the panel does not show.
    void drawOmittedNote(const Panel& panel) {
        std::string note;
        if (panel.omitted.clipped > 0) {
            note = std::to_string(panel.omitted.clipped) +
                   " values outside the range are clipped at its edge";
        }
        if (panel.omitted.nonFinite > 0) {
            note += std::string(note.empty() ? "" : "; ") +
                    std::to_string(panel.omitted.nonFinite) + " values not finite are not drawn";
        }
        if (note.empty()) {
            return;
        }
        constexpr double titleCharWidth = 8;  // px, bold at 13 px
        appendf(svg_,
                "<text class=\"omitted-note\" x=\"%.0f\" y=\"%d\" font-size=\"12\" "
                "fill=\"#b03000\">%s</text>\n",
                plotLeft + titleCharWidth * static_cast<double>(std::strlen(panel.title)) + 12,
                panel.top - 10, note.c_str());
    }

    void drawSeriesLegend(const Panel& panel) {
        constexpr double legendCharWidth = 7.5;  // px, at 12 px
        constexpr double legendKeyWidth = 22;    // px: a 14 px line, 4 px to its name, 4 px after
        double x = plotLeft + Timeline::plotWidth;
        for (auto s = panel.series.rbegin(); s != panel.series.rend(); ++s) {
            const SeriesStyle& style = seriesStyles[*s];
            x -= legendKeyWidth +
                 legendCharWidth * static_cast<double>(std::char_traits<char>::length(style.name));
            appendf(svg_,
                    "<line x1=\"%.1f\" y1=\"%d\" x2=\"%.1f\" y2=\"%d\" stroke=\"%s\" "
                    "stroke-width=\"3\"/>\n"
                    "<text x=\"%.1f\" y=\"%d\" font-size=\"12\" fill=\"#333\">%s</text>\n",
                    x, panel.top - 14, x + 14, panel.top - 14, style.colour, x + 18, panel.top - 10,
                    style.name);
        }
    }

    // Calls draw(start, end, value) for every run of consecutive columns,
    // start to end - 1, for which key(column) gives one value other than
    // `skip`.
    template <typename Key, typename Draw>
    void forEachColumnRun(Key key, decltype(key(Timeline::Column())) skip, Draw draw) const {
        std::size_t start = 0;
        while (start < columns_.size()) {
            const auto value = key(columns_[start]);
            std::size_t end = start + 1;
            while (end < columns_.size() && key(columns_[end]) == value) {
                ++end;
            }
            if (value != skip) {
                draw(start, end, value);
            }
            start = end;
        }
    }

    // A rectangle over columns start to end - 1, at least a pixel wide.
    void appendColumnsRect(std::size_t start, std::size_t end, double top, double height,
                           const char* colour, const std::string& attributes) {
        const double left = columnLeft(start);
        const double width = std::max(columnRight(end - 1) - left, 1.0);
        appendf(svg_,
                "<rect%s x=\"%.2f\" y=\"%.1f\" width=\"%.2f\" height=\"%.1f\" "
                "fill=\"%s\"/>\n",
                attributes.c_str(), left, top, width, height, colour);
    }

    // Behind the curves, each run of columns of one shown action in its
    // colour, or grey where the columns mix several.
    void drawActionBands(int top, int height) {
        appendf(svg_, "<g fill-opacity=\"%.2f\">\n", bandOpacity);
        forEachColumnRun([](const Timeline::Column& c) { return c.shownAction(); }, ActionNone,
                         [&](std::size_t start, std::size_t end, short action) {
                             appendColumnsRect(start, end, top, height,
                                               action == Timeline::severalActions
                                                   ? severalActionsColour
                                                   : actionColours[action],
                                               "");
                         });
        svg_ += "</g>\n";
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

    // One lane per action, marked wherever any sample of a column reported
    // it: however thinned the columns, no kind of event hides another.
    void drawActionStrip(int top) {
        appendf(svg_,
                "<text x=\"%d\" y=\"%d\" font-size=\"13\" font-weight=\"bold\" "
                "fill=\"#333\">Actions</text>\n"
                "<text x=\"%d\" y=\"%d\" font-size=\"12\" fill=\"#666\">one lane per "
                "action, marked wherever a sample reported it</text>\n"
                "<rect x=\"%d\" y=\"%d\" width=\"%d\" height=\"%d\" fill=\"#fbfbfb\" "
                "stroke=\"#c8c8c8\"/>\n",
                plotLeft, top - 10, plotLeft + 64, top - 10, plotLeft, top, Timeline::plotWidth,
                actionStripHeight);
        for (short action = 1; action < actionCodeCount; ++action) {
            const double laneTop = top + (action - 1) * actionLaneHeight;
            appendf(svg_,
                    "<text x=\"%d\" y=\"%.1f\" font-size=\"9\" fill=\"#555\" "
                    "text-anchor=\"end\">%s</text>\n",
                    plotLeft - 6, laneTop + actionLaneHeight - 1, actionName(action));
            const std::string attributes =
                " class=\"action-lane\" data-action=\"" + std::to_string(action) + "\"";
            forEachColumnRun([action](const Timeline::Column& c) { return c.reported(action); },
                             false,
                             [&](std::size_t start, std::size_t end, bool) {
                                 appendColumnsRect(start, end, laneTop, actionLaneHeight,
                                                   actionColours[action], attributes);
                             });
        }
    }

    // Gridlines at round sample indices through every panel, labelled below
    // the action strip.
    void drawSampleAxis(int top, int axisTop) {
        const double samples = static_cast<double>(timeline_.samples());
        const double step = niceStep(std::max(samples, 1.0), targetXTicks);
        for (double tick = 0; tick * step <= samples; ++tick) {
            const double index = tick * step;
            const double x = xOfSample(index);
            appendf(svg_,
                    "<line x1=\"%.1f\" y1=\"%d\" x2=\"%.1f\" y2=\"%d\" stroke=\"#000\" "
                    "stroke-opacity=\"0.07\"/>\n"
                    "<text class=\"sample-tick\" x=\"%.1f\" y=\"%d\" font-size=\"11\" "
                    "fill=\"#555\" text-anchor=\"middle\">%s</text>\n",
                    x, top, x, axisTop + 4, x, axisTop + 17,
                    countLabel(index, step, samples).c_str());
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

namespace {
int exponentField(float value) {
    std::uint32_t bits = 0;
    std::memcpy(&bits, &value, sizeof bits);
    return static_cast<int>((bits >> 23) & 0xffu);
}

// Values whose exponent field is at least that of 2^exponent.
std::uint64_t countFrom(const std::array<std::uint64_t, Timeline::Census::binades>& binades,
                        int exponent) {
    constexpr int floatExponentBias = 127;
    const int first = std::clamp(exponent + floatExponentBias, 0, Timeline::Census::binades);
    std::uint64_t count = 0;
    for (int field = first; field < Timeline::Census::binades; ++field) {
        count += binades[static_cast<std::size_t>(field)];
    }
    return count;
}
}  // namespace

void Timeline::Census::add(float value) {
    if (!std::isfinite(value)) {
        ++nonFinite;
    } else {
        ++(std::signbit(value) ? negative
                               : positive)[static_cast<std::size_t>(exponentField(value))];
    }
}

std::uint64_t Timeline::Census::atLeast(int exponent) const {
    return countFrom(positive, exponent);
}

std::uint64_t Timeline::Census::atMost(int exponent) const {
    return countFrom(negative, exponent);
}

short Timeline::Column::shownAction() const {
    short shown = ActionNone;
    for (short action = 1; action < actionCodeCount; ++action) {
        if (reported(action)) {
            shown = shown == ActionNone ? action : severalActions;
        }
    }
    return shown;
}

// This sample's history entry is the one just before the next index, also
// right after a compaction renumbered the history.
TimelineSample timelineSampleOf(const pexlan_sports::TrackedSample& sample,
                                const PexlanSports& tracker) {
    const float* smoothed = tracker.smoothHistory[tracker.sampleCount - 1];
    return {{smoothed[0], smoothed[1], smoothed[2]},
            sample.deviation,
            sample.pitch,
            sample.roll,
            sample.action};
}

void Timeline::add(const TimelineSample& sample) {
    if (samples_ == columns_.size() * samplesPerColumn_) {  // every column is full
        if (columns_.size() == static_cast<std::size_t>(plotWidth)) {
            mergeColumnPairs();
        }
        columns_.emplace_back();
    }
    Column& column = columns_.back();
    const float values[SeriesCount] = {sample.smoothed[0], sample.smoothed[1], sample.smoothed[2],
                                       sample.deviation,   sample.pitch,       sample.roll};
    for (int s = 0; s < SeriesCount; ++s) {
        column.series[s].add(values[s]);
        census_[s].add(values[s]);
    }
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

// The star measurements of cDIBSection: brightest pixel, threshold centroid and
// the star profiles. They run on the focus crop (about 100 x 100 pixels) for
// every focus frame, so they stay free of allocations beyond the four arrays
// and never let other events run in the middle: a frame arriving during a
// measurement would otherwise re-fill the shared arrays under it.

#include <algorithm>
#include <array>
#include <cmath>
#include <numbers>

#include "image/ByteView.h"
#include "image/SortParallel.h"
#include "image/StarData.h"
#include "image/cDIBSection.h"
#include "platform/core/WholeNumber.h"
#include "platform/time/Clock.h"

namespace zelmora {

using detail::ByteView;

double PointDistance(std::int32_t ax, std::int32_t ay, std::int32_t bx, std::int32_t by) {
    const std::int64_t dy = std::int64_t{by} - ay;
    const std::int64_t dx = std::int64_t{bx} - ax;
    if (dy < INT32_MIN || dy > INT32_MAX || dx < INT32_MIN || dx > INT32_MAX)
        detail::raiseOverflow();
    const double y = static_cast<double>(dy);
    const double x = static_cast<double>(dx);
    return std::sqrt(y * y + x * x);
}

aPoint cDIBSection::maxpeak(std::int32_t channel) {
    const ByteView view(*this);
    aPoint result;
    double best = 0.0;
    double v = 0.0;
    const std::int64_t w = width_;
    for (std::int64_t r = 0; r < height_; ++r) {
        if (w <= 0) break;
        const std::uint8_t* row = view.span(r, 0, 3 * w - 1);
        for (std::int64_t x = 0; x < w; ++x) {
            const std::uint8_t* px = row + 3 * x;
            switch (channel) {
                case 0:
                    v = luminance(px[0], px[1], px[2]);
                    break;
                case 1:
                    v = px[2];
                    break;
                case 2:
                    v = px[1];
                    break;
                case 3:
                    v = px[0];
                    break;
                default:
                    break;  // keeps the previous pixel's value
            }
            if (v >= best) {
                best = v;
                result.X = static_cast<double>(x);
                result.Y = static_cast<double>(height_ - r);
            }
        }
    }
    return result;
}

namespace {

// How far the sky's noise reaches, in standard deviations above its level: a
// 65 x 65 window of Gaussian noise holds a pixel this far up about once in a
// quarter of a million windows, so a pixel beyond it is the star's.
constexpr double kNoiseReach = 6.0;
// A grey level, the step of a pixel's value. The sky's reach keeps one below
// the threshold for the plain rule (a JPEG's noise reaches further than a
// Gaussian's), and a light stands one above a sky with no measurable noise.
constexpr double kGreyStep = 1.0;
// The squared radius (the inscribed ellipse's being 1) beyond which a corner
// pixel lies in the corners' outer part, where a star's light is faintest.
constexpr double kInnerCorner = 1.22;
// The noise is read from second differences of values this many pixels apart
// along a line: a sky's smooth slope or a wide star's wing leaves them near 0,
// while the noise enters them whole even where neighbouring pixels share it
// (a camera's demosaicing, a JPEG).
constexpr std::int64_t kNoiseSpan = 3;
// How far a 3 x 3 mean must stand above the sky, in the means' own noise, to
// be counted at first; and the light so counted must add up to this many times
// that noise times the square root of the number of pixels it came from.
constexpr double kStandOut = 5.0;
constexpr double kSignificance = 8.0;
// The brightest of those means must stand this far above the cut, in the same noise.
constexpr double kPeakStandOut = 3.0;
// The square then laid on the star: it reaches this many times the radius of
// the first count's area (at least kLeastReach pixels), and its light need
// only stand this far above the sky.
constexpr double kSquareReach = 3.0;
constexpr double kLeastReach = 3.0;
constexpr double kSquareStandOut = 3.0;

// Grey sums (blue + green + red, 3 to a grey level) of a set of pixels.
struct GreySums {
    std::array<std::int64_t, 3 * 255 + 1> counts{};
    std::int64_t count = 0;

    void add(int sum) {
        ++counts[static_cast<std::size_t>(sum)];
        ++count;
    }

    // The lower median grey: the first sum whose running count passes half.
    double level() const {
        if (count == 0) return 0.0;
        const std::int64_t half = (count - 1) / 2;
        std::int64_t seen = 0;
        std::size_t median = 0;
        while ((seen += counts[median]) <= half) ++median;
        return static_cast<double>(median) / 3.0;
    }
};

// The sizes of second differences (a - 2b + c), in 27ths of a grey level, the
// step of a 3 x 3 mean.
struct NoiseSpread {
    static constexpr double kSteps = 27.0;
    // The 90th percentile of |a - 2b + c| for independent Gaussian a, b and c
    // of deviation 1: 1.6449 (the normal's 90 % two-sided point) times sqrt 6.
    static constexpr double kNinetieth = 1.6448536269514722 * 2.449489742783178;
    std::array<std::int32_t, 2048> counts{};
    std::int64_t count = 0;

    void add(double difference) {
        const double steps =
            std::min(std::abs(difference) * kSteps, static_cast<double>(counts.size() - 1));
        ++counts[static_cast<std::size_t>(std::lround(steps))];
        ++count;
    }

    // The standard deviation of the noise, read at the 90th percentile of the
    // differences' sizes (on a quiet sky of whole grey levels their median is
    // mostly 0), each step's count spread evenly over it.
    double deviation() const {
        const double target = 0.9 * static_cast<double>(count);
        double seen = 0.0;
        for (std::size_t k = 0; k < counts.size(); ++k) {
            const auto n = static_cast<double>(counts[k]);
            if (n > 0.0 && seen + n >= target) {
                const double low = k == 0 ? 0.0 : static_cast<double>(k) - 0.5;
                const double width = k == 0 ? 0.5 : 1.0;
                return (low + width * (target - seen) / n) / kSteps / kNinetieth;
            }
            seen += n;
        }
        return 0.0;  // no differences
    }
};

// Calls f(x, mean) for the pixels first ... last of storage row r, left to
// right, with the mean grey of each pixel's 3 x 3 neighbourhood as far as it
// lies inside the picture. Each column's sum over the three lines slides
// along, so a pixel costs one column.
template <class F>
void forEachMean(const ByteView& view, std::int64_t width, std::int64_t r, std::int64_t first,
                 std::int64_t last, F&& f) {
    const std::int64_t top = view.rows() - 1;
    const std::int64_t lo = std::max<std::int64_t>(first - 1, 0);
    const std::int64_t hi = std::min(last + 1, width - 1);
    std::array<const std::uint8_t*, 3> lines{};
    int n = 0;
    for (std::int64_t k = std::max<std::int64_t>(r - 1, 0); k <= std::min(r + 1, top); ++k)
        lines[static_cast<std::size_t>(n++)] = view.span(k, 3 * lo, 3 * hi + 2);
    auto column = [&](std::int64_t x) {
        int sum = 0;
        for (int i = 0; i < n; ++i) {
            const std::uint8_t* px = lines[static_cast<std::size_t>(i)] + 3 * x;
            sum += px[0] + px[1] + px[2];
        }
        return sum;
    };
    int left = first > 0 ? column(first - 1) : 0;
    int middle = column(first);
    for (std::int64_t x = first; x <= last; ++x) {
        const bool hasRight = x + 1 < width;
        const int right = hasRight ? column(x + 1) : 0;
        const int columns = 1 + (x > 0 ? 1 : 0) + (hasRight ? 1 : 0);
        f(x, (left + middle + right) / (3.0 * n * columns));
        left = middle;
        middle = right;
    }
}

// A rectangle of storage rows r0 ... r1 and pixels x0 ... x1, all inside the picture.
struct Rect {
    std::int64_t x0, x1, r0, r1;
};

// The brightest pixel of a rectangle's outermost lines and columns, and the
// brightest 3 x 3 mean there.
struct Edge {
    int sum = 0;  // blue + green + red
    double mean = 0.0;
};

Edge brightestEdge(const ByteView& view, std::int64_t width, const Rect& a) {
    Edge edge;
    auto take = [&](std::int64_t r, std::int64_t x0, std::int64_t x1) {
        const std::uint8_t* row = view.span(r, 3 * x0, 3 * x1 + 2);
        for (std::int64_t x = x0; x <= x1; ++x)
            edge.sum = std::max(edge.sum, row[3 * x] + row[3 * x + 1] + row[3 * x + 2]);
        forEachMean(view, width, r, x0, x1,
                    [&](std::int64_t, double m) { edge.mean = std::max(edge.mean, m); });
    };
    take(a.r0, a.x0, a.x1);
    take(a.r1, a.x0, a.x1);
    for (std::int64_t r = a.r0 + 1; r < a.r1; ++r) {
        take(r, a.x0, a.x0);
        take(r, a.x1, a.x1);
    }
    return edge;
}

// Light-weighted sums of the pixels' places.
struct Moments {
    double sx = 0.0;
    double sy = 0.0;
    double s = 0.0;
    std::int64_t n = 0;
    double most = 0.0;  // the greatest weight

    void add(std::int64_t x, std::int64_t r, double v) {
        sx += static_cast<double>(x) * v;
        sy += static_cast<double>(r) * v;
        s += v;
        ++n;
        most = std::max(most, v);
    }
};

// Every pixel of one row whose 3 x 3 mean stands above the cut, weighed by how far.
void addAbove(const ByteView& view, std::int64_t width, std::int64_t r, std::int64_t x0,
              std::int64_t x1, double cut, Moments& light) {
    forEachMean(view, width, r, x0, x1, [&](std::int64_t x, double m) {
        const double v = m - cut;
        if (v > 0.0) light.add(x, r, v);
    });
}

// The sky of a centroid's area, read from its corners: the pixels outside the
// ellipse inscribed in the whole (unclipped) area, as far as they lie inside
// the picture. They are about the outermost fifth that ProcessStar takes as a
// star's background. All 0 when no corner lies inside the picture.
struct CornerSky {
    std::int64_t pixels = 0;
    double level = 0.0;  // the corners' lower median: a neighbour star in one corner leaves it
    // The same of the corners' outer parts, where a star's light is faintest.
    double outerLevel = 0.0;
    double noise = 0.0;      // of a pixel
    double meanNoise = 0.0;  // of a 3 x 3 mean
};

CornerSky cornerSky(const ByteView& view, std::int64_t width, const Rect& area, const Rect& a) {
    const double ia = 2.0 / (static_cast<double>(area.x1 - area.x0) + 1.0);
    const double ib = 2.0 / (static_cast<double>(area.r1 - area.r0) + 1.0);
    const double cx = (static_cast<double>(area.x0) + static_cast<double>(area.x1)) / 2.0;
    const double cr = (static_cast<double>(area.r0) + static_cast<double>(area.r1)) / 2.0;
    auto rho2 = [&](std::int64_t x, double dr) {
        const double dx = (static_cast<double>(x) - cx) * ia;
        return dx * dx + dr * dr;
    };
    GreySums all;
    GreySums outer;
    NoiseSpread pixelNoise;
    NoiseSpread meanNoise;
    // One run of corner pixels along a row: the levels, and the noise from the
    // second differences that lie wholly in the run.
    auto run = [&](std::int64_t r, double dr, std::int64_t x0, std::int64_t x1) {
        const std::uint8_t* row = view.span(r, 3 * x0, 3 * x1 + 2);
        auto sumAt = [&](std::int64_t x) { return row[3 * x] + row[3 * x + 1] + row[3 * x + 2]; };
        std::array<double, 2 * kNoiseSpan + 1> recent{};
        forEachMean(view, width, r, x0, x1, [&](std::int64_t x, double m) {
            const int sum = sumAt(x);
            all.add(sum);
            if (rho2(x, dr) > kInnerCorner) outer.add(sum);
            const std::int64_t k = x - x0;
            recent[static_cast<std::size_t>(k % recent.size())] = m;
            if (k < 2 * kNoiseSpan) return;
            const std::int64_t b = x - kNoiseSpan;
            const std::int64_t a = x - 2 * kNoiseSpan;
            pixelNoise.add((sumAt(a) - 2 * sumAt(b) + sum) / 3.0);
            meanNoise.add(recent[static_cast<std::size_t>((k - 2 * kNoiseSpan) % recent.size())] -
                          2.0 * recent[static_cast<std::size_t>((k - kNoiseSpan) % recent.size())] +
                          m);
        });
    };
    for (std::int64_t r = a.r0; r <= a.r1; ++r) {
        const double dr = (static_cast<double>(r) - cr) * ib;
        // The ellipse holds one run of each row; the corners lie either side.
        std::int64_t in0 = a.x0;
        while (in0 <= a.x1 && rho2(in0, dr) > 1.0) ++in0;
        if (in0 > a.x1) {
            run(r, dr, a.x0, a.x1);
            continue;
        }
        std::int64_t in1 = a.x1;
        while (rho2(in1, dr) > 1.0) --in1;
        if (in0 > a.x0) run(r, dr, a.x0, in0 - 1);
        if (in1 < a.x1) run(r, dr, in1 + 1, a.x1);
    }
    CornerSky sky;
    sky.pixels = all.count;
    if (all.count == 0) return sky;
    sky.level = all.level();
    sky.outerLevel = outer.count > 0 ? outer.level() : sky.level;
    sky.noise = pixelNoise.deviation();
    sky.meanNoise = meanNoise.deviation();
    return sky;
}

// The level an area's light must stand above to count: the brightest 3 x 3
// mean of the area's edge, and standOut times the means' noise (at least a
// grey level) above the sky.
double cutAbove(double edgeMean, const CornerSky& sky, double standOut) {
    return std::max({edgeMean, sky.level + standOut * sky.meanNoise, sky.level + kGreyStep});
}

}  // namespace

aPoint cDIBSection::Centroid(std::int16_t Threshold, std::int32_t l, std::int32_t t, std::int32_t w,
                             std::int32_t h) {
    const std::int64_t startMs = platform::clock().monotonicMs();
    Moments light;
    try {
        const ByteView view(*this);
        const std::int64_t top = std::int64_t{height_} - 1;
        std::int64_t rBot = 0;
        std::int64_t rTop = top;
        std::int64_t first = 0;
        std::int64_t last = std::int64_t{width_} - 1;
        if (l != -1) {
            const std::int64_t th = std::int64_t{t} + h;
            const std::int64_t lw = std::int64_t{l} + w;
            if (th > INT32_MAX || th < INT32_MIN || lw > INT32_MAX || lw < INT32_MIN)
                detail::raiseOverflow();
            rBot = top - th;
            rTop = top - t;
            if (rBot < INT32_MIN || rTop < INT32_MIN || rTop > INT32_MAX) detail::raiseOverflow();
            first = l;
            last = lw;
        }
        raiseInitProgress(
            static_cast<std::int32_t>(std::clamp<std::int64_t>(rTop - rBot, INT32_MIN, INT32_MAX)));
        const Rect area{first, last, rBot, rTop};
        // Clipped on all four sides: a star near an edge of the crop still
        // gets a centroid from the pixels that lie inside.
        first = std::max<std::int64_t>(first, 0);
        last = std::min<std::int64_t>(last, std::int64_t{width_} - 1);
        rTop = std::min(rTop, top);
        rBot = std::max<std::int64_t>(rBot, 0);
        const Rect inside{first, last, rBot, rTop};
        const bool any = first <= last && rBot <= rTop;
        const double threshold = Threshold;
        // Where the sky and its noise stay below the threshold and no pixel
        // of the area's edge rises above it, the pixels above it are the
        // star's and all of its light above the threshold lies inside: each
        // weighs its whole grey, as always.
        //
        // Otherwise sky pixels that passed would pull the centroid towards
        // the area's middle, and a star's light that the edge cuts, towards
        // the cut. The area is then seen through the mean of each pixel's
        // 3 x 3 neighbourhood. The light that stands above the brightest part
        // of the edge lies wholly inside the area, and around the star as
        // evenly as the star's own light, wherever the star lies: each pixel
        // counts by how far it stands above that, where it also stands well
        // out of the sky's noise. A neighbour star reaching into a corner
        // lifts that part of the edge, and its light inside stays below it.
        // A sky with nothing standing out of it leaves no centroid. The
        // centre then comes from a square laid on the star so found, as large
        // as the area and the star's size allow: the same rule on its edge,
        // with less of the sky's noise to fear so close to the star, so that
        // the star's fainter light counts too.
        const CornerSky sky = any ? cornerSky(view, width_, area, inside) : CornerSky{};
        const Edge edge = any ? brightestEdge(view, width_, inside) : Edge{};
        const double skyReach =
            std::min(sky.level, sky.outerLevel) + kNoiseReach * sky.noise + kGreyStep;
        const bool plain = edge.sum <= 3 * Threshold && (sky.pixels == 0 || skyReach < threshold);
        const double cut = cutAbove(edge.mean, sky, kStandOut);
        for (std::int64_t r = rBot; r <= rTop; ++r) {
            if (first <= last) {
                if (plain) {
                    const std::uint8_t* row = view.span(r, 3 * first, 3 * last + 2);
                    for (std::int64_t x = first; x <= last; ++x) {
                        const std::uint8_t* px = row + 3 * x;
                        const double v = (px[0] + px[1] + px[2]) / 3.0;
                        if (v > threshold) light.add(x, r, v);
                    }
                } else {
                    addAbove(view, width_, r, first, last, cut, light);
                }
            }
            raiseProgress(static_cast<std::int32_t>(r));
        }
        if (!plain) {
            if (light.s < kSignificance * sky.meanNoise * std::sqrt(static_cast<double>(light.n)) ||
                light.most < kPeakStandOut * sky.meanNoise)
                light = {};
            if (light.s > 0.0) {
                const std::int64_t cx = std::llround(light.sx / light.s);
                const std::int64_t cr = std::llround(light.sy / light.s);
                const double reach = std::max(
                    kLeastReach,
                    kSquareReach * std::sqrt(static_cast<double>(light.n) / std::numbers::pi));
                const std::int64_t half =
                    std::min({cx - first, last - cx, cr - rBot, rTop - cr,
                              static_cast<std::int64_t>(std::llround(reach))});
                if (half >= 2) {
                    const Rect square{cx - half, cx + half, cr - half, cr + half};
                    const double squareCut =
                        cutAbove(brightestEdge(view, width_, square).mean, sky, kSquareStandOut);
                    Moments near;
                    for (std::int64_t r = square.r0; r <= square.r1; ++r)
                        addAbove(view, width_, r, square.x0, square.x1, squareCut, near);
                    if (near.s > 0.0) light = near;
                }
            }
        }
    } catch (const AppError&) {
        light = {};
    }
    aPoint result;
    if (light.s != 0.0) {
        result.X = light.sx / light.s + 0.05;
        result.Y = height_ - (light.sy / light.s + 0.05);
    }
    raiseComplete(startMs);
    return result;
}

void cDIBSection::SortParallel(std::vector<float>& keys, std::vector<float>& companion,
                               std::int64_t upperIndex, bool descending) {
    sortParallel(keys, companion, upperIndex, descending);
}

void cDIBSection::ProcessStar(const aPoint& Aoi, aPoint& Dims, cDIBSection& imgdib,
                              std::int32_t channel) {
    const ByteView src(*this);
    const ByteView ref(oReferenceDib);
    const ByteView out(imgdib);

    if (Dims.X > 32) Dims.X = 32;
    if (Dims.Y > 32) Dims.Y = 32;
    const double dx = Dims.X;
    const double dy = Dims.Y;

    // The box, unclipped: storage rows rBot ... rTop - 1, pixels pFirst ... pLast.
    // Box indices count from this origin, so the star stays at (32, 32) when
    // the box is clipped.
    const std::int64_t top = std::int64_t{height_} - 1;
    const double starLine = std::floor(Aoi.Y);
    const double starColumn = std::floor(Aoi.X);
    const std::int64_t rTop = Conv::toInt32(static_cast<double>(top) - (starLine - dy));
    const std::int64_t rBot = Conv::toInt32(static_cast<double>(top) - (starLine + dy));
    const std::int64_t pFirst = Conv::toInt32(std::floor(Aoi.X - dx));
    const std::int64_t pLast = Conv::toInt32(std::floor(dx + Aoi.X) - 1.0);
    const std::int64_t starRow = Conv::toInt32(static_cast<double>(top) - starLine);
    const std::int64_t starPixel = Conv::toInt32(starColumn);

    // Clipped to the picture on all four sides; pixels outside are absent.
    const std::int64_t rowBegin = std::max<std::int64_t>(rBot, 0);
    const std::int64_t rowEnd = std::min<std::int64_t>(rTop, height_);  // exclusive
    const std::int64_t pixBegin = std::max<std::int64_t>(pFirst, 0);
    const std::int64_t pixEnd = std::min<std::int64_t>(pLast, std::int64_t{width_} - 1);
    const std::int64_t rows = std::max<std::int64_t>(rowEnd - rowBegin, 0);
    const std::int64_t pixels = std::max<std::int64_t>(pixEnd - pixBegin + 1, 0);
    const std::int64_t filled = rows * pixels;

    auto bound = [](double last) {
        return static_cast<std::size_t>(
            std::max<std::int64_t>(std::int64_t{Conv::toInt32(last)} + 1, 0));
    };
    const std::size_t rowLength = bound(2.0 * dx - 1.0);
    const std::size_t columnLength = bound(2.0 * dy - 1.0);
    const std::size_t radialLength = bound(4.0 * dx * dy - 1.0);

    // Everything that could fail is checked before the shared arrays and the
    // output change, so a failed call leaves the last measurement intact.
    if (filled > 0) {
        const std::int64_t jLast = pixEnd - pFirst;
        const std::int64_t iLast = rowEnd - 1 - rBot;
        if (!src.contains(rowEnd - 1, 3 * pixEnd + 2)) detail::raiseOutOfRange();
        if (filled > static_cast<std::int64_t>(radialLength)) detail::raiseOutOfRange();
        if (starRow >= rowBegin && starRow < rowEnd &&
            jLast >= static_cast<std::int64_t>(rowLength))
            detail::raiseOutOfRange();
        if (starPixel >= pixBegin && starPixel <= pixEnd &&
            iLast >= static_cast<std::int64_t>(columnLength))
            detail::raiseOutOfRange();
        if (jLast >= imgdib.Width() || !out.contains(iLast, 3 * jLast + 2))
            detail::raiseOutOfRange();
    }

    RowProfile.assign(rowLength, 0);
    ColumnProfile.assign(columnLength, 0);
    RadialValues.assign(radialLength, 0.0f);
    RadialDistances.assign(radialLength, 0.0f);

    const float background = StarBackground;
    const std::int64_t refWidth = ref.rows() > 0 ? oReferenceDib.Width() : 0;
    std::size_t n = 0;
    for (std::int64_t r = rowBegin; r < rowEnd; ++r) {
        const std::int64_t i = r - rBot;
        const std::uint8_t* srcRow = src.span(r, 3 * pixBegin, 3 * pixEnd + 2);
        const std::uint8_t* refRow = r < ref.rows() ? &ref(r, 0) : nullptr;
        for (std::int64_t p = pixBegin; p <= pixEnd; ++p) {
            const std::int64_t j = p - pFirst;
            const std::uint8_t* s = srcRow + 3 * p;
            float db = s[0];
            float dg = s[1];
            float dr = s[2];
            if (refRow && p < refWidth) {
                db -= refRow[3 * p];
                dg -= refRow[3 * p + 1];
                dr -= refRow[3 * p + 2];
            }
            float value = 0.0f;
            switch (channel) {
                case 0:
                    value = (dg + dr + db) / 3.0f;
                    break;
                case 1:
                    value = dr;
                    break;
                case 2:
                    value = dg;
                    break;
                case 3:
                    value = db;
                    break;
                default:
                    break;
            }
            const float q = value < 0.0f ? 0.0f : value > 255.0f ? 255.0f : std::nearbyint(value);
            float u = q - background;
            if (u < 0.0f) u = 0.0f;
            const auto cleaned = static_cast<std::uint8_t>(std::nearbyint(u));
            std::uint8_t* o = &out(i, 3 * j);
            o[0] = cleaned;
            o[1] = cleaned;
            o[2] = cleaned;
            if (r == starRow) RowProfile[static_cast<std::size_t>(j)] = cleaned;
            if (p == starPixel) ColumnProfile[static_cast<std::size_t>(i)] = cleaned;
            RadialValues[n] = q;
            RadialDistances[n] = static_cast<float>(
                PointDistance(static_cast<std::int32_t>(j), static_cast<std::int32_t>(i), 32, 32));
            ++n;
        }
    }
    if (n == 0) return;  // nothing inside the picture: the background stays

    // Only the filled samples take part; the untouched tail stays (0, 0) after them.
    const auto m = static_cast<std::int64_t>(n) - 1;
    SortParallel(RadialDistances, RadialValues, m, false);
    const auto k0 = static_cast<std::int64_t>(std::floor(0.8 * static_cast<double>(m)));
    double outer = 0.0;
    for (std::int64_t k = k0; k <= m; ++k) outer += RadialValues[static_cast<std::size_t>(k)];
    const auto newBackground = static_cast<float>(outer / static_cast<double>(m - k0 + 1));
    for (std::int64_t k = 1; k <= m; ++k)
        RadialValues[static_cast<std::size_t>(k)] += RadialValues[static_cast<std::size_t>(k - 1)];
    StarBackground = newBackground;
}

}  // namespace zelmora

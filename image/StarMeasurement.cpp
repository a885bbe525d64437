// The star measurements of cDIBSection: brightest pixel, threshold centroid and
// the star profiles. They run on the focus crop (about 100 x 100 pixels) for
// every focus frame, so they keep to the four arrays and a few of the box's
// size, and never let other events run in the middle: a frame arriving during
// a measurement would otherwise re-fill the shared arrays under it.

#include <algorithm>
#include <array>
#include <cmath>
#include <numbers>
#include <optional>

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
        // std::lround, halves away from zero, without a call into the maths
        // library for each corner pixel: steps is never negative, and its
        // fraction is taken exactly.
        auto whole = static_cast<std::size_t>(steps);
        if (steps - static_cast<double>(whole) >= 0.5) ++whole;
        ++counts[whole];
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

// A sky that rises steadily across an area: gx grey levels a pixel along the
// lines, gr from line to line, 0 at pixel x0 of storage row r0. The flat sky
// is all 0.
struct Plane {
    double gx = 0.0;
    double gr = 0.0;
    double x0 = 0.0;
    double r0 = 0.0;

    double at(std::int64_t x, std::int64_t r) const {
        return gx * (static_cast<double>(x) - x0) + gr * (static_cast<double>(r) - r0);
    }
};

// The brightest pixel of a rectangle's outermost lines and columns, and the
// brightest 3 x 3 mean there.
struct Edge {
    int sum = 0;  // blue + green + red
    double mean = 0.0;
};

// The means are seen against the sky's plane.
Edge brightestEdge(const ByteView& view, std::int64_t width, const Rect& a, const Plane& plane) {
    Edge edge;
    auto take = [&](std::int64_t r, std::int64_t x0, std::int64_t x1) {
        const std::uint8_t* row = view.span(r, 3 * x0, 3 * x1 + 2);
        for (std::int64_t x = x0; x <= x1; ++x)
            edge.sum = std::max(edge.sum, row[3 * x] + row[3 * x + 1] + row[3 * x + 2]);
        forEachMean(view, width, r, x0, x1, [&](std::int64_t x, double m) {
            edge.mean = std::max(edge.mean, m - plane.at(x, r));
        });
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

// Every pixel of one row whose 3 x 3 mean stands above the cut, over the
// sky's plane, weighed by how far.
void addAbove(const ByteView& view, std::int64_t width, std::int64_t r, std::int64_t x0,
              std::int64_t x1, double cut, const Plane& plane, Moments& light) {
    forEachMean(view, width, r, x0, x1, [&](std::int64_t x, double m) {
        const double v = m - plane.at(x, r) - cut;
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

// What a caller reads of the corners: everything, or only the level and the
// means' noise (the neighbour search's, which costs less so).
enum class SkyParts { All, LevelAndMeanNoise };

template <SkyParts Parts = SkyParts::All>
CornerSky cornerSky(const ByteView& view, std::int64_t width, const Rect& area, const Rect& a) {
    constexpr bool all = Parts == SkyParts::All;
    const double ia = 2.0 / (static_cast<double>(area.x1 - area.x0) + 1.0);
    const double ib = 2.0 / (static_cast<double>(area.r1 - area.r0) + 1.0);
    const double cx = (static_cast<double>(area.x0) + static_cast<double>(area.x1)) / 2.0;
    const double cr = (static_cast<double>(area.r0) + static_cast<double>(area.r1)) / 2.0;
    auto rho2 = [&](std::int64_t x, double dr) {
        const double dx = (static_cast<double>(x) - cx) * ia;
        return dx * dx + dr * dr;
    };
    GreySums levels;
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
            levels.add(sum);
            if (all && rho2(x, dr) > kInnerCorner) outer.add(sum);
            const std::int64_t k = x - x0;
            recent[static_cast<std::size_t>(k % recent.size())] = m;
            if (k < 2 * kNoiseSpan) return;
            const std::int64_t b = x - kNoiseSpan;
            const std::int64_t a = x - 2 * kNoiseSpan;
            if (all) pixelNoise.add((sumAt(a) - 2 * sumAt(b) + sum) / 3.0);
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
    sky.pixels = levels.count;
    if (levels.count == 0) return sky;
    sky.level = levels.level();
    sky.meanNoise = meanNoise.deviation();
    if (!all) return sky;
    sky.outerLevel = outer.count > 0 ? outer.level() : sky.level;
    sky.noise = pixelNoise.deviation();
    return sky;
}

// The level an area's light must stand above to count: the brightest 3 x 3
// mean of the area's edge, and standOut times the means' noise (at least a
// grey level) above the sky.
double cutAbove(double edgeMean, const CornerSky& sky, double standOut) {
    return std::max({edgeMean, sky.level + standOut * sky.meanNoise, sky.level + kGreyStep});
}

// The light first counted over a whole area, kept where it stands out of the
// sky's noise and measured again in a square laid on it (see Centroid); none
// where it does not stand out.
Moments onTheStar(const ByteView& view, std::int64_t width, const Rect& inside,
                  const CornerSky& sky, const Plane& plane, Moments light) {
    if (light.s < kSignificance * sky.meanNoise * std::sqrt(static_cast<double>(light.n)) ||
        light.most < kPeakStandOut * sky.meanNoise)
        return {};
    if (light.s <= 0.0) return light;
    const std::int64_t cx = std::llround(light.sx / light.s);
    const std::int64_t cr = std::llround(light.sy / light.s);
    const double reach = std::max(
        kLeastReach, kSquareReach * std::sqrt(static_cast<double>(light.n) / std::numbers::pi));
    const std::int64_t half =
        std::min({cx - inside.x0, inside.x1 - cx, cr - inside.r0, inside.r1 - cr,
                  static_cast<std::int64_t>(std::llround(reach))});
    if (half < 2) return light;
    const Rect square{cx - half, cx + half, cr - half, cr + half};
    const double squareCut =
        cutAbove(brightestEdge(view, width, square, plane).mean, sky, kSquareStandOut);
    Moments near;
    for (std::int64_t r = square.r0; r <= square.r1; ++r)
        addAbove(view, width, r, square.x0, square.x1, squareCut, plane, near);
    return near.s > 0.0 ? near : light;
}

// A sloping sky, read from pairs of pixels mirrored about a centre: a star's
// light, disc or ring, is the same at both points of a pair about its own
// centre, so there their difference is the sky's slope alone. About a centre
// e off the star's, the star adds to the difference its own gradient times
// -2e; the gradient is read from the star's radial profile about the centre
// (the pairs' sums, in which the sky's slope cancels, averaged over rings a
// pixel wide, so that the noise hardly enters it). The slope and the step to
// the star's centre are fitted together, and the centre moves on by that step,
// on the half-pixel grid where pairs meet whole pixels, until it stays put.
//
// Pairs of which a pixel is clipped at black or full scale are left out (the
// sky there lies off its plane), and so are pairs that stand more than
// kPairReach times the fit's scatter off it, such as those a neighbour star
// reaches into.
constexpr double kPairReach = 3.0;
// The slope counts only where it stands this many times the fit's noise out
// of 0, and where the sky rises at least kLeastRise grey levels across the
// area: a flat sky, on which JPEG blocks and faint stars leave a slope of a
// grey level or two, keeps the flat sky's measure to the bit.
constexpr double kSlopeStandOut = 8.0;
constexpr double kLeastRise = 4.0;
// Nor does it count where the pairs scatter about the fit more than this many
// times the sky's noise (at least half a grey level), or where the light
// measured against the plane centres further than kAgreement pixels from where
// the pairs put the star: the window then holds no symmetric star on a plane,
// as when a ring spills past its edge.
constexpr double kFitScatter = 2.0;
constexpr double kAgreement = 1.0;
// Nor where the fit cannot tell the star's move from the slope: fitted about
// points kFollowMove pixels either side of the centre along the slope, the
// step it finds back to the star must be at least kLeastFollow of that move.
// A star wider than the area shows within it hardly more than a dome, which a
// shift and a slope tilt alike; the step then falls far short, and a gentle
// slope under it keeps the flat sky's measure.
constexpr double kFollowMove = 3.0;
constexpr double kLeastFollow = 0.6;
// The centre's steps at most (it may end going to and fro between two
// neighbouring places), and how far one step may go, in pixels.
constexpr int kSlopeSteps = 16;
constexpr double kLongestStep = 4.0;
// The pairs reach at least kLeastPairReach pixels either way of the centre,
// at most kLongestReach; the rings hold everything up to that reach's corner.
constexpr std::int64_t kLeastPairReach = 4;
constexpr std::int64_t kLongestReach = 48;
constexpr std::size_t kRings = 72;

struct SlopeFit {
    // The slope along the lines and from line to line (grey sums a pixel),
    // and the step to the star's centre (pixels).
    std::array<double, 4> theta{};
    // The slope's variances and covariance.
    double gx2 = 0.0;
    double gr2 = 0.0;
    double gxr = 0.0;
    // The pairs' scatter about the fit, of a pixel's grey.
    double scatter = 0.0;
};

// A least-squares fit's normal equations m theta = b, solved by Cholesky's
// method (m = L L^T, L kept in m's lower half); not ok() where they hold no
// single answer.
template <std::size_t N>
class Cholesky {
public:
    explicit Cholesky(std::array<std::array<double, N>, N> m) : m_(m) {
        for (std::size_t j = 0; j < N; ++j) {
            const double scale = m_[j][j];
            double d = scale;
            for (std::size_t k = 0; k < j; ++k) d -= m_[j][k] * m_[j][k];
            if (!(d > 1e-12 * scale)) return;
            m_[j][j] = std::sqrt(d);
            for (std::size_t i = j + 1; i < N; ++i) {
                double v = m_[i][j];
                for (std::size_t k = 0; k < j; ++k) v -= m_[i][k] * m_[j][k];
                m_[i][j] = v / m_[j][j];
            }
        }
        ok_ = true;
    }
    bool ok() const { return ok_; }
    std::array<double, N> solve(std::array<double, N> y) const {
        for (std::size_t i = 0; i < N; ++i) {
            for (std::size_t k = 0; k < i; ++k) y[i] -= m_[i][k] * y[k];
            y[i] /= m_[i][i];
        }
        for (std::size_t i = N; i-- > 0;) {
            for (std::size_t k = i + 1; k < N; ++k) y[i] -= m_[k][i] * y[k];
            y[i] /= m_[i][i];
        }
        return y;
    }
    // Element (i, i) of m's inverse: a coefficient's variance, times the noise's.
    double inverseAt(std::size_t i) const {
        std::array<double, N> e{};
        e[i] = 1.0;
        return solve(e)[i];
    }

private:
    std::array<std::array<double, N>, N> m_;
    bool ok_ = false;
};

// Solves the normal equations m theta = b and keeps the inverse's block of
// the slope; false when they hold no single answer.
bool solve4(const std::array<std::array<double, 4>, 4>& m, const std::array<double, 4>& b,
            SlopeFit& fit) {
    const Cholesky<4> c(m);
    if (!c.ok()) return false;
    fit.theta = c.solve(b);
    const std::array<double, 4> ix = c.solve({1.0, 0.0, 0.0, 0.0});
    const std::array<double, 4> ir = c.solve({0.0, 1.0, 0.0, 0.0});
    fit.gx2 = ix[0];
    fit.gr2 = ir[1];
    fit.gxr = ix[1];
    return true;
}

// The fit about the centre (cx2 / 2, cr2 / 2) of the area a; none where the
// pairs reach too little of it.
std::optional<SlopeFit> slopeAbout(const ByteView& view, const Rect& a, std::int64_t cx2,
                                   std::int64_t cr2) {
    // The pixels whose mirror images lie in the area too.
    const std::int64_t x0 = std::max({a.x0, cx2 - a.x1, (cx2 + 1) / 2 - kLongestReach});
    const std::int64_t x1 = cx2 - x0;
    const std::int64_t r0 = std::max({a.r0, cr2 - a.r1, (cr2 + 1) / 2 - kLongestReach});
    const std::int64_t r1 = cr2 - r0;
    if (2 * x1 - cx2 < 2 * kLeastPairReach || 2 * r1 - cr2 < 2 * kLeastPairReach)
        return std::nullopt;
    auto clipped = [](const std::uint8_t* px) {
        return px[0] == 0 || px[1] == 0 || px[2] == 0 || px[0] == 255 || px[1] == 255 ||
               px[2] == 255;
    };
    // Calls f(fx, fr, a, b) for each pair once (the pixel above the centre's
    // line, or on it and right of the centre): the pixel's offset from the
    // centre in half pixels, its grey sum and its mirror image's.
    auto forEachPair = [&](auto&& f) {
        for (std::int64_t r = std::max(r0, (cr2 + 1) / 2); r <= r1; ++r) {
            const std::uint8_t* line = view.span(r, 3 * x0, 3 * x1 + 2);
            const std::uint8_t* mirror = view.span(cr2 - r, 3 * x0, 3 * x1 + 2);
            const std::int64_t fr = 2 * r - cr2;
            for (std::int64_t x = fr == 0 ? cx2 / 2 + 1 : x0; x <= x1; ++x) {
                const std::uint8_t* pa = line + 3 * x;
                const std::uint8_t* pb = mirror + 3 * (cx2 - x);
                if (clipped(pa) || clipped(pb)) continue;
                f(static_cast<double>(2 * x - cx2), static_cast<double>(fr), pa[0] + pa[1] + pa[2],
                  pb[0] + pb[1] + pb[2]);
            }
        }
    };
    std::array<double, kRings> ringSum{};
    std::array<double, kRings> ringCount{};
    forEachPair([&](double fx, double fr, int va, int vb) {
        const auto k = static_cast<std::size_t>(0.5 * std::sqrt(fx * fx + fr * fr) + 0.5);
        ringSum[k] += va + vb;
        ringCount[k] += 2.0;
    });
    // The profile's slope at each ring, from the rings either side.
    std::array<double, kRings> profileSlope{};
    for (std::size_t k = 1; k + 1 < kRings; ++k)
        if (ringCount[k - 1] > 0.0 && ringCount[k + 1] > 0.0)
            profileSlope[k] =
                (ringSum[k + 1] / ringCount[k + 1] - ringSum[k - 1] / ringCount[k - 1]) / 2.0;
    // The pair's difference is gx fx + gr fr - 2 e . (the star's gradient),
    // the gradient pointing along (fx, fr) with the profile's slope.
    SlopeFit fit;
    double reach = HUGE_VAL;
    for (int pass = 0; pass < 2; ++pass) {
        const std::array<double, 4> last = fit.theta;
        // The normal equations' sums, kept apart so that they add up in step.
        double m00 = 0, m10 = 0, m11 = 0, m20 = 0, m21 = 0, m22 = 0, m30 = 0, m31 = 0, m32 = 0,
               m33 = 0, b0 = 0, b1 = 0, b2 = 0, b3 = 0, dd = 0;
        std::int64_t n = 0;
        forEachPair([&](double fx, double fr, int va, int vb) {
            const double rho = 0.5 * std::sqrt(fx * fx + fr * fr);
            const auto k = static_cast<std::size_t>(rho);
            const double t = rho - static_cast<double>(k);
            const double u = -((1.0 - t) * profileSlope[k] + t * profileSlope[k + 1]) / rho;
            const double ex = u * fx;
            const double er = u * fr;
            const double d = va - vb;
            if (std::abs(d - (fx * last[0] + fr * last[1] + ex * last[2] + er * last[3])) > reach)
                return;
            m00 += fx * fx;
            m10 += fr * fx;
            m11 += fr * fr;
            m20 += ex * fx;
            m21 += ex * fr;
            m22 += ex * ex;
            m30 += er * fx;
            m31 += er * fr;
            m32 += er * ex;
            m33 += er * er;
            b0 += fx * d;
            b1 += fr * d;
            b2 += ex * d;
            b3 += er * d;
            dd += d * d;
            ++n;
        });
        if (n < 16) return std::nullopt;
        const std::array<std::array<double, 4>, 4> m{{{m00, m10, m20, m30},
                                                      {m10, m11, m21, m31},
                                                      {m20, m21, m22, m32},
                                                      {m30, m31, m32, m33}}};
        const std::array<double, 4> b{b0, b1, b2, b3};
        if (!solve4(m, b, fit)) return std::nullopt;
        double explained = 0.0;
        for (std::size_t i = 0; i < 4; ++i) explained += fit.theta[i] * b[i];
        const double spread = std::max(dd - explained, 0.0) / static_cast<double>(n - 4);
        reach = kPairReach * std::sqrt(spread);
        // A pair's difference holds two pixels' noise, each a sum of three greys.
        fit.scatter = std::sqrt(spread / 2.0) / 3.0;
        fit.gx2 *= spread;
        fit.gr2 *= spread;
        fit.gxr *= spread;
    }
    return fit;
}

// The star's light over the whole area, seen against a plane (see Centroid).
Moments lightOnPlane(const ByteView& view, std::int64_t width, const Rect& inside,
                     const CornerSky& sky, const Plane& plane) {
    const double cut = cutAbove(brightestEdge(view, width, inside, plane).mean, sky, kStandOut);
    Moments light;
    for (std::int64_t r = inside.r0; r <= inside.r1; ++r)
        addAbove(view, width, r, inside.x0, inside.x1, cut, plane, light);
    return onTheStar(view, width, inside, sky, plane, light);
}

// The star's light against the sky's plane, the star first found where the
// flat sky's measure put it; none where the slope does not count. The plane
// is 0 at (x0, r0), where the corners' sky level holds.
std::optional<Moments> slopedLight(const ByteView& view, std::int64_t width, const Rect& a,
                                   const CornerSky& sky, const Moments& flat, double x0,
                                   double r0) {
    std::int64_t cx2 = std::llround(2.0 * flat.sx / flat.s);
    std::int64_t cr2 = std::llround(2.0 * flat.sy / flat.s);
    std::optional<SlopeFit> fit;
    for (int step = 1;; ++step) {
        fit = slopeAbout(view, a, cx2, cr2);
        if (!fit) return std::nullopt;
        const std::int64_t nx2 =
            std::llround(static_cast<double>(cx2) +
                         2.0 * std::clamp(fit->theta[2], -kLongestStep, kLongestStep));
        const std::int64_t nr2 =
            std::llround(static_cast<double>(cr2) +
                         2.0 * std::clamp(fit->theta[3], -kLongestStep, kLongestStep));
        if ((nx2 == cx2 && nr2 == cr2) || step == kSlopeSteps) break;
        cx2 = nx2;
        cr2 = nr2;
    }
    const double gx = fit->theta[0] / 3.0;
    const double gr = fit->theta[1] / 3.0;
    // How far the slope stands out: its size against the fit's noise, both
    // ways at once (in grey sums, as the fit's).
    const double det = fit->gx2 * fit->gr2 - fit->gxr * fit->gxr;
    if (!(det > 0.0)) return std::nullopt;
    const double sx = fit->theta[0];
    const double sr = fit->theta[1];
    const double standOut2 =
        (sx * sx * fit->gr2 - 2.0 * sx * sr * fit->gxr + sr * sr * fit->gx2) / det;
    const double rise = std::abs(gx) * static_cast<double>(a.x1 - a.x0) +
                        std::abs(gr) * static_cast<double>(a.r1 - a.r0);
    if (!(standOut2 > kSlopeStandOut * kSlopeStandOut) || rise < kLeastRise) return std::nullopt;
    if (fit->scatter > kFitScatter * std::max(sky.noise, kGreyStep / 2.0)) return std::nullopt;
    // Fitted about two points either side of the centre along the slope, the
    // step back to the star follows the move.
    const double along = std::hypot(gx, gr);
    const std::int64_t mx2 = std::llround(2.0 * kFollowMove * gx / along);
    const std::int64_t mr2 = std::llround(2.0 * kFollowMove * gr / along);
    const std::optional<SlopeFit> up = slopeAbout(view, a, cx2 + mx2, cr2 + mr2);
    const std::optional<SlopeFit> down = slopeAbout(view, a, cx2 - mx2, cr2 - mr2);
    if (!up || !down) return std::nullopt;
    const double moved = static_cast<double>(mx2 * mx2 + mr2 * mr2) / 4.0;
    const double followed = -((up->theta[2] - down->theta[2]) * static_cast<double>(mx2) +
                              (up->theta[3] - down->theta[3]) * static_cast<double>(mr2)) /
                            (4.0 * moved);
    if (followed < kLeastFollow) return std::nullopt;
    const Moments light = lightOnPlane(view, width, a, sky, Plane{gx, gr, x0, r0});
    if (light.s <= 0.0) return std::nullopt;
    // The light measured against the plane centres where the pairs put the
    // star's centre.
    if (std::hypot(light.sx / light.s - static_cast<double>(cx2) / 2.0,
                   light.sy / light.s - static_cast<double>(cr2) / 2.0) > kAgreement)
        return std::nullopt;
    return light;
}

// --- The picked star and its neighbours -------------------------------------------
//
// A second star in the area measured would pull the centre, the widths and the
// radius towards itself. The area's stars are the peaks of its 3 x 3 means
// that stand out of the sky's noise, each with the pixels that climb to it (a
// watershed, flooded from the brightest mean down), split where two meet. A
// peak counts as a star of its own only where it rises well above the saddle
// that joins it to a brighter one and its light above that saddle stands out
// of the noise: a noise bump on a star, or on a defocused ring, stays part of
// it. The star measured is the one that reaches nearest the area's middle,
// where the caller lays the area on it. Every other star's pixels, and the faint
// skirt around it that neither has climbed to, are replaced by their mirror
// images about the picked star's centre: its own light and the sky as they
// are on the other side, so that a neighbour leaves neither its light nor a
// hole behind. Without a second star nothing changes.

// The stars are looked for this far past the area measured, so that a
// neighbour just outside it, whose light reaches in, is found too.
constexpr std::int64_t kNeighbourMargin = 8;
// The flood reaches down to the square's cut (kSquareStandOut times the
// means' noise above the sky). A peak must rise kProminence times that noise,
// and at least kLeastProminence grey levels, above its saddle: the noise on
// the flat top of a defocused ring raises bumps of five or six.
constexpr double kProminence = 10.0;
constexpr double kLeastProminence = 3.0;
// A neighbour's skirt: the pixels nearer its centre than the picked star's,
// out to kSkirt times the reach of its own pixels and kSkirtMargin beyond.
constexpr double kSkirt = 1.5;
constexpr double kSkirtMargin = 2.0;
// The steps of a 3 x 3 mean: 27 to a grey level, up to full scale.
constexpr int kMeanSteps = 27;
constexpr int kMeanKeys = 255 * kMeanSteps + 1;

// A copy of an area of the picture with its neighbour stars replaced; its
// first pixel and line lie at (x0, r0) of the picture.
struct Patched {
    cDIBSection dib;
    std::int64_t x0 = 0;
    std::int64_t r0 = 0;
};

class StarSplit {
public:
    StarSplit(const ByteView& view, std::int64_t width, const Rect& area, const CornerSky& sky)
        : view_(view),
          width_(width),
          area_(area),
          w_(area.x1 - area.x0 + 1),
          h_(area.r1 - area.r0 + 1),
          floor_(sky.level + std::max(kSquareStandOut * sky.meanNoise, kGreyStep)),
          prominence_(std::max(kProminence * sky.meanNoise, kLeastProminence)),
          noise_(sky.meanNoise) {
        takeMeans();
        if (peaks() >= 2) flood();
    }

    // The area with every star but the one reaching nearest (mx, mr) replaced
    // as described above; none where there is no other star.
    std::optional<Patched> withoutNeighbours(const ByteView& view, double mx, double mr,
                                             double skyLevel) const;

private:
    struct Basin {
        float peak;
        std::int32_t parent;
        std::int32_t into = -1;  // the basin it was taken into
        bool star = false;
        bool open = true;  // not yet joined to a brighter one
        std::int64_t n = 1;
        double light = 0.0;  // of its means (with what it took in), while open
    };
    struct Star {
        double s = 0.0, sx = 0.0, sr = 0.0;  // light above the floor and its moments
        double cx = 0.0, cr = 0.0;           // its centre
        double reach2 = 0.0;                 // the squared reach of its skirt
        double nearest2 = HUGE_VAL;          // from the middle
    };

    // The basin of the picture beyond the area's edge.
    static constexpr std::int32_t kBeyond = 0;

    std::size_t index(std::int64_t x, std::int64_t r) const {
        return static_cast<std::size_t>(r * w_ + x);
    }
    std::int32_t root(std::int32_t b) const {
        while (basins_[static_cast<std::size_t>(b)].parent != b)
            b = basins_[static_cast<std::size_t>(b)].parent;
        return b;
    }
    // Whether an open basin, met at `level`, is a star of its own.
    bool standsOut(const Basin& b, double level) const {
        const double above = b.light - static_cast<double>(b.n) * level;
        return b.peak - level >= prominence_ &&
               above >= kSignificance * noise_ * std::sqrt(static_cast<double>(b.n)) && above > 0.0;
    }
    // The means of the lines where a peak could stand a prominence above the
    // floor, and of the lines around them.
    void takeMeans();
    // The means of the area's line r, as forEachMean takes them.
    void takeLine(std::int64_t r);
    // How many peaks, up to 2, could be a star's: the inner pixels standing
    // a prominence above the floor with nothing around them brighter.
    int peaks() const;
    void flood();

    const ByteView& view_;
    std::int64_t width_;
    Rect area_;
    std::int64_t w_, h_;
    double floor_, prominence_, noise_;
    // Only the lines taken are ever read.
    std::vector<float, detail::UninitialisedAllocator<float>> means_;
    std::vector<bool> taken_;  // the lines whose means are taken
    std::vector<std::int32_t> column_;
    std::vector<std::size_t> high_;    // the inner pixels a prominence above the floor
    std::vector<std::int32_t> label_;  // each pixel's basin, -1 below the floor
    std::vector<Basin> basins_;
    std::vector<std::int32_t> starOf_;  // each basin's star, -1 for none
    std::vector<Star> stars_;
};

void StarSplit::takeLine(std::int64_t r) {
    taken_[static_cast<std::size_t>(r)] = true;
    // Each pixel's grey sum on the lines around, and their sum down each
    // column, padded with nothing where they leave the picture.
    const std::int64_t span = w_ + 2;
    const std::int64_t x0 = std::max<std::int64_t>(area_.x0 - 1, 0);
    const std::int64_t x1 = std::min(area_.x1 + 1, width_ - 1);
    const std::int64_t pr = area_.r0 + r;
    const std::int64_t first = std::max<std::int64_t>(pr - 1, 0);
    const std::int64_t last = std::min(pr + 1, view_.rows() - 1);
    column_.assign(static_cast<std::size_t>(span), 0);
    std::int32_t* to = &column_[static_cast<std::size_t>(x0 - area_.x0 + 1)];
    for (std::int64_t line = first; line <= last; ++line) {
        const std::uint8_t* row = view_.span(line, 3 * x0, 3 * x1 + 2) + 3 * x0;
        for (std::int64_t k = 0; k <= x1 - x0; ++k)
            to[k] += row[3 * k] + row[3 * k + 1] + row[3 * k + 2];
    }
    // A grey sum is of three channels; a pixel at the picture's edge has
    // fewer columns around it.
    const float perLine = 1.0f / (9.0f * static_cast<float>(last - first + 1));
    float* mean = &means_[index(0, r)];
    for (std::int64_t k = 0; k < w_; ++k) {
        const auto c = static_cast<std::size_t>(k);
        mean[k] = static_cast<float>(column_[c] + column_[c + 1] + column_[c + 2]) * perLine;
    }
    auto fewerColumns = [&](std::int64_t k) {
        const std::int64_t x = area_.x0 + k;
        const int columns = 1 + (x > 0 ? 1 : 0) + (x + 1 < width_ ? 1 : 0);
        mean[k] *= 3.0f / static_cast<float>(columns);
    };
    fewerColumns(0);
    if (w_ > 1) fewerColumns(w_ - 1);
}

void StarSplit::takeMeans() {
    means_.resize(static_cast<std::size_t>(w_ * h_));
    taken_.assign(static_cast<std::size_t>(h_), false);
    // A mean standing a prominence above the floor has a pixel that does
    // too. Each line is looked over for one through the sums of every three
    // bytes in a row (a pixel's, or parts of two beside each other: quick to
    // take, and high only beside a bright pixel); the means of the lines up
    // to two away from it are taken, as far as a peak's neighbours reach.
    const double least = floor_ + prominence_;
    const std::int64_t x0 = std::max<std::int64_t>(area_.x0 - 1, 0);
    const std::int64_t x1 = std::min(area_.x1 + 1, width_ - 1);
    std::int64_t hot = -3;  // the last line of the area with such a pixel near
    for (std::int64_t r = -1; r <= h_; ++r) {
        const std::int64_t pr = area_.r0 + r;
        if (pr < 0 || pr >= view_.rows()) continue;
        const std::uint8_t* row = view_.span(pr, 3 * x0, 3 * x1 + 2);
        // Three bytes reach three times that only where one of them reaches
        // it: the sky's lines are passed over on their brightest byte, which
        // is quicker to find.
        std::uint8_t top = 0;
        for (std::int64_t k = 3 * x0; k <= 3 * x1 + 2; ++k) top = std::max(top, row[k]);
        if (top < least) continue;
        std::int16_t brightest = 0;
        for (std::int64_t k = 3 * x0; k + 2 <= 3 * x1 + 2; ++k)
            brightest =
                std::max(brightest, static_cast<std::int16_t>(row[k] + row[k + 1] + row[k + 2]));
        if (brightest < 3.0 * least) continue;
        for (std::int64_t q = std::max(hot + 3, r - 2); q <= std::min(r + 2, h_ - 1); ++q)
            if (q >= 0) takeLine(q);
        hot = r;
    }
    for (std::int64_t r = 1; r + 1 < h_; ++r) {
        if (!taken_[static_cast<std::size_t>(r)]) continue;
        const float* mean = &means_[index(0, r)];
        for (std::int64_t k = 1; k + 1 < w_; ++k)
            if (mean[k] >= least) high_.push_back(index(k, r));
    }
}

int StarSplit::peaks() const {
    int found = 0;
    for (const std::size_t i : high_) {
        const float m = means_[i];
        const auto x = static_cast<std::int64_t>(i) % w_;
        const auto r = static_cast<std::int64_t>(i) / w_;
        bool top = true;
        for (std::int64_t dr = -1; dr <= 1 && top; ++dr)
            for (std::int64_t dx = -1; dx <= 1; ++dx)
                if (means_[index(x + dx, r + dr)] > m) {
                    top = false;
                    break;
                }
        if (top && ++found == 2) break;
    }
    return found;
}

void StarSplit::flood() {
    for (std::int64_t r = 0; r < h_; ++r)
        if (!taken_[static_cast<std::size_t>(r)]) takeLine(r);
    // The pixels above the floor, brightest first (ties in scan order).
    std::vector<std::int32_t> counts(kMeanKeys + 1, 0);
    auto key = [&](float m) {
        return std::clamp(static_cast<int>(std::lround(m * kMeanSteps)), 0, kMeanKeys - 1);
    };
    std::size_t above = 0;
    for (const float m : means_)
        if (m > floor_) {
            ++counts[static_cast<std::size_t>(kMeanKeys - 1 - key(m)) + 1];
            ++above;
        }
    if (above == 0) return;
    for (std::size_t k = 1; k < counts.size(); ++k) counts[k] += counts[k - 1];
    std::vector<std::int32_t> order(above);
    for (std::size_t i = 0; i < means_.size(); ++i)
        if (means_[i] > floor_)
            order[static_cast<std::size_t>(
                counts[static_cast<std::size_t>(kMeanKeys - 1 - key(means_[i]))]++)] =
                static_cast<std::int32_t>(i);

    label_.assign(means_.size(), -1);
    Basin beyond;
    beyond.peak = HUGE_VALF;
    beyond.parent = kBeyond;
    basins_.push_back(beyond);
    struct Met {
        std::int32_t root, label;
        float at;  // the mean of the pixel it was met by
    };
    for (const std::int32_t i : order) {
        const float v = means_[static_cast<std::size_t>(i)];
        const std::int64_t x = i % w_;
        const std::int64_t r = i / w_;
        // The basins around, by their roots, each with its brightest pixel here.
        std::array<Met, 8> met{};
        int groups = 0;
        // The area's edge leads on to the picture beyond, higher than any
        // peak: what reaches the edge ends there, as at a saddle, unless it
        // stood out as a star before, so that a sky rising to the edge, or
        // a star's light reaching in from outside, is never one.
        std::int32_t steepest = kBeyond;
        float highest = -1.0f;
        if (x == 0 || r == 0 || x == w_ - 1 || r == h_ - 1)
            met[static_cast<std::size_t>(groups++)] = {kBeyond, kBeyond, HUGE_VALF};
        for (std::int64_t dr = -1; dr <= 1; ++dr)
            for (std::int64_t dx = -1; dx <= 1; ++dx) {
                const std::int64_t nx = x + dx;
                const std::int64_t nr = r + dr;
                if ((dx == 0 && dr == 0) || nx < 0 || nr < 0 || nx >= w_ || nr >= h_) continue;
                const std::size_t j = index(nx, nr);
                const std::int32_t b = label_[j];
                if (b < 0) continue;
                const float m = means_[j];
                if (m > highest) {
                    highest = m;
                    steepest = b;
                }
                const std::int32_t g = root(b);
                int k = 0;
                while (k < groups && met[static_cast<std::size_t>(k)].root != g) ++k;
                if (k == groups)
                    met[static_cast<std::size_t>(groups++)] = {g, b, m};
                else if (m > met[static_cast<std::size_t>(k)].at)
                    met[static_cast<std::size_t>(k)] = {g, b, m};
            }
        if (groups == 0) {
            // A new peak.
            const auto b = static_cast<std::int32_t>(basins_.size());
            Basin basin;
            basin.peak = v;
            basin.parent = b;
            basin.light = v;
            basins_.push_back(basin);
            label_[static_cast<std::size_t>(i)] = b;
            continue;
        }
        // The brightest group goes on; the others end here, each a star of its
        // own or taken into the basin it meets.
        int top = 0;
        for (int k = 1; k < groups; ++k)
            if (basins_[static_cast<std::size_t>(met[static_cast<std::size_t>(k)].root)].peak >
                basins_[static_cast<std::size_t>(met[static_cast<std::size_t>(top)].root)].peak)
                top = k;
        const Met& kept = met[static_cast<std::size_t>(top)];
        Basin& going = basins_[static_cast<std::size_t>(kept.root)];
        for (int k = 0; k < groups; ++k) {
            if (k == top) continue;
            Basin& ending =
                basins_[static_cast<std::size_t>(met[static_cast<std::size_t>(k)].root)];
            ending.open = false;
            ending.parent = kept.root;
            if (standsOut(ending, v)) {
                ending.star = true;
            } else {
                ending.into = kept.label;
                going.n += ending.n;
                going.light += ending.light;
            }
        }
        label_[static_cast<std::size_t>(i)] = steepest;
        ++going.n;
        going.light += v;
    }
    for (Basin& b : basins_)
        if (b.open && b.peak < HUGE_VALF) b.star = standsOut(b, floor_);

    // Each basin's star: its own, or that of the basin it was taken into.
    starOf_.assign(basins_.size(), -1);
    std::vector<std::int32_t> starIndex(basins_.size(), -1);
    for (std::size_t b = 0; b < basins_.size(); ++b)
        if (basins_[b].star) {
            starIndex[b] = static_cast<std::int32_t>(stars_.size());
            stars_.emplace_back();
        }
    for (std::size_t b = 0; b < basins_.size(); ++b) {
        // A basin is only ever taken into a brighter group, so the chain ends.
        std::size_t c = b;
        while (!basins_[c].star && basins_[c].into >= 0)
            c = static_cast<std::size_t>(basins_[c].into);
        starOf_[b] = starIndex[c];
    }
}

std::optional<Patched> StarSplit::withoutNeighbours(const ByteView& view, double mx, double mr,
                                                    double skyLevel) const {
    if (stars_.size() < 2) return std::nullopt;
    std::vector<Star> stars = stars_;
    auto ownerOf = [&](std::size_t i) {
        const std::int32_t b = label_.empty() ? -1 : label_[i];
        return b < 0 ? -1 : starOf_[static_cast<std::size_t>(b)];
    };
    const double ox = mx - static_cast<double>(area_.x0);
    const double orr = mr - static_cast<double>(area_.r0);
    for (std::int64_t r = 0; r < h_; ++r)
        for (std::int64_t x = 0; x < w_; ++x) {
            const std::size_t i = index(x, r);
            const std::int32_t s = ownerOf(i);
            if (s < 0) continue;
            Star& star = stars[static_cast<std::size_t>(s)];
            const double v = means_[i] - floor_;
            const double fx = static_cast<double>(x);
            const double fr = static_cast<double>(r);
            star.s += v;
            star.sx += v * fx;
            star.sr += v * fr;
            star.nearest2 =
                std::min(star.nearest2, (fx - ox) * (fx - ox) + (fr - orr) * (fr - orr));
        }
    std::size_t picked = 0;
    for (std::size_t s = 0; s < stars.size(); ++s) {
        Star& star = stars[s];
        star.cx = star.sx / star.s;
        star.cr = star.sr / star.s;
        if (star.nearest2 < stars[picked].nearest2) picked = s;
    }
    for (std::int64_t r = 0; r < h_; ++r)
        for (std::int64_t x = 0; x < w_; ++x) {
            const std::int32_t s = ownerOf(index(x, r));
            if (s < 0) continue;
            Star& star = stars[static_cast<std::size_t>(s)];
            const double dx = static_cast<double>(x) - star.cx;
            const double dr = static_cast<double>(r) - star.cr;
            star.reach2 = std::max(star.reach2, dx * dx + dr * dr);
        }
    for (Star& star : stars) {
        const double reach = kSkirt * std::sqrt(star.reach2) + kSkirtMargin;
        star.reach2 = reach * reach;
    }
    // The pixels left out: another star's, and those of its skirt.
    std::vector<std::uint8_t> out(means_.size(), 0);
    for (std::int64_t r = 0; r < h_; ++r)
        for (std::int64_t x = 0; x < w_; ++x) {
            const std::size_t i = index(x, r);
            std::int32_t s = ownerOf(i);
            if (s < 0) {
                double best = HUGE_VAL;
                for (std::size_t k = 0; k < stars.size(); ++k) {
                    const double dx = static_cast<double>(x) - stars[k].cx;
                    const double dr = static_cast<double>(r) - stars[k].cr;
                    const double d2 = dx * dx + dr * dr;
                    if (d2 < best) {
                        best = d2;
                        s = static_cast<std::int32_t>(k);
                    }
                }
                if (best > stars[static_cast<std::size_t>(s)].reach2) continue;
            }
            if (static_cast<std::size_t>(s) != picked) out[i] = 1;
        }

    Patched patched;
    patched.x0 = area_.x0;
    patched.r0 = area_.r0;
    if (!patched.dib.createForOverwrite(static_cast<std::int32_t>(w_),
                                        static_cast<std::int32_t>(h_)))
        return std::nullopt;
    const ByteView copy(patched.dib);
    for (std::int64_t r = 0; r < h_; ++r) {
        const std::uint8_t* from = view.span(area_.r0 + r, 3 * area_.x0, 3 * area_.x1 + 2);
        std::copy_n(from + 3 * area_.x0, 3 * w_, copy.span(r, 0, 3 * w_ - 1));
    }
    // Mirrored about the picked star's centre on the half-pixel grid, so that
    // each pixel meets a whole one.
    const std::int64_t cx2 = std::llround(2.0 * stars[picked].cx);
    const std::int64_t cr2 = std::llround(2.0 * stars[picked].cr);
    const auto sky = static_cast<std::uint8_t>(std::clamp(std::nearbyint(skyLevel), 0.0, 255.0));
    for (std::int64_t r = 0; r < h_; ++r)
        for (std::int64_t x = 0; x < w_; ++x) {
            if (!out[index(x, r)]) continue;
            std::uint8_t* px = &copy(r, 3 * x);
            const std::int64_t mx2 = cx2 - x;
            const std::int64_t mr2 = cr2 - r;
            if (mx2 >= 0 && mr2 >= 0 && mx2 < w_ && mr2 < h_ && !out[index(mx2, mr2)]) {
                const std::uint8_t* m = &view(area_.r0 + mr2, 3 * (area_.x0 + mx2));
                std::copy_n(m, 3, px);
            } else {
                std::fill_n(px, 3, sky);
            }
        }
    return patched;
}

// The area measured and the margin around it where neighbours are looked
// for, inside the picture.
Rect withMargin(const Rect& inside, std::int64_t width, std::int64_t rows) {
    return {std::max<std::int64_t>(inside.x0 - kNeighbourMargin, 0),
            std::min(inside.x1 + kNeighbourMargin, width - 1),
            std::max<std::int64_t>(inside.r0 - kNeighbourMargin, 0),
            std::min(inside.r1 + kNeighbourMargin, rows - 1)};
}

Rect shifted(const Rect& a, std::int64_t dx, std::int64_t dr) {
    return {a.x0 - dx, a.x1 - dx, a.r0 - dr, a.r1 - dr};
}

// The light of the star in the area (see Centroid), with progress(r) called
// after each of the area's lines.
template <class Progress>
Moments measureLight(const ByteView& view, std::int64_t width, const Rect& area, const Rect& inside,
                     const CornerSky& sky, std::int16_t Threshold, Progress&& progress) {
    const bool any = inside.x0 <= inside.x1 && inside.r0 <= inside.r1;
    const double threshold = Threshold;
    const Plane flat;
    const Edge edge = any ? brightestEdge(view, width, inside, flat) : Edge{};
    const double skyReach =
        std::min(sky.level, sky.outerLevel) + kNoiseReach * sky.noise + kGreyStep;
    const bool plain = edge.sum <= 3 * Threshold && (sky.pixels == 0 || skyReach < threshold);
    const double cut = cutAbove(edge.mean, sky, kStandOut);
    Moments light;
    for (std::int64_t r = inside.r0; r <= inside.r1; ++r) {
        if (inside.x0 <= inside.x1) {
            if (plain) {
                const std::uint8_t* row = view.span(r, 3 * inside.x0, 3 * inside.x1 + 2);
                for (std::int64_t x = inside.x0; x <= inside.x1; ++x) {
                    const std::uint8_t* px = row + 3 * x;
                    const double v = (px[0] + px[1] + px[2]) / 3.0;
                    if (v > threshold) light.add(x, r, v);
                }
            } else {
                addAbove(view, width, r, inside.x0, inside.x1, cut, flat, light);
            }
        }
        progress(r);
    }
    if (!plain) {
        light = onTheStar(view, width, inside, sky, flat, light);
        if (light.s > 0.0) {
            const double middleX =
                (static_cast<double>(area.x0) + static_cast<double>(area.x1)) / 2.0;
            const double middleR =
                (static_cast<double>(area.r0) + static_cast<double>(area.r1)) / 2.0;
            if (const std::optional<Moments> sloped =
                    slopedLight(view, width, inside, sky, light, middleX, middleR))
                light = *sloped;
        }
    }
    return light;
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
        //
        // On a sloping sky the brightest part of the edge is its high side,
        // and the light above it leans up the slope. Where the sky's slope,
        // read from pixels mirrored about the star, stands out, the star is
        // measured the same way against the sky's plane (see slopedLight).
        //
        // A second star in or just around the area is left out first, and
        // the star nearest the area's middle measured alone (see StarSplit).
        const CornerSky sky = any ? cornerSky(view, width_, area, inside) : CornerSky{};
        std::optional<Patched> patched;
        if (any)
            patched =
                StarSplit(view, width_, withMargin(inside, width_, height_), sky)
                    .withoutNeighbours(
                        view, (static_cast<double>(area.x0) + static_cast<double>(area.x1)) / 2.0,
                        (static_cast<double>(area.r0) + static_cast<double>(area.r1)) / 2.0,
                        sky.level);
        if (patched) {
            const ByteView alone(patched->dib);
            const std::int64_t dx = patched->x0;
            const std::int64_t dr = patched->r0;
            const Rect a = shifted(area, dx, dr);
            const Rect in = shifted(inside, dx, dr);
            light = measureLight(
                alone, patched->dib.Width(), a, in, cornerSky(alone, patched->dib.Width(), a, in),
                Threshold,
                [&](std::int64_t r) { raiseProgress(static_cast<std::int32_t>(r + dr)); });
            light.sx += static_cast<double>(dx) * light.s;
            light.sy += static_cast<double>(dr) * light.s;
        } else {
            light = measureLight(view, width_, area, inside, sky, Threshold, [&](std::int64_t r) {
                raiseProgress(static_cast<std::int32_t>(r));
            });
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

namespace {

// The sky under a star, for the radial sums: read from the outermost fifth of
// the box's samples, the ones farthest from the reference point, as a plane
// (a sloping sky leaves no trace in the sums), and where the star's own light
// still falls across that fifth (a star that fills much of the box), its fall
// as a line in the distance, taken to reach nothing at the farthest sample.
// Their mean alone would count that light as sky, and take it off every one of
// the box's four thousand samples.
struct SkySample {
    double x, y;  // from the reference point
    double fall;  // the farthest sample's distance less this one's
    double value;
};

// The fall counts only where it stands this many times its own noise out of
// nothing: a noisy flat sky, on which a narrow star's figure hangs on the
// level to a fraction of a grey, keeps the plane's measure.
constexpr double kFallStandOut = 8.0;
// Fewer samples than this leave the sky at the samples' mean.
constexpr std::size_t kLeastSkySamples = 16;

struct SkyLevel {
    double level = 0.0;  // at the reference point
    double gx = 0.0;     // grey levels a pixel along the lines
    double gy = 0.0;     // and from line to line
    double at(double x, double y) const { return level + gx * x + gy * y; }
};

// The plane (N = 3) or the plane and the fall (N = 4), with the fall's size
// against its noise. Nothing where the samples fix no single answer.
template <std::size_t N>
std::optional<std::pair<std::array<double, N>, double>> fitSky(
    const std::vector<SkySample>& samples) {
    if (samples.size() < kLeastSkySamples) return std::nullopt;
    std::array<std::array<double, N>, N> m{};
    std::array<double, N> b{};
    double vv = 0.0;
    for (const SkySample& s : samples) {
        const std::array<double, 4> u{1.0, s.x, s.y, s.fall};
        for (std::size_t i = 0; i < N; ++i) {
            for (std::size_t k = 0; k <= i; ++k) m[i][k] += u[i] * u[k];
            b[i] += u[i] * s.value;
        }
        vv += s.value * s.value;
    }
    for (std::size_t i = 0; i < N; ++i)
        for (std::size_t k = i + 1; k < N; ++k) m[i][k] = m[k][i];
    const Cholesky<N> c(m);
    if (!c.ok()) return std::nullopt;
    const std::array<double, N> theta = c.solve(b);
    double standOut = 0.0;
    if constexpr (N == 4) {
        double explained = 0.0;
        for (std::size_t i = 0; i < N; ++i) explained += theta[i] * b[i];
        const double spread =
            std::max(vv - explained, 0.0) / static_cast<double>(samples.size() - N);
        // Whole grey levels carry half a level of noise at least.
        standOut =
            theta[3] / std::sqrt(std::max(spread, kGreyStep * kGreyStep / 4.0) * c.inverseAt(3));
    }
    return std::pair{theta, standOut};
}

// std::nearbyint of a value from 0 to 2^23, halves to even, without a call
// into the maths library for each of the box's pixels: adding 2^23 leaves no
// fraction, and the sum is rounded as the floating point rounds.
float nearestWhole(float v) {
    constexpr float kNoFraction = 8388608.0f;
    return (v + kNoFraction) - kNoFraction;
}

// PointDistance of box position (j, i) from (32, 32), for the box of at most
// 64 x 64 positions, worked out once.
float distanceFrom32(std::int64_t j, std::int64_t i) {
    static const std::array<float, 64 * 64> distances = [] {
        std::array<float, 64 * 64> d{};
        for (std::int32_t y = 0; y < 64; ++y)
            for (std::int32_t x = 0; x < 64; ++x)
                d[static_cast<std::size_t>(64 * y + x)] =
                    static_cast<float>(PointDistance(x, y, 32, 32));
        return d;
    }();
    if (j < 0 || i < 0 || j >= 64 || i >= 64)
        return static_cast<float>(
            PointDistance(static_cast<std::int32_t>(j), static_cast<std::int32_t>(i), 32, 32));
    return distances[static_cast<std::size_t>(64 * i + j)];
}

SkyLevel skyUnder(const std::vector<SkySample>& samples, double mean) {
    if (const auto fall = fitSky<4>(samples); fall && fall->second > kFallStandOut)
        return {fall->first[0], fall->first[1], fall->first[2]};
    if (const auto plane = fitSky<3>(samples))
        return {plane->first[0], plane->first[1], plane->first[2]};
    return {mean, 0.0, 0.0};
}

}  // namespace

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

    // A second star in or just around the box is left out: its pixels are
    // read from a copy in which they are replaced (see StarSplit), so that
    // the profiles, the radial sums and the sky are the star's at Aoi alone.
    std::optional<Patched> patched;
    if (filled > 0) {
        const Rect box{pFirst, pLast, rBot, rTop - 1};
        const Rect inside{pixBegin, pixEnd, rowBegin, rowEnd - 1};
        const CornerSky sky = cornerSky<SkyParts::LevelAndMeanNoise>(src, width_, box, inside);
        patched = StarSplit(src, width_, withMargin(inside, width_, height_), sky)
                      .withoutNeighbours(src, static_cast<double>(starPixel),
                                         static_cast<double>(starRow), sky.level);
    }
    const ByteView from(patched ? patched->dib : *this);
    const std::int64_t fromX = patched ? patched->x0 : 0;
    const std::int64_t fromR = patched ? patched->r0 : 0;

    RowProfile.assign(rowLength, 0);
    ColumnProfile.assign(columnLength, 0);
    RadialValues.assign(radialLength, 0.0f);
    RadialDistances.assign(radialLength, 0.0f);

    const float background = StarBackground;
    const std::int64_t refWidth = ref.rows() > 0 ? oReferenceDib.Width() : 0;
    std::size_t n = 0;
    for (std::int64_t r = rowBegin; r < rowEnd; ++r) {
        const std::int64_t i = r - rBot;
        const std::uint8_t* srcRow =
            from.span(r - fromR, 3 * (pixBegin - fromX), 3 * (pixEnd - fromX) + 2);
        const std::uint8_t* refRow = r < ref.rows() ? &ref(r, 0) : nullptr;
        for (std::int64_t p = pixBegin; p <= pixEnd; ++p) {
            const std::int64_t j = p - pFirst;
            const std::uint8_t* s = srcRow + 3 * (p - fromX);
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
            const float q = value < 0.0f ? 0.0f : value > 255.0f ? 255.0f : nearestWhole(value);
            float u = q - background;
            if (u < 0.0f) u = 0.0f;
            const auto cleaned = static_cast<std::uint8_t>(nearestWhole(u));
            std::uint8_t* o = &out(i, 3 * j);
            o[0] = cleaned;
            o[1] = cleaned;
            o[2] = cleaned;
            if (r == starRow) RowProfile[static_cast<std::size_t>(j)] = cleaned;
            if (p == starPixel) ColumnProfile[static_cast<std::size_t>(i)] = cleaned;
            RadialValues[n] = q;
            RadialDistances[n] = distanceFrom32(j, i);
            ++n;
        }
    }
    if (n == 0) return;  // nothing inside the picture: the background stays

    // Only the filled samples take part; the untouched tail stays (0, 0) after
    // them. The samples' numbers go through the sort with their distances, so
    // that each value keeps its pixel's place.
    const auto m = static_cast<std::int64_t>(n) - 1;
    std::vector<float> order(n);
    for (std::size_t k = 0; k < n; ++k) order[k] = static_cast<float>(k);
    const std::vector<float> values(RadialValues.begin(),
                                    RadialValues.begin() + static_cast<std::ptrdiff_t>(n));
    SortParallel(RadialDistances, order, m, false);
    auto sample = [&](std::int64_t k) { return static_cast<std::size_t>(order[k]); };
    auto offset = [&](std::int64_t k) {
        const auto s = static_cast<std::int64_t>(sample(k));
        return std::pair{static_cast<double>(s % pixels + pixBegin - pFirst - 32),
                         static_cast<double>(s / pixels + rowBegin - rBot - 32)};
    };
    for (std::int64_t k = 0; k <= m; ++k)
        RadialValues[static_cast<std::size_t>(k)] = values[sample(k)];
    const auto k0 = static_cast<std::int64_t>(std::floor(0.8 * static_cast<double>(m)));
    double outer = 0.0;
    for (std::int64_t k = k0; k <= m; ++k) outer += RadialValues[static_cast<std::size_t>(k)];
    const double mean = outer / static_cast<double>(m - k0 + 1);
    // The radial sums hold the star's light alone: this frame's own sky comes
    // off every sample first.
    std::vector<SkySample> skySamples;
    skySamples.reserve(static_cast<std::size_t>(m - k0 + 1));
    const double farthest = RadialDistances[static_cast<std::size_t>(m)];
    for (std::int64_t k = k0; k <= m; ++k) {
        const auto [x, y] = offset(k);
        skySamples.push_back({x, y, farthest - RadialDistances[static_cast<std::size_t>(k)],
                              RadialValues[static_cast<std::size_t>(k)]});
    }
    const SkyLevel sky = skyUnder(skySamples, mean);
    double sum = 0.0;
    for (std::int64_t k = 0; k <= m; ++k) {
        const auto [x, y] = offset(k);
        sum += RadialValues[static_cast<std::size_t>(k)] - sky.at(x, y);
        RadialValues[static_cast<std::size_t>(k)] = static_cast<float>(sum);
    }
    StarBackground = static_cast<float>(mean);
}

}  // namespace zelmora

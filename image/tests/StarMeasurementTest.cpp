#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QString>
#include <QStringList>
#include <QTimer>
#include <algorithm>
#include <cmath>
#include <cstdio>
#include <map>
#include <memory>
#include <numbers>
#include <numeric>
#include <optional>
#include <vector>

#include "image/FrameLoader.h"
#include "image/StarData.h"
#include "image/cDIBSection.h"
#include "image/synth/StarRenderer.h"
#include "image/tests/DibTestUtil.h"
#include "platform/sim/FrameEncoding.h"
#include "platform/sim/SimSky.h"

using namespace zelmora;
using namespace zelmora::dibtest;

namespace {

struct Px {
    int x, y;
    Bgr c;
};

cDIBSection picture(int w, int h, std::uint8_t fill, const std::vector<Px>& pixels) {
    cDIBSection dib = made(w, h);
    fillGrey(dib, fill);
    for (const Px& p : pixels) put(dib, p.x, p.y, p.c);
    return dib;
}

Bgr grey(std::uint8_t v) {
    return {v, v, v};
}

}  // namespace

// --- maxpeak -----------------------------------------------------------------

TEST(maxpeak, FindsTheBrightestPixelWithTiesToTheLastInScanOrder) {
    struct Case {
        const char* name;
        std::vector<Px> pixels;
        int channel;
        double x, y;  // y is the top-down line + 1
    };
    const Bgr redOnly{0, 0, 250};
    const Bgr greenOnly{0, 255, 0};
    const Bgr blueOnly{90, 0, 0};
    const std::vector<Case> cases = {
        {"all black: the last pixel, top right", {}, 0, 9, 1},
        {"equal maxima on one line: the right one",
         {{2, 4, grey(200)}, {7, 4, grey(200)}},
         0,
         7,
         5},
        {"equal maxima on two lines: the upper line",
         {{5, 2, grey(200)}, {3, 7, grey(200)}},
         0,
         5,
         3},
        {"luminance weighs green most",
         {{1, 1, redOnly}, {6, 6, greenOnly}, {4, 3, blueOnly}},
         0,
         6,
         7},
        {"channel 1 is red", {{1, 1, redOnly}, {6, 6, greenOnly}, {4, 3, blueOnly}}, 1, 1, 2},
        {"channel 2 is green", {{1, 1, redOnly}, {6, 6, greenOnly}, {4, 3, blueOnly}}, 2, 6, 7},
        {"channel 3 is blue", {{1, 1, redOnly}, {6, 6, greenOnly}, {4, 3, blueOnly}}, 3, 4, 4},
        {"an unknown channel ties everywhere", {{1, 1, grey(255)}}, 9, 9, 1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        cDIBSection dib = picture(10, 8, 0, c.pixels);
        const aPoint p = dib.maxpeak(c.channel);
        EXPECT_EQ(p.X, c.x);
        EXPECT_EQ(p.Y, c.y);
    }
}

TEST(maxpeak, EmptyBufferThatHadASizeRaisesOutOfRange) {
    cDIBSection dib = made(4, 4);
    dib.ClearUp();
    EXPECT_EQ(errorNumber([&] { dib.maxpeak(0); }), AppError::kSubscriptOutOfRange);
}

// --- Centroid ----------------------------------------------------------------

TEST(Centroid, WeightedCentreAddsFiveHundredthsBeforeTheFlipAndClipsAtEveryEdge) {
    // A symmetric blob: its weighted centre is exactly its middle pixel.
    auto blob = [](int x, int y) {
        return std::vector<Px>{{x, y, grey(200)},
                               {x - 1, y, grey(100)},
                               {x + 1, y, grey(100)},
                               {x, y - 1, grey(100)},
                               {x, y + 1, grey(100)}};
    };
    // Three by three pixels of one grey.
    auto square = [](int x, int y, std::uint8_t v) {
        std::vector<Px> p;
        for (int dy = -1; dy <= 1; ++dy)
            for (int dx = -1; dx <= 1; ++dx) p.push_back({x + dx, y + dy, grey(v)});
        return p;
    };
    struct Case {
        const char* name;
        int w, h;
        std::uint8_t fill;
        std::vector<Px> pixels;
        int l, t, ww, hh;
        double x, y;  // expected; (0, 0) = none
    };
    const std::vector<Case> cases = {
        {"one pixel, whole picture", 64, 64, 0, {{10, 20, grey(255)}}, -1, 0, 0, 0, 10.05, 20.95},
        {"window inside", 64, 64, 0, {{40, 30, grey(255)}}, 20, 10, 40, 40, 40.05, 30.95},
        {"nothing above the threshold", 64, 64, 25, {}, -1, 0, 0, 0, 0, 0},
        {"the bright pixel outside the window",
         64,
         64,
         0,
         {{5, 5, grey(255)}},
         20,
         20,
         10,
         10,
         0,
         0},
        {"window past the right edge", 100, 100, 10, blob(90, 50), 58, 18, 64, 64, 90.05, 50.95},
        {"window past the left edge", 100, 100, 10, blob(3, 50), -29, 18, 64, 64, 3.05, 50.95},
        {"window past the top", 100, 100, 10, blob(50, 2), 18, -30, 64, 64, 50.05, 2.95},
        {"window past the bottom", 100, 100, 10, blob(50, 97), 18, 65, 64, 64, 50.05, 97.95},
        {"window past a corner", 100, 100, 10, blob(97, 97), 65, 65, 64, 64, 97.05, 97.95},
        {"window wholly outside", 100, 100, 10, blob(50, 50), 200, 200, 64, 64, 0, 0},
        // A sky at or above the threshold: the pixels count above the window's
        // own sky, read from its corners, as far as they stand out of it.
        {"a sky brighter than the threshold", 64, 64, 79, blob(45, 33), 20, 10, 40, 40, 45.05,
         33.95},
        {"a bright sky, window past the left edge", 100, 100, 79, blob(3, 50), -29, 18, 64, 64,
         3.05, 50.95},
        {"a sky at the threshold", 64, 64, 25, blob(45, 33), 20, 10, 40, 40, 45.05, 33.95},
        {"a faint patch three levels above a flat sky", 64, 64, 79, square(45, 33, 82), 20, 10, 40,
         40, 45.05, 33.95},
        {"a pixel one level above a flat sky",
         64,
         64,
         79,
         {{45, 33, grey(80)}},
         20,
         10,
         40,
         40,
         0,
         0},
        {"a star on a sky near full scale",
         64,
         64,
         230,
         {{45, 33, grey(255)}},
         20,
         10,
         40,
         40,
         45.05,
         33.95},
        {"a sky at full scale", 64, 64, 255, {}, 20, 10, 40, 40, 0, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        cDIBSection dib = picture(c.w, c.h, c.fill, c.pixels);
        const aPoint p = dib.Centroid(25, c.l, c.t, c.ww, c.hh);
        EXPECT_NEAR(p.X, c.x, 1e-12);
        EXPECT_NEAR(p.Y, c.y, 1e-12);
    }
}

TEST(Centroid, ReportsProgressPerRowAndCompletion) {
    cDIBSection dib = picture(100, 100, 0, {{50, 50, grey(255)}});
    std::vector<std::int32_t> init, rows, done;
    dib.events.InitProgress = [&](std::int32_t v) { init.push_back(v); };
    dib.events.Progress = [&](std::int32_t v) { rows.push_back(v); };
    dib.events.Complete = [&](std::int32_t v) { done.push_back(v); };
    dib.Centroid(25, 58, -10, 64, 64);               // reaches 10 lines above the top
    EXPECT_EQ(init, std::vector<std::int32_t>{64});  // before clipping
    ASSERT_EQ(rows.size(), 55u);                     // storage rows 45 ... 99
    EXPECT_EQ(rows.front(), 45);
    EXPECT_EQ(rows.back(), 99);
    EXPECT_EQ(done.size(), 1u);
}

// --- ProcessStar ---------------------------------------------------------------

class ProcessStarTest : public ::testing::Test {
protected:
    cDIBSection out = made(64, 64);

    std::int32_t channel = 0;

    void run(cDIBSection& src, aPoint aoi, aPoint dims = {32, 32}) {
        src.ProcessStar(aoi, dims, out, channel);
    }
};

TEST_F(ProcessStarTest, DimsAreLimitedTo32AndTheArraysSizedFromThem) {
    cDIBSection src = picture(100, 100, 0, {});
    aPoint dims{40, 40};
    src.ProcessStar({50.05, 50.95}, dims, out, 0);
    EXPECT_EQ(dims.X, 32);
    EXPECT_EQ(dims.Y, 32);
    EXPECT_EQ(RowProfile.size(), 64u);
    EXPECT_EQ(ColumnProfile.size(), 64u);
    EXPECT_EQ(RadialValues.size(), 4096u);
    EXPECT_EQ(RadialDistances.size(), 4096u);

    aPoint small{10, 5};
    src.ProcessStar({50.05, 50.95}, small, out, 0);
    EXPECT_EQ(RowProfile.size(), 20u);
    EXPECT_EQ(ColumnProfile.size(), 10u);
    EXPECT_EQ(RadialValues.size(), 200u);
}

TEST_F(ProcessStarTest, ASinglePixelAtTheCentroidSitsAtBoxPosition32) {
    cDIBSection src = picture(100, 100, 0, {{50, 50, grey(200)}});
    const aPoint c = src.Centroid(25, 18, 18, 64, 64);
    ASSERT_DOUBLE_EQ(c.X, 50.05);
    ASSERT_DOUBLE_EQ(c.Y, 50.95);
    run(src, c);
    for (int k = 0; k < 64; ++k) {
        EXPECT_EQ(RowProfile[k], k == 32 ? 200 : 0) << k;
        EXPECT_EQ(ColumnProfile[k], k == 32 ? 200 : 0) << k;
    }
    // Output pixel (32, 32) counted from the bottom: top-down line 63 - 32.
    EXPECT_EQ(get(out, 32, 31), grey(200));
    EXPECT_EQ(get(out, 31, 31), grey(0));
    EXPECT_EQ(get(out, 32, 32), grey(0));
    EXPECT_EQ(RadialDistances[0], 0.0f);
    EXPECT_EQ(RadialValues[0], 200.0f);
    EXPECT_EQ(RadialValues[4095], 200.0f);
    EXPECT_FLOAT_EQ(RadialDistances[4095], static_cast<float>(std::sqrt(2.0 * 32 * 32)));
    EXPECT_TRUE(std::is_sorted(RadialDistances.begin(), RadialDistances.end()));
}

TEST_F(ProcessStarTest, EdgeCasesTable) {
    struct Extra {
        const std::vector<std::uint8_t>* array;
        int index;
        int value;
    };
    struct Case {
        const char* name;
        std::uint8_t fill;
        Px star;
        aPoint aoi;
        int channel = 0;
        float startBackground = 0.0f;
        std::optional<Px> referenceSizeAndGrey;  // x, y = size, c = value everywhere
        std::optional<Px> referencePixel;        // one pixel of a full-size reference
        int row32, column32;                     // RowProfile(32), ColumnProfile(32)
        int filled;                              // samples inside the picture
        std::optional<float> light;              // the last radial sum: above the sky
                                                 // (unset: not checked)
        std::optional<float> background;         // StarBackground afterwards (unset: not checked)
        std::vector<Extra> extra = {};
    };
    const auto* row = &RowProfile;
    const auto* col = &ColumnProfile;
    const std::vector<Case> cases = {
        {"unclipped",
         20,
         {50, 50, grey(200)},
         {50.05, 50.95},
         0,
         0,
         {},
         {},
         200,
         200,
         4096,
         180,
         20,
         {{row, 0, 20}, {col, 63, 20}}},
        {"fractional centre: floor picks the pixel",
         20,
         {50, 50, grey(200)},
         {50.7, 50.2},
         0,
         0,
         {},
         {},
         200,
         200,
         4096,
         180,
         20},
        {"cleaned values round half to even",
         13,
         {50, 50, grey(14)},
         {50.05, 50.95},
         0,
         10.5f,
         {},
         {},
         4,
         4,
         4096,
         1,
         13,
         {{row, 0, 2}, {col, 0, 2}}},
        {"mean of the three channels",
         0,
         {50, 50, {10, 20, 200}},
         {50.05, 50.95},
         0,
         0,
         {},
         {},
         77,
         77,
         4096,
         77,
         0},
        {"red only",
         0,
         {50, 50, {10, 20, 200}},
         {50.05, 50.95},
         1,
         0,
         {},
         {},
         200,
         200,
         4096,
         200,
         0},
        {"green only",
         0,
         {50, 50, {10, 20, 200}},
         {50.05, 50.95},
         2,
         0,
         {},
         {},
         20,
         20,
         4096,
         20,
         0},
        {"blue only",
         0,
         {50, 50, {10, 20, 200}},
         {50.05, 50.95},
         3,
         0,
         {},
         {},
         10,
         10,
         4096,
         10,
         0},
        {"unknown channel mode",
         0,
         {50, 50, {10, 20, 200}},
         {50.05, 50.95},
         7,
         0,
         {},
         {},
         0,
         0,
         4096,
         0,
         0},
        {"darker than the reference gives 0",
         0,
         {50, 50, {0, 0, 200}},
         {50.05, 50.95},
         1,
         0,
         {},
         Px{50, 50, {0, 0, 250}},
         0,
         0,
         4096,
         0,
         0},
        {"reference smaller than the picture: outside counts as 0",
         50,
         {50, 50, grey(50)},
         {50.05, 50.95},
         0,
         0,
         Px{60, 60, grey(5)},
         {},
         45,
         45,
         4096,
         {},  // the sky steps where the reference ends: no plane
         {},
         {{row, 41, 45}, {row, 42, 50}}},
        {"clipped at the right",
         20,
         {95, 50, grey(200)},
         {95.05, 50.95},
         0,
         0,
         {},
         {},
         200,
         200,
         37 * 64,
         180,
         20,
         {{row, 36, 20}, {row, 37, 0}}},
        {"clipped at the left",
         20,
         {5, 50, grey(200)},
         {5.05, 50.95},
         0,
         0,
         {},
         {},
         200,
         200,
         37 * 64,
         180,
         20,
         {{row, 26, 0}, {row, 27, 20}}},
        {"clipped at the top",
         20,
         {50, 5, grey(200)},
         {50.05, 5.95},
         0,
         0,
         {},
         {},
         200,
         200,
         38 * 64,
         180,
         20,
         {{col, 37, 20}, {col, 38, 0}}},
        {"clipped at the bottom",
         20,
         {50, 95, grey(200)},
         {50.05, 95.95},
         0,
         0,
         {},
         {},
         200,
         200,
         36 * 64,
         180,
         20,
         {{col, 27, 0}, {col, 28, 20}}},
        {"a star on the top line keeps that line",
         20,
         {50, 0, grey(200)},
         {50.05, 0.95},
         0,
         0,
         {},
         {},
         200,
         200,
         33 * 64,
         180,
         20,
         {{col, 32, 200}, {col, 33, 0}}},
        {"clipped at a corner",
         20,
         {2, 97, grey(200)},
         {2.05, 97.95},
         0,
         0,
         {},
         {},
         200,
         200,
         34 * 34,
         180,
         20},
        {"box wholly outside: no samples, background kept",
         20,
         {50, 50, grey(200)},
         {300, 300},
         0,
         7.5f,
         {},
         {},
         0,
         0,
         0,
         0,
         7.5f},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        resetStarData();
        channel = c.channel;
        StarBackground = c.startBackground;
        if (c.referenceSizeAndGrey) {
            oReferenceDib = picture(c.referenceSizeAndGrey->x, c.referenceSizeAndGrey->y,
                                    c.referenceSizeAndGrey->c.g, {});
        } else if (c.referencePixel) {
            oReferenceDib = picture(100, 100, 0, {*c.referencePixel});
        }
        cDIBSection src = picture(100, 100, c.fill, {c.star});
        run(src, c.aoi);

        ASSERT_EQ(RadialValues.size(), 4096u);
        EXPECT_EQ(RowProfile[32], c.row32);
        EXPECT_EQ(ColumnProfile[32], c.column32);
        if (c.filled > 0) {
            if (c.light) {
                EXPECT_EQ(RadialValues[c.filled - 1], *c.light);
            }
            EXPECT_TRUE(
                std::is_sorted(RadialDistances.begin(), RadialDistances.begin() + c.filled));
        }
        // The slots no sample reached stay (0, 0) after the filled ones.
        for (int k = c.filled; k < 4096; ++k) {
            if (RadialValues[k] != 0.0f || RadialDistances[k] != 0.0f) {
                ADD_FAILURE() << "slot " << k << " was written";
                break;
            }
        }
        if (c.background) {
            EXPECT_EQ(StarBackground, *c.background);
        }
        for (const Extra& e : c.extra)
            EXPECT_EQ((*e.array)[e.index], e.value) << "index " << e.index;
    }
}

TEST_F(ProcessStarTest, EachCallSubtractsTheBackgroundOfTheCallBefore) {
    cDIBSection src = picture(100, 100, 20, {{50, 50, grey(200)}});
    run(src, {50.05, 50.95});
    EXPECT_EQ(RowProfile[0], 20);
    EXPECT_EQ(RowProfile[32], 200);
    EXPECT_EQ(StarBackground, 20.0f);
    // The radial sums are of the light above this frame's own sky, from the
    // first call on.
    EXPECT_EQ(RadialValues[0], 180.0f);
    EXPECT_EQ(RadialValues[4095], 180.0f);
    run(src, {50.05, 50.95});
    EXPECT_EQ(RowProfile[0], 0);
    EXPECT_EQ(RowProfile[32], 180);
    EXPECT_EQ(get(out, 32, 31), grey(180));
    EXPECT_EQ(RadialValues[0], 180.0f);
    EXPECT_EQ(RadialValues[4095], 180.0f);
}

TEST_F(ProcessStarTest, AnOutputTooSmallFailsAndLeavesTheLastMeasurement) {
    cDIBSection src = picture(100, 100, 20, {{50, 50, grey(200)}});
    run(src, {50.05, 50.95});
    const auto row = RowProfile;
    const auto values = RadialValues;
    cDIBSection small = made(32, 32);
    aPoint dims{32, 32};
    EXPECT_EQ(errorNumber([&] {
                  src.ProcessStar({50.05, 50.95}, dims, small, 0);
              }),
              AppError::kSubscriptOutOfRange);
    EXPECT_EQ(RowProfile, row);
    EXPECT_EQ(RadialValues, values);
    EXPECT_EQ(StarBackground, 20.0f);
}

TEST_F(ProcessStarTest, MeasurementLetsNoOtherEventRunInTheMiddle) {
    cDIBSection src = picture(100, 100, 20, {{50, 50, grey(200)}});
    bool ran = false;
    QTimer::singleShot(0, [&] { ran = true; });
    src.maxpeak(0);
    src.Centroid(25, 18, 18, 64, 64);
    run(src, {50.05, 50.95});
    EXPECT_FALSE(ran);
    QCoreApplication::processEvents();
    EXPECT_TRUE(ran);
}

// --- The background pins the sort's order among equal distances ---------------

TEST_F(ProcessStarTest, GoldenBackgroundOfANoisyStar) {
    // Values from tests/golden/star_background_golden.py, an independent
    // implementation of the renderer, the box sampling and the sort.
    cDIBSection src = made(100, 100);
    synth::renderStars(src, {{50.3, 49.6, 6.0, 150.0}}, {30.0, 8.0, 1});
    run(src, {50.05, 50.95});

    EXPECT_EQ(StarBackground, 30.43170738220215f);
    // The radial sums, of the light above the sky fitted to the same fifth.
    EXPECT_NEAR(RadialValues[0], 134.59716796875, 0.01);
    EXPECT_NEAR(RadialValues[1], 277.2013854980469, 0.01);
    EXPECT_NEAR(RadialValues[1000], 5515.658203125, 0.01);
    EXPECT_NEAR(RadialValues[3276], 3764.016357421875, 0.01);
    EXPECT_NEAR(RadialValues[4095], 3760.2861328125, 0.01);
    // The eight equal distances sqrt(1044) at sorted positions 3271 ... 3278,
    // in the order the sort leaves them (grey 28, 23, 36, 37, 46, 34, 29, 27
    // less the sky at each); the last three enter the background.
    const std::vector<double> group = {-2.2921, -7.5358, 5.4865,  6.8766,
                                       15.3082, 3.7301,  -1.1138, -3.6823};
    for (int k = 0; k < 8; ++k) {
        EXPECT_EQ(RadialDistances[3271 + k], static_cast<float>(std::sqrt(1044.0)));
        EXPECT_NEAR(RadialValues[3271 + k] - RadialValues[3270 + k], group[k], 0.01) << k;
    }

    // A stable sort of the same samples puts other values past the cut.
    std::vector<std::pair<float, float>> samples;
    for (int i = 0; i < 64; ++i)
        for (int j = 0; j < 64; ++j) {
            const Bgr p = get(src, 18 + j, 99 - (17 + i));
            samples.emplace_back(static_cast<float>(std::hypot(32 - j, 32 - i)), float(p.g));
        }
    std::stable_sort(samples.begin(), samples.end(),
                     [](const auto& a, const auto& b) { return a.first < b.first; });
    double outer = 0;
    for (int k = 3276; k <= 4095; ++k) outer += samples[k].second;
    const auto stableBackground = static_cast<float>(outer / 820.0);
    EXPECT_EQ(stableBackground, 30.44390296936035f);
    EXPECT_NE(stableBackground, StarBackground);
}

// --- Synthetic stars -------------------------------------------------------------

namespace {

// As the focus analysis reads it from the last radial sums: the distance of
// the first sum past half the greatest.
float halfFluxRadius() {
    const float most = *std::max_element(RadialValues.begin(), RadialValues.end());
    for (std::size_t k = 0; k < RadialValues.size(); ++k)
        if (RadialValues[k] > most / 2) return RadialDistances[k];
    return 0;
}

struct Measured {
    aPoint centroid;
    int rowWidth;  // samples of RowProfile at or above half its peak
    int columnWidth;
    int rowPeakIndex;
    int columnPeakIndex;
    float halfFluxRadius;  // distance at which the radial sum passes half its greatest
};

Measured analyse(cDIBSection& crop) {
    const aPoint peak = crop.maxpeak(0);
    Measured m;
    m.centroid =
        crop.Centroid(25, static_cast<int>(peak.X) - 32, static_cast<int>(peak.Y) - 32, 64, 64);
    cDIBSection out = made(64, 64);
    aPoint dims{32, 32};
    crop.ProcessStar(m.centroid, dims, out, 0);
    auto width = [](const std::vector<std::uint8_t>& p) {
        const int top = *std::max_element(p.begin(), p.end());
        return static_cast<int>(
            std::count_if(p.begin(), p.end(), [&](int v) { return 2 * v >= top; }));
    };
    auto peakIndex = [](const std::vector<std::uint8_t>& p) {
        return static_cast<int>(std::max_element(p.begin(), p.end()) - p.begin());
    };
    m.rowWidth = width(RowProfile);
    m.columnWidth = width(ColumnProfile);
    m.rowPeakIndex = peakIndex(RowProfile);
    m.columnPeakIndex = peakIndex(ColumnProfile);
    m.halfFluxRadius = halfFluxRadius();
    return m;
}

}  // namespace

TEST(SyntheticStar, WiderStarsGiveWiderProfiles) {
    int lastRow = 0, lastColumn = 0;
    float lastRadius = 0;
    for (const double fwhm : {2.5, 4.5, 6.5, 8.5, 11.5}) {
        SCOPED_TRACE(fwhm);
        resetStarData();
        cDIBSection crop = made(100, 100);
        // No background: the radial sum then holds the star's light alone.
        synth::renderStars(crop, {{50.0, 50.0, fwhm, 220.0}}, {0.0, 0.0, 1});
        const Measured m = analyse(crop);
        EXPECT_GT(m.rowWidth, lastRow);
        EXPECT_GT(m.columnWidth, lastColumn);
        EXPECT_GT(m.halfFluxRadius, lastRadius);
        EXPECT_NEAR(m.rowWidth, fwhm, 1.0);
        EXPECT_NEAR(m.columnWidth, fwhm, 1.0);
        lastRow = m.rowWidth;
        lastColumn = m.columnWidth;
        lastRadius = m.halfFluxRadius;
    }
}

TEST(SyntheticStar, TheCentroidFindsANoisyStarOnAnySky) {
    // Off the pixel grid, so that a centroid pulled to the window's middle
    // (the brightest pixel) misses it; on the brightest sky the star's top is
    // cut at full scale.
    for (const double sky : {0.0, 22.0, 79.0, 180.0}) {
        SCOPED_TRACE(sky);
        cDIBSection crop = made(100, 100);
        synth::renderStars(crop, {{50.4, 49.6, 6.0, 120.0}}, {sky, sky > 0 ? 3.0 : 0.0, 5});
        const aPoint peak = crop.maxpeak(0);
        const aPoint c =
            crop.Centroid(25, static_cast<int>(peak.X) - 32, static_cast<int>(peak.Y) - 32, 64, 64);
        EXPECT_NEAR(c.X, 50.4 + 0.05, 0.15);
        EXPECT_NEAR(c.Y, 49.6 + 0.95, 0.15);
    }
}

TEST(SyntheticStar, AStarFarOutOfFocusIsFoundOnABrightSkyToo) {
    // Its light reaches the window's edge and corners, where the sky cannot
    // be read; the window placed on the star's brightest pixel, as the focus
    // analysis places it.
    for (const double sky : {22.0, 79.0})
        for (const double fwhm : {60.0, 90.0}) {
            SCOPED_TRACE(testing::Message() << "sky " << sky << " FWHM " << fwhm);
            cDIBSection crop = made(100, 100);
            synth::renderStars(crop, {{50.4, 49.6, fwhm, 120.0}}, {sky, 3.0, 5});
            const aPoint peak = crop.maxpeak(0);
            const aPoint c = crop.Centroid(25, static_cast<int>(peak.X) - 32,
                                           static_cast<int>(peak.Y) - 32, 64, 64);
            EXPECT_NEAR(c.X, 50.4 + 0.05, 1.0);
            EXPECT_NEAR(c.Y, 49.6 + 0.95, 1.0);
        }
}

namespace {

// The rule the centroid has always followed on a dark sky, written out again:
// the pixels of the window brighter than the threshold, each weighed by its
// whole grey, summed from the bottom line up as the buffer stores them, so
// that its figures and the centroid's agree to the last bit.
aPoint centroidAboveBlack(const cDIBSection& dib, int l, int t, int w, int h, double threshold) {
    const int top = dib.Height() - 1;
    double sx = 0, sy = 0, s = 0;
    for (int y = std::min(t + h, top); y >= std::max(t, 0); --y)
        for (int x = std::max(l, 0); x <= std::min(l + w, dib.Width() - 1); ++x) {
            const Bgr c = get(dib, x, y);
            const double v = (c.b + c.g + c.r) / 3.0;
            if (v > threshold) {
                sx += static_cast<double>(x) * v;
                sy += static_cast<double>(top - y) * v;
                s += v;
            }
        }
    aPoint p;
    if (s != 0) {
        p.X = sx / s + 0.05;
        p.Y = dib.Height() - (sy / s + 0.05);
    }
    return p;
}

// The most light a star alone puts into the window's corners, the pixels
// outside the ellipse inscribed in it.
double lightInTheCorners(const synth::Star& star, int l, int t, int w, int h) {
    cDIBSection alone = made(100, 100);
    synth::renderStars(alone, {star}, {0, 0, 1});
    const double cx = l + w / 2.0, cy = t + h / 2.0;
    const double a = (w + 1) / 2.0, b = (h + 1) / 2.0;
    double most = 0;
    for (int y = std::max(t, 0); y <= std::min(t + h, alone.Height() - 1); ++y)
        for (int x = std::max(l, 0); x <= std::min(l + w, alone.Width() - 1); ++x) {
            const double dx = (x - cx) / a, dy = (y - cy) / b;
            if (dx * dx + dy * dy > 1.0) most = std::max<double>(most, get(alone, x, y).g);
        }
    return most;
}

// Whether a pixel of the window's outermost lines and columns, as far as they
// lie inside the picture, is brighter than the threshold.
bool edgeAbove(const cDIBSection& dib, int l, int t, int w, int h, double threshold) {
    const int x0 = std::max(l, 0), x1 = std::min(l + w, dib.Width() - 1);
    const int y0 = std::max(t, 0), y1 = std::min(t + h, dib.Height() - 1);
    for (int y = y0; y <= y1; ++y)
        for (int x = x0; x <= x1; ++x) {
            if (y != y0 && y != y1 && x != x0 && x != x1) continue;
            const Bgr c = get(dib, x, y);
            if ((c.b + c.g + c.r) / 3.0 > threshold) return true;
        }
    return false;
}

bool found(const aPoint& c) {
    return c.X != 0 || c.Y != 0;
}

// How far a centroid lies from a star centred at top-down (x, y), whose
// centroid is (x + 0.05, y + 0.95).
double missOf(const aPoint& c, double x, double y) {
    return std::hypot(c.X - (x + 0.05), c.Y - (y + 0.95));
}

// The focus analysis's window around the middle of a 100 x 100 crop: the
// 65 x 65 pixels from (18, 18), whose middle is (50, 50).
constexpr int kL = 18, kT = 18;
constexpr double kMiddle = 50.0;

// Half a pixel for a star up to 60 px wide standing 120 or more above its
// sky; a pixel for the fainter and the wider.
double toleranceFor(double fwhm, double peak) {
    return fwhm <= 60 && peak >= 120 ? 0.5 : 1.0;
}

}  // namespace

TEST(SyntheticStar, TheCentroidFollowsTheStarOnEverySkyAndKeepsItsPixelsOnADarkOne) {
    struct Row {
        double level, noise;  // the sky
        double fwhm, x, y;    // the star
    };
    // Small stars off the pixel grid and away from the middle of the window,
    // so that a pull of sky pixels towards the middle shows; then stars so far
    // out of focus that their light reaches the window's corners, and on the
    // dark sky its edge too.
    constexpr double kX = 44.4, kY = 55.6, kFwhm = 5.0;
    constexpr double kWideX = 50.4, kWideY = 49.6;
    const std::vector<Row> rows = {
        {0, 0, kFwhm, kX, kY},       {0, 0, 20, 56.7, 45.2},       {10, 2, 10, 58.2, 55.3},
        {10, 2, 20, 45.1, 44.8},     {10, 2, kFwhm, kX, kY},       {22, 3, kFwhm, kX, kY},
        {25, 3, kFwhm, kX, kY},      {26, 3, kFwhm, kX, kY},       {27, 3, kFwhm, kX, kY},
        {28, 3, kFwhm, kX, kY},      {29, 3, kFwhm, kX, kY},       {30, 3, kFwhm, kX, kY},
        {79, 3, kFwhm, kX, kY},      {180, 3, kFwhm, kX, kY},      {10, 2, 30, kWideX, kWideY},
        {10, 2, 40, kWideX, kWideY}, {10, 2, 50, kWideX, kWideY},  {10, 2, 60, kWideX, kWideY},
        {10, 2, 65, kWideX, kWideY}, {10, 2, 70, kWideX, kWideY},  {10, 2, 80, kWideX, kWideY},
        {10, 2, 90, kWideX, kWideY}, {10, 2, 120, kWideX, kWideY},
    };
    // 0 is no star at all.
    const std::vector<double> peaks = {0, 12, 24, 40, 80, 120, 160};
    std::uint64_t seed = 11;  // fresh noise for every row
    std::printf(
        "  sky | noise | FWHM |   miss in px for the peaks 12, 24, 40, 80, 120, 160 (-: none;"
        " =: the plain rule's own figure)\n");
    for (const Row& row : rows) {
        ++seed;
        // The same field without the star tells whether the sky and its noise
        // stay below the threshold.
        cDIBSection bare = made(100, 100);
        synth::renderStars(bare, {}, {row.level, row.noise, seed});
        const bool darkSky = !found(centroidAboveBlack(bare, kL, kT, 64, 64, 25));
        QString misses;
        for (const double peak : peaks) {
            SCOPED_TRACE(testing::Message() << "sky " << row.level << " noise " << row.noise
                                            << " FWHM " << row.fwhm << " peak " << peak);
            cDIBSection crop = made(100, 100);
            std::vector<synth::Star> stars;
            if (peak > 0) stars.push_back({row.x, row.y, row.fwhm, peak});
            synth::renderStars(crop, stars, {row.level, row.noise, seed});
            const aPoint c = crop.Centroid(25, kL, kT, 64, 64);
            const double miss = missOf(c, row.x, row.y);
            // On a dark sky, the star's light within the window's middle and
            // nothing of its edge above the threshold, every pixel above it is
            // the star's and counts with its whole grey, to the bit as always.
            // Once the edge cuts the star's light, the centroid follows the
            // star instead.
            const bool cleanEdge = !edgeAbove(crop, kL, kT, 64, 64, 25);
            const aPoint old = centroidAboveBlack(crop, kL, kT, 64, 64, 25);
            const bool plainRule = darkSky && cleanEdge &&
                                   (peak == 0 || lightInTheCorners({row.x, row.y, row.fwhm, peak},
                                                                   kL, kT, 64, 64) < 1);
            // What the window shows of the star: its peak above its light at
            // the nearest point of the window's edge.
            const double toEdge =
                std::min({row.x - kL, kL + 64 - row.x, row.y - kT, kT + 64 - row.y});
            const double shown =
                peak * (1 - std::exp(-4 * std::log(2.0) * toEdge * toEdge / (row.fwhm * row.fwhm)));
            if (peak > 0)
                misses += !found(c)   ? QStringLiteral("     -")
                          : plainRule ? QString::asprintf(" %4.2f=", miss)
                                      : QString::asprintf(" %5.2f", miss);
            if (plainRule) {
                EXPECT_EQ(c.X, old.X);
                EXPECT_EQ(c.Y, old.Y);
            } else if (peak == 0) {
                EXPECT_FALSE(found(c))
                    << "nothing stands out of the sky, yet " << c.X << ", " << c.Y;
            } else if (shown >= 12 * row.noise) {
                // Clearly out of the sky's noise.
                EXPECT_TRUE(found(c));
                EXPECT_LT(miss, 0.5) << c.X << ", " << c.Y;
            } else {
                // Too faint to measure well: found on the star or not at all.
                // On a dark sky with nothing of the edge above the threshold
                // the plain rule may hold, and count whatever pixels the noise
                // lifted above the threshold.
                const bool plainFigure = darkSky && cleanEdge && c.X == old.X && c.Y == old.Y;
                EXPECT_TRUE(!found(c) || miss < 3.0 || plainFigure) << c.X << ", " << c.Y;
            }
        }
        std::printf("%5.0f | %5.0f | %4.0f |%s\n", row.level, row.noise, row.fwhm,
                    qPrintable(misses));
    }
}

TEST(SyntheticStar, AWideStarAwayFromTheWindowsMiddleIsFoundWhereItIs) {
    // The window cuts a wide star's light more on the side nearer its edge:
    // the centroid must follow the star, not the cut, on a bright sky and on a
    // dark one.
    struct Row {
        double level, noise;  // the sky
        double fwhm, peak, x, y;
    };
    std::vector<Row> rows;
    for (const double o : {0.0, 2.0, 4.0, 8.0}) {
        const double x = 50.4 + o, y = 49.6 + o / 2;
        rows.push_back({79, 3, 40, 120, x, y});
        rows.push_back({40, 3, 30, 120, x, y});
        rows.push_back({10, 2, 40, 200, x, y});
        rows.push_back({0, 0, 90, 120, x, y});
    }
    // A dark sky, the star 8.9 px off the middle: the edge nearer it cuts its
    // light above the threshold.
    for (const double fwhm : {40.0, 60.0, 90.0}) rows.push_back({10, 2, fwhm, 120, 56.3, 56.3});
    std::printf("  sky | noise | FWHM | peak |     x |     y | miss in px (-: none)\n");
    std::uint64_t seed = 40;
    for (const Row& r : rows) {
        SCOPED_TRACE(testing::Message() << "sky " << r.level << " FWHM " << r.fwhm << " peak "
                                        << r.peak << " at " << r.x << ", " << r.y);
        cDIBSection crop = made(100, 100);
        synth::renderStars(crop, {{r.x, r.y, r.fwhm, r.peak}}, {r.level, r.noise, ++seed});
        const aPoint c = crop.Centroid(25, kL, kT, 64, 64);
        const double miss = missOf(c, r.x, r.y);
        std::printf("%5.0f | %5.0f | %4.0f | %4.0f | %5.1f | %5.1f | %s\n", r.level, r.noise,
                    r.fwhm, r.peak, r.x, r.y,
                    found(c) ? qPrintable(QString::asprintf("%.2f", miss)) : "-");
        EXPECT_TRUE(found(c));
        EXPECT_LT(miss, toleranceFor(r.fwhm, r.peak)) << c.X << ", " << c.Y;
    }
}

TEST(SyntheticStar, EveryStarOfTheTargetTableIsFoundOnItsCentre) {
    // Skies from black to bright, stars from sharp to far out of focus, up to
    // 9 px off the middle of the window in any direction: found, within half a
    // pixel up to 60 px at a peak of 120 or more, within a pixel for the rest.
    // A field without a star gives no centroid on any of the skies.
    struct Sky {
        double level, noise;
    };
    const std::vector<Sky> skies = {{0, 0}, {10, 2}, {22, 3}, {40, 3}, {79, 3}, {120, 3}};
    const std::vector<double> widths = {5, 10, 20, 30, 40, 60, 90};
    const std::vector<double> peaks = {60, 120, 200};
    // 0.6, 3.4, 6.5 and 8.9 px off the middle, each in all eight directions: the window's edge cuts
    // a star's light differently along a side and towards a corner.
    std::vector<std::pair<double, double>> offsets;
    for (const double off : {0.6, 3.4, 6.5, 8.9}) {
        const double d = off / std::sqrt(2.0);
        for (const auto& [dx, dy] : std::vector<std::pair<double, double>>{
                 {d, -d}, {-d, d}, {d, d}, {-d, -d}, {off, 0}, {-off, 0}, {0, off}, {0, -off}})
            offsets.emplace_back(dx, dy);
    }
    std::uint64_t seed = 100;
    int stars = 0;
    QStringList missed;
    std::printf("  sky | noise | FWHM | worst miss in px at the peaks 60, 120, 200 (-: none)\n");
    for (const Sky& sky : skies) {
        cDIBSection bare = made(100, 100);
        synth::renderStars(bare, {}, {sky.level, sky.noise, ++seed});
        const aPoint none = bare.Centroid(25, kL, kT, 64, 64);
        EXPECT_FALSE(found(none)) << "a field of sky " << sky.level << " without a star gave "
                                  << none.X << ", " << none.Y;
        for (const double fwhm : widths) {
            QString line = QString::asprintf("%5.0f | %5.0f | %4.0f |", sky.level, sky.noise, fwhm);
            for (const double peak : peaks) {
                if (sky.level + peak > 255) {
                    line += QStringLiteral("      ");
                    continue;
                }
                double worst = 0;
                bool lost = false;
                for (const auto& [dx, dy] : offsets) {
                    const double x = kMiddle + dx, y = kMiddle + dy;
                    cDIBSection crop = made(100, 100);
                    synth::renderStars(crop, {{x, y, fwhm, peak}}, {sky.level, sky.noise, ++seed});
                    const aPoint c = crop.Centroid(25, kL, kT, 64, 64);
                    ++stars;
                    const double miss = missOf(c, x, y);
                    if (found(c))
                        worst = std::max(worst, miss);
                    else
                        lost = true;
                    if (!found(c) || miss >= toleranceFor(fwhm, peak))
                        missed << QString::asprintf(
                            "sky %g FWHM %g peak %g at (%g, %g): %s", sky.level, fwhm, peak, x, y,
                            found(c) ? qPrintable(QString::number(miss, 'f', 2)) : "none");
                }
                line += lost ? QStringLiteral("     -") : QString::asprintf(" %5.2f", worst);
            }
            std::printf("%s\n", qPrintable(line));
        }
    }
    std::printf("%lld of %d stars missed\n", static_cast<long long>(missed.size()), stars);
    EXPECT_TRUE(missed.isEmpty()) << qPrintable(missed.join(u'\n'));
}

namespace {

// A sky that rises `slope` grey levels a pixel along the unit direction (ux,
// uy), top-down, from `level` at the window's middle; on it light(r) at the
// distance r from (x, y), and Gaussian noise; each pixel rounded half to even
// and held to 0 ... 255, grey.
template <class Light>
void renderOnSlope(cDIBSection& dib, double x, double y, Light&& light, double level, double slope,
                   double ux, double uy, double noise, std::uint64_t seed) {
    synth::NoiseSource source(seed);
    for (int py = 0; py < dib.Height(); ++py)
        for (int px = 0; px < dib.Width(); ++px) {
            const double v = level + slope * (ux * (px - kMiddle) + uy * (py - kMiddle)) +
                             light(std::hypot(px - x, py - y)) + noise * source.gaussian();
            putGrey(dib, px, py,
                    static_cast<std::uint8_t>(std::clamp(std::nearbyint(v), 0.0, 255.0)));
        }
}

// A Gaussian star on a sloping sky (none when its peak is 0).
void renderOnSlope(cDIBSection& dib, const synth::Star& star, double level, double slope, double ux,
                   double uy, double noise, std::uint64_t seed) {
    const double scale = 4 * std::log(2.0) / (star.fwhm * star.fwhm);
    renderOnSlope(
        dib, star.x, star.y, [&](double r) { return star.peak * std::exp(-scale * r * r); }, level,
        slope, ux, uy, noise, seed);
}

}  // namespace

TEST(SlopingSky, TheCentroidIsOnTheStarWhereverTheSkyRises) {
    // Light pollution, the moon or a gradient across the field: the sky rises
    // steadily across the window. A star on it, from sharp to far out of
    // focus, found on its centre whichever way the sky rises and wherever the
    // star lies: within 0.7 px up to 40 px wide; 60 px wide, within a pixel
    // from 0.3 grey/px on, where the slope stands clear of the star's wing.
    // A sloping sky without a star gives no centroid.
    const std::vector<double> slopes = {0.1, 0.15, 0.2, 0.3, 0.5, 0.8};
    const double d = 1 / std::sqrt(2.0);
    const std::vector<std::pair<double, double>> rises = {{1, 0}, {0, 1}, {d, d}, {d, -d}};
    const std::vector<double> skies = {15, 40, 80};
    const std::vector<double> widths = {5, 10, 20, 30, 40, 60};
    const std::vector<double> peaks = {60, 120};
    constexpr double kNoise = 2;
    // Off the window's middle by 0.6, 3.4 and 6.5 px, up, down and across the slopes.
    struct Offset {
        double off, degrees;
    };
    std::vector<std::pair<double, double>> offsets;
    for (const Offset o : {Offset{0.6, 45}, Offset{0.6, 225}, Offset{3.4, 0}, Offset{3.4, 120},
                           Offset{3.4, 240}, Offset{6.5, 60}, Offset{6.5, 180}, Offset{6.5, 300}}) {
        const double a = o.degrees * std::numbers::pi / 180;
        offsets.emplace_back(o.off * std::cos(a), o.off * std::sin(a));
    }
    // 60 px wide on the gentler slopes, where a slope is hard to tell from the
    // star's wing: no worse than measuring against the window's brightest edge
    // alone did (at worst 1.74, 2.66 and 3.55 px).
    const std::map<double, double> wideBound = {{0.1, 1.75}, {0.15, 2.7}, {0.2, 3.6}};
    std::uint64_t seed = 5000;
    QStringList missed;
    for (const double slope : slopes)
        for (const auto& [ux, uy] : rises)
            for (const double level : skies) {
                cDIBSection bare = made(100, 100);
                renderOnSlope(bare, {kMiddle, kMiddle, 5, 0}, level, slope, ux, uy, kNoise, ++seed);
                const aPoint none = bare.Centroid(25, kL, kT, 64, 64);
                if (found(none))
                    missed << QString::asprintf(
                        "sky %g rising %g along (%.2f, %.2f), no star: %.2f, %.2f", level, slope,
                        ux, uy, none.X, none.Y);
            }
    std::printf(
        "FWHM |  sky | worst miss in px at the slopes 0.1, 0.15, 0.2, 0.3, 0.5, 0.8 grey/px"
        " (-: a star not found)\n");
    std::map<double, std::vector<double>> worstByWidth;
    for (const double fwhm : widths) {
        std::vector<double>& byWidth = worstByWidth[fwhm];
        byWidth.assign(slopes.size(), 0);
        for (const double level : skies) {
            QString line = QString::asprintf("%4.0f | %4.0f |", fwhm, level);
            for (std::size_t s = 0; s < slopes.size(); ++s) {
                const double slope = slopes[s];
                double worst = 0;
                bool lost = false;
                for (const auto& [ux, uy] : rises)
                    for (const double peak : peaks)
                        for (const auto& [dx, dy] : offsets) {
                            const double x = kMiddle + dx, y = kMiddle + dy;
                            cDIBSection crop = made(100, 100);
                            renderOnSlope(crop, {x, y, fwhm, peak}, level, slope, ux, uy, kNoise,
                                          ++seed);
                            const aPoint c = crop.Centroid(25, kL, kT, 64, 64);
                            const double miss = missOf(c, x, y);
                            const double bound = fwhm <= 40     ? 0.7
                                                 : slope >= 0.3 ? 1.0
                                                                : wideBound.at(slope);
                            if (found(c))
                                worst = std::max(worst, miss);
                            else
                                lost = true;
                            if (!found(c) || miss >= bound)
                                missed << QString::asprintf(
                                    "FWHM %g peak %g at (%.2f, %.2f), sky %g rising %g along "
                                    "(%.2f, %.2f): %s",
                                    fwhm, peak, x, y, level, slope, ux, uy,
                                    found(c) ? qPrintable(QString::number(miss, 'f', 2)) : "none");
                        }
                byWidth[s] = std::max(byWidth[s], lost ? 1e9 : worst);
                line += lost ? QStringLiteral("     -") : QString::asprintf(" %5.2f", worst);
            }
            std::printf("%s\n", qPrintable(line));
        }
    }
    std::printf("FWHM | worst of all skies\n");
    for (const auto& [fwhm, worst] : worstByWidth) {
        QString line = QString::asprintf("%4.0f |", fwhm);
        for (const double w : worst)
            line += w >= 1e9 ? QStringLiteral("     -") : QString::asprintf(" %5.2f", w);
        std::printf("%s\n", qPrintable(line));
    }
    std::printf("%lld missed or found where there is no star\n",
                static_cast<long long>(missed.size()));
    EXPECT_TRUE(missed.isEmpty()) << qPrintable(missed.mid(0, 40).join(u'\n'));
}

TEST(SlopingSky, ADefocusedRingIsFoundOnItsCentreToo) {
    // Far out of focus a reflector's star is a ring: a disc with the shadow of
    // the secondary mirror in its middle (0.4 of its radius), its edges soft.
    // Wholly inside the window it is found within half a pixel on a flat sky
    // and a sloping one; a ring so wide that it spills past the window's edge
    // is found no worse than measuring against the window's brightest edge
    // alone found it.
    struct Slope {
        double slope;
        double spillBound;  // for the widest ring
    };
    const double d = 1 / std::sqrt(2.0);
    const std::vector<std::pair<double, double>> rises = {{1, 0}, {0, 1}, {d, d}, {d, -d}};
    const std::vector<std::pair<double, double>> offsets = {
        {0.42, 0.42}, {-3.4, 0}, {1.7, 2.94}, {3.25, -5.63}, {-6.5, 0}};
    std::uint64_t seed = 900;
    QStringList missed;
    std::printf("slope | worst miss in px for the ring radii 6, 10, 16, 22, 28\n");
    for (const Slope& s : {Slope{0, 0.9}, Slope{0.1, 15.4}, Slope{0.3, 20.8}, Slope{0.8, 23.1}}) {
        QString line = QString::asprintf("%5.1f |", s.slope);
        for (const double radius : {6.0, 10.0, 16.0, 22.0, 28.0}) {
            auto disc = [](double r, double edge) {
                return 0.5 * std::erfc((r - edge) / (std::sqrt(2.0) * 1.5));
            };
            double worst = 0;
            for (const double level : {15.0, 40.0, 80.0})
                for (const double peak : {60.0, 120.0})
                    for (std::size_t k = 0; k < (s.slope > 0 ? rises.size() : 1); ++k)
                        for (const auto& [dx, dy] : offsets) {
                            const auto [ux, uy] = rises[k];
                            const double x = kMiddle + dx, y = kMiddle + dy;
                            cDIBSection crop = made(100, 100);
                            renderOnSlope(
                                crop, x, y,
                                [&](double r) {
                                    return peak * (disc(r, radius) - disc(r, 0.4 * radius));
                                },
                                level, s.slope, ux, uy, 2, ++seed);
                            const aPoint c = crop.Centroid(25, kL, kT, 64, 64);
                            const double miss = found(c) ? missOf(c, x, y) : HUGE_VAL;
                            worst = std::max(worst, miss);
                            if (miss >= (radius < 28 ? 0.5 : s.spillBound))
                                missed << QString::asprintf(
                                    "ring %g peak %g at (%.2f, %.2f), sky %g rising %g along "
                                    "(%.2f, %.2f): %.2f",
                                    radius, peak, x, y, level, s.slope, ux, uy, miss);
                        }
            line += QString::asprintf(" %5.2f", worst);
        }
        std::printf("%s\n", qPrintable(line));
    }
    EXPECT_TRUE(missed.isEmpty()) << qPrintable(missed.mid(0, 40).join(u'\n'));
}

TEST(SlopingSky, TheHalfFluxRadiusIsTheStarsWhereverTheSkyRises) {
    // The radial sums are of the light above the frame's own sky, a plane read
    // from the window's outer fifth: a Gaussian star's half-flux radius (half
    // its FWHM) within a pixel at 4 px and 15 % from 8 to 32 px, on a flat sky
    // and on one that rises along and across the window.
    const double d = 1 / std::sqrt(2.0);
    struct Sky {
        const char* name;
        double slope, ux, uy;
    };
    const std::vector<Sky> skies = {{"flat", 0, 0, 0},
                                    {"0.1 along", 0.1, 1, 0},
                                    {"0.1 across", 0.1, d, d},
                                    {"0.3 along", 0.3, 0, 1},
                                    {"0.3 across", 0.3, d, -d}};
    const std::vector<double> widths = {4, 8, 16, 32};
    std::printf("grey/px      | half-flux radius at FWHM 4, 8, 16, 32 (true 2, 4, 8, 16)\n");
    std::uint64_t seed = 7000;
    QStringList off;
    for (const Sky& sky : skies) {
        QString line = QString::asprintf("%-12s |", sky.name);
        for (const double fwhm : widths) {
            const double x = kMiddle + 0.3, y = kMiddle - 0.2;
            const double scale = 4 * std::log(2.0) / (fwhm * fwhm);
            cDIBSection crop = made(100, 100);
            renderOnSlope(
                crop, x, y, [&](double r) { return 120 * std::exp(-scale * r * r); }, 40, sky.slope,
                sky.ux, sky.uy, 2, ++seed);
            resetStarData();
            const Measured m = analyse(crop);
            const double truth = fwhm / 2;
            line += QString::asprintf(" %6.2f", m.halfFluxRadius);
            const bool within = fwhm < 8 ? std::abs(m.halfFluxRadius - truth) <= 1.0
                                         : std::abs(m.halfFluxRadius / truth - 1) <= 0.15;
            if (!within)
                off << QString::asprintf("FWHM %g on a %s sky: %.2f", fwhm, sky.name,
                                         m.halfFluxRadius);
        }
        std::printf("%s\n", qPrintable(line));
    }
    EXPECT_TRUE(off.isEmpty()) << qPrintable(off.join(u'\n'));
}

TEST(SyntheticStar, ANeighbourReachingIntoACornerDoesNotTakeTheCentroid) {
    struct Case {
        const char* name;
        double level, noise;
        synth::Star star, neighbour;
    };
    const std::vector<Case> cases = {
        {"dark sky", 10, 2, {50.4, 49.6, 5, 120}, {14, 14, 8, 200}},
        {"dark sky, a wider star", 10, 2, {50.4, 49.6, 20, 120}, {14, 86, 10, 200}},
        {"bright sky", 79, 3, {50.4, 49.6, 5, 120}, {14, 14, 8, 170}},
        {"bright sky, a wider star", 79, 3, {50.4, 49.6, 20, 120}, {86, 86, 12, 170}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        cDIBSection crop = made(100, 100);
        synth::renderStars(crop, {c.star, c.neighbour}, {c.level, c.noise, 3});
        cDIBSection alone = made(100, 100);
        synth::renderStars(alone, {c.neighbour}, {0, 0, 3});
        ASSERT_TRUE(edgeAbove(alone, kL, kT, 64, 64, 25)) << "the neighbour reaches the window";
        const aPoint p = crop.Centroid(25, kL, kT, 64, 64);
        EXPECT_LT(missOf(p, c.star.x, c.star.y), 0.25) << p.X << ", " << p.Y;
    }
}

TEST(SimulatedSky, TheGuideStarIsFoundOnItsCentreOrNotAtAll) {
    // The guide star as the simulated camera writes it: the simulator's frame
    // in a JPEG of quality 85, out of focus by 1,000 to 2,000 steps, with the
    // focus analysis's window on the star and 2.8 and 5.7 px off it. The frame
    // is the 208 x 192 pixels around the star rather than the whole sensor,
    // the star on the same place of the JPEG's 8 x 8 and 16 x 16 blocks as on
    // a 3504 x 2336 one. Counted: within a pixel of the star, beyond it, none.
    constexpr int kWidth = 208, kHeight = 192;
    constexpr int kCx = kWidth / 2, kCy = kHeight / 2;  // where the guide star lies
    const std::vector<int> exposures = {2, 5, 8};
    const std::vector<int> gains = {4, 8, 16};
    const std::vector<int> steps = {1000, 1250, 1500, 1750, 2000};
    const std::vector<int> windowOffsets = {0, 2, 4};  // along the diagonal: 0, 2.8, 5.7 px
    constexpr int kFrames = 20;                        // fresh noise in each
    sim::SimSky& sky = sim::SimSky::instance();
    sky.reset();
    FrameLoader loader;
    auto frameOf = [&](const sim::SkySnapshot& snapshot, const sim::RenderRequest& request) {
        const std::vector<std::uint8_t> jpeg =
            sim::encodeJpeg(sim::renderFrame(snapshot, request), 85);
        cDIBSection frame;
        loader.loadJpeg(jpeg.data(), jpeg.size(), frame);
        return frame;
    };
    int within = 0, beyond = 0, none = 0;
    std::printf("  s | gain | within / beyond 1 px / none, of %zu, at 1000 ... 2000 steps out\n",
                kFrames * windowOffsets.size());
    for (const int exposure : exposures)
        for (const int gain : gains) {
            QString line = QString::asprintf("%3d | %4d |", exposure, gain);
            sim::RenderRequest request;
            request.width = kWidth;
            request.height = kHeight;
            request.exposureSec = exposure;
            request.gain = gain;
            // The sky alone: no centroid.
            sim::SkySnapshot empty = sky.snapshot();
            empty.stars = std::make_shared<const std::vector<sim::Star>>();
            cDIBSection bare = frameOf(empty, request);
            for (const int d : windowOffsets) {
                const aPoint c = bare.Centroid(25, kCx + d - 32, kCy + d - 32, 64, 64);
                EXPECT_FALSE(found(c)) << exposure << " s, gain " << gain << ": the sky alone gave "
                                       << c.X << ", " << c.Y;
            }
            // At 8 s and gain 16 the sky is at full scale: nothing can stand out of it.
            const bool saturated = sim::backgroundLevel(request) >= 65535;
            for (const int out : steps) {
                sky.setFocuserPosition(sky.bestFocus() + out);
                int in = 0, off = 0, lost = 0;
                for (int k = 0; k < kFrames; ++k) {
                    cDIBSection frame = frameOf(sky.snapshot(), request);
                    for (const int d : windowOffsets) {
                        const aPoint c = frame.Centroid(25, kCx + d - 32, kCy + d - 32, 64, 64);
                        if (!found(c))
                            ++lost;
                        else if (missOf(c, kCx, kCy) <= 1.0)
                            ++in;
                        else
                            ++off;
                    }
                }
                if (saturated) {
                    EXPECT_EQ(lost, kFrames * static_cast<int>(windowOffsets.size()))
                        << exposure << " s, gain " << gain << ", " << out << " steps out";
                }
                within += in;
                beyond += off;
                none += lost;
                line += QString::asprintf(" %2d/%2d/%2d", in, off, lost);
            }
            std::printf("%s\n", qPrintable(line));
        }
    sky.reset();
    std::printf("within 1 px: %d, beyond: %d, none: %d\n", within, beyond, none);
    EXPECT_GE(within, 1750);
    EXPECT_LE(beyond, 550);
}

TEST(SyntheticStar, ClippingNearEachEdgeKeepsTheStarCentred) {
    struct Case {
        const char* name;
        double x, y;
    };
    for (const Case& c :
         {Case{"left", 6, 50}, Case{"right", 93, 50}, Case{"top", 50, 6}, Case{"bottom", 50, 93},
          Case{"top left", 6, 6}, Case{"bottom right", 93, 93}}) {
        SCOPED_TRACE(c.name);
        resetStarData();
        cDIBSection crop = made(100, 100);
        synth::renderStars(crop, {{c.x, c.y, 3.0, 220.0}}, {5.0, 2.0, 7});
        const Measured m = analyse(crop);
        EXPECT_NEAR(m.centroid.X, c.x + 0.05, 0.1);
        EXPECT_NEAR(m.centroid.Y, c.y + 0.95, 0.1);
        EXPECT_EQ(m.rowPeakIndex, 32);
        EXPECT_EQ(m.columnPeakIndex, 32);
        EXPECT_NEAR(m.rowWidth, 3.0, 1.0);
        EXPECT_NEAR(m.columnWidth, 3.0, 1.0);
    }
}

TEST(SyntheticStar, RendererIsDeterministicAndHasTheAskedShape) {
    cDIBSection a = made(40, 30);
    cDIBSection b = made(40, 30);
    const std::vector<synth::Star> stars = {{20, 15, 4.0, 100.0}};
    synth::renderStars(a, stars, {10.0, 3.0, 42});
    synth::renderStars(b, stars, {10.0, 3.0, 42});
    EXPECT_TRUE(std::equal(a.DIBSectionBitsPtr(), a.DIBSectionBitsPtr() + 30 * a.BytesPerScanLine(),
                           b.DIBSectionBitsPtr()));
    cDIBSection clean = made(40, 30);
    synth::renderStars(clean, stars, {10.0, 0.0, 1});
    EXPECT_EQ(get(clean, 20, 15), grey(110));
    EXPECT_EQ(get(clean, 22, 15), grey(60));  // half the peak at half the width
    EXPECT_EQ(get(clean, 0, 0), grey(10));
}

// --- A neighbour in the window ---------------------------------------------------

namespace {

// The figures the focus analysis reads from a crop: the centroid over the
// window on the picked star's brightest pixel, the profiles and radial sums
// around it (measured twice, as on a star's first frame), the widths where the
// graph reads them (the outermost crossings of half the profile's top) and
// the half-flux radius.
struct Figures {
    aPoint centroid;
    double hfwhm = 0, vfwhm = 0, peak = 0, halfFluxRadius = 0;
};

double widthAtHalf(const std::vector<std::uint8_t>& p) {
    const int top = *std::max_element(p.begin(), p.end());
    const double half = top / 2.0;
    if (top == 0) return 0;
    int first = 0;
    while (p[first] < half) ++first;
    int last = static_cast<int>(p.size()) - 1;
    while (p[last] < half) --last;
    // Between the samples either side of each crossing.
    const double left = first == 0 ? 0 : first - (p[first] - half) / (p[first] - p[first - 1]);
    const double right = last + 1 == static_cast<int>(p.size())
                             ? last
                             : last + (p[last] - half) / (p[last] - p[last + 1]);
    return right - left;
}

Figures figuresOf(cDIBSection& crop, int l, int t) {
    Figures f;
    f.centroid = crop.Centroid(25, l, t, 64, 64);
    if (!found(f.centroid)) return f;
    resetStarData();
    cDIBSection out = made(64, 64);
    for (int pass = 0; pass < 2; ++pass) {
        aPoint dims{32, 32};
        crop.ProcessStar(f.centroid, dims, out, 0);
    }
    f.hfwhm = widthAtHalf(RowProfile);
    f.vfwhm = widthAtHalf(ColumnProfile);
    f.peak = (*std::max_element(RowProfile.begin(), RowProfile.end()) +
              *std::max_element(ColumnProfile.begin(), ColumnProfile.end())) /
             2.0;
    f.halfFluxRadius = halfFluxRadius();
    return f;
}

// The picked star, off the pixel grid near the crop's middle, and the window
// on its brightest pixel (50, 50), where the focus analysis puts it.
constexpr double kPickedX = 50.3, kPickedY = 49.6, kPickedPeak = 200;

struct Sky {
    const char* name;
    double level, noise;
};
const std::vector<Sky> kNeighbourSkies = {{"dark", 4, 1.5}, {"20-grey", 20, 3}};
const std::vector<double> kPickedWidths = {4, 6, 8};
// Eight directions, the axes among them: a neighbour on the star's own line
// or column lies on its profile.
std::vector<std::pair<double, double>> eightDirections() {
    std::vector<std::pair<double, double>> d;
    for (int k = 0; k < 8; ++k) {
        const double a = k * std::numbers::pi / 4;
        d.emplace_back(std::cos(a), std::sin(a));
    }
    return d;
}

// How far a figure lies from its truth, as a share of it.
double shareOff(double measured, double truth) {
    return std::abs(measured / truth - 1);
}

}  // namespace

TEST(Neighbour, ThePickedStarIsMeasuredWithoutItsNeighboursLight) {
    // A second star in the window, 0.2 to 1.0 times the picked star's peak and
    // 14 to 28 px away in eight directions: the centroid within half a pixel
    // of the picked star, its widths and half-flux radius (half its FWHM, for
    // a Gaussian) within a quarter of the truth.
    const std::vector<double> ratios = {0.2, 0.4, 0.6, 0.8, 1.0};
    const std::vector<double> distances = {14, 18, 22, 28};
    std::uint64_t seed = 6800;
    QStringList off;
    std::printf(
        "   sky  | neighbour | worst centre miss px / FWHM off / half-flux radius off, of"
        " the truth\n");
    for (const Sky& sky : kNeighbourSkies)
        for (const double ratio : ratios) {
            double worstMiss = 0, worstWidth = 0, worstRadius = 0;
            for (const double fwhm : kPickedWidths)
                for (const double distance : distances)
                    for (const auto& [ux, uy] : eightDirections()) {
                        const synth::Star picked{kPickedX, kPickedY, fwhm, kPickedPeak};
                        const synth::Star neighbour{kPickedX + distance * ux,
                                                    kPickedY + distance * uy, fwhm,
                                                    ratio * kPickedPeak};
                        cDIBSection crop = made(100, 100);
                        synth::renderStars(crop, {picked, neighbour},
                                           {sky.level, sky.noise, ++seed});
                        const Figures f = figuresOf(crop, kL, kT);
                        const double miss =
                            found(f.centroid) ? missOf(f.centroid, kPickedX, kPickedY) : HUGE_VAL;
                        const double width =
                            std::max(shareOff(f.hfwhm, fwhm), shareOff(f.vfwhm, fwhm));
                        const double radius = shareOff(f.halfFluxRadius, fwhm / 2);
                        worstMiss = std::max(worstMiss, miss);
                        worstWidth = std::max(worstWidth, width);
                        worstRadius = std::max(worstRadius, radius);
                        if (miss > 0.5 || width > 0.25 || radius > 0.25)
                            off << QString::asprintf(
                                "%s sky, FWHM %g, neighbour %g x at %g px along (%.2f, %.2f):"
                                " centre %.2f, %.2f (miss %.2f), FWHM %.2f x %.2f, peak %g,"
                                " half-flux radius %.2f",
                                sky.name, fwhm, ratio, distance, ux, uy, f.centroid.X, f.centroid.Y,
                                miss, f.hfwhm, f.vfwhm, f.peak, f.halfFluxRadius);
                    }
            std::printf("%7s | %5.1f x   | %6.2f / %4.0f %% / %4.0f %%\n", sky.name, ratio,
                        worstMiss, 100 * worstWidth, 100 * worstRadius);
        }
    std::printf("%lld frames off\n", static_cast<long long>(off.size()));
    EXPECT_TRUE(off.isEmpty()) << qPrintable(off.mid(0, 40).join(u'\n'));
}

TEST(Neighbour, JustOutsideTheWindowChangesNothing) {
    // The same neighbours with their centres just past the window's edge: the
    // figures are the picked star's alone.
    std::uint64_t seed = 6900;
    QStringList changed;
    for (const Sky& sky : kNeighbourSkies)
        for (const double fwhm : kPickedWidths)
            for (const double ratio : {0.4, 1.0})
                for (const auto& [ux, uy] : eightDirections()) {
                    ++seed;
                    const synth::Star picked{kPickedX, kPickedY, fwhm, kPickedPeak};
                    // Two pixels past the window's nearest side.
                    const double reach = 34 / std::max(std::abs(ux), std::abs(uy));
                    const synth::Star neighbour{kMiddle + reach * ux, kMiddle + reach * uy, fwhm,
                                                ratio * kPickedPeak};
                    cDIBSection alone = made(100, 100);
                    synth::renderStars(alone, {picked}, {sky.level, sky.noise, seed});
                    cDIBSection crop = made(100, 100);
                    synth::renderStars(crop, {picked, neighbour}, {sky.level, sky.noise, seed});
                    const Figures a = figuresOf(alone, kL, kT);
                    const Figures f = figuresOf(crop, kL, kT);
                    const double moved =
                        std::hypot(f.centroid.X - a.centroid.X, f.centroid.Y - a.centroid.Y);
                    if (moved > 0.05 || std::abs(f.hfwhm - a.hfwhm) > 0.25 ||
                        std::abs(f.vfwhm - a.vfwhm) > 0.25 ||
                        std::abs(f.halfFluxRadius - a.halfFluxRadius) > 0.25)
                        changed << QString::asprintf(
                            "%s sky, FWHM %g, neighbour %g x at (%.1f, %.1f): centre moved %.3f,"
                            " FWHM %.2f x %.2f for %.2f x %.2f alone, half-flux radius %.2f for"
                            " %.2f",
                            sky.name, fwhm, ratio, neighbour.x, neighbour.y, moved, f.hfwhm,
                            f.vfwhm, a.hfwhm, a.vfwhm, f.halfFluxRadius, a.halfFluxRadius);
                }
    EXPECT_TRUE(changed.isEmpty()) << qPrintable(changed.mid(0, 40).join(u'\n'));
}

TEST(Neighbour, ThePickedStarIsMeasuredAloneNearThePicturesEdgeToo) {
    // The window, the box and the search around them clipped by the picture's
    // edge, where the mirror image of a neighbour's pixels may lie outside.
    struct Case {
        const char* name;
        synth::Star picked, neighbour;
    };
    const std::vector<Case> cases = {
        {"left edge, neighbour below", {6.3, 49.6, 6, 200}, {6.3, 69.6, 6, 160}},
        {"left edge, neighbour inwards", {6.3, 49.6, 6, 200}, {24.3, 49.6, 6, 160}},
        {"top left corner", {6.3, 6.6, 6, 200}, {22.3, 18.6, 6, 200}},
        {"bottom right corner", {93.3, 93.6, 4, 200}, {79.3, 93.6, 8, 120}},
    };
    for (const Sky& sky : kNeighbourSkies)
        for (const Case& c : cases) {
            SCOPED_TRACE(testing::Message() << sky.name << " sky, " << c.name);
            cDIBSection crop = made(100, 100);
            synth::renderStars(crop, {c.picked, c.neighbour}, {sky.level, sky.noise, 68});
            const Figures f = figuresOf(crop, static_cast<int>(std::lround(c.picked.x)) - 32,
                                        static_cast<int>(std::lround(c.picked.y)) - 32);
            EXPECT_LT(missOf(f.centroid, c.picked.x, c.picked.y), 0.5)
                << f.centroid.X << ", " << f.centroid.Y;
            EXPECT_LT(shareOff(f.hfwhm, c.picked.fwhm), 0.25) << f.hfwhm;
            EXPECT_LT(shareOff(f.vfwhm, c.picked.fwhm), 0.25) << f.vfwhm;
            EXPECT_LT(shareOff(f.halfFluxRadius, c.picked.fwhm / 2), 0.25) << f.halfFluxRadius;
        }
}

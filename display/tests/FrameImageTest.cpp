/*
 * Exercises the display code end to end. It covers the histogram model's bins, labels and curve,
 * the full-screen fit and caption, and the scaled viewer's scale table, scroll bars, reticle
 * overlay and double click. It also covers the frame image window's zoom steps, loader rules, raw
 * developing and histogram window. `writePicture` and `picture` make one-colour pictures on disk
 * or in memory. `MenuMain`, `LoaderCamera` and `FakeCapture` register themselves where the windows
 * look for the main menu, the camera window and the capture window. `DisplayWindowsTest` registers
 * the window factories and builds a fresh `MenuMain` before each window test. State set through
 * `state()` and `windows()` is shared across these tests, so the window tests unload the fakes
 * they registered.
 */
#include <gtest/gtest.h>

#include <QAction>
#include <QCheckBox>
#include <QComboBox>
#include <QLabel>
#include <QPointer>
#include <QPushButton>
#include <QScrollBar>
#include <QTest>
#include <cstdio>

#include "display/AAImageView.h"
#include "display/FrameImagePolicy.h"
#include "display/HistogramModel.h"
#include "display/frmFullScreen.h"
#include "display/frmHistogram.h"
#include "display/frmImage1.h"
#include "display/tests/DisplayTestSupport.h"
#include "platform/time/Clock.h"

using namespace zelmora;
using namespace zelmora::display;
using namespace zelmora::display::testing;

namespace {

// A picture file of one colour (PNG: exact pixels) in the test's folder.
QString writePicture(const QString& name, QSize size, QColor colour) {
    QImage img(size, QImage::Format_RGB32);
    img.fill(colour);
    // The path is under the test's folder so that the windows, which load by path, read the very
    // file the fakes hand them.
    const QString path = AppPaths::join(testenv::appDir(), name);
    img.save(path, "PNG");
    return path;
}

// The main window with the two menu items the frame image window touches.
class MenuMain : public FakeMain {
public:
    // Both actions are parented to the window, which owns and deletes them. The bull's-eye item is
    // checkable because the viewer's `checkXhair` reads its checked state to choose the larger
    // reticle.
    MenuMain() {
        showHist = new QAction(QStringLiteral("Image Histogram"), this);
        bullsEye = new QAction(QStringLiteral("Bulls Eye"), this);
        bullsEye->setCheckable(true);
    }
    // Any other menu name gives null, so code asking for a different item finds nothing.
    QAction* menuItem(const QString& name) const override {
        if (name == QLatin1String("mnuShowHist")) return showHist;
        if (name == QLatin1String("mnuBullsEye")) return bullsEye;
        return nullptr;
    }
    QAction* showHist = nullptr;
    QAction* bullsEye = nullptr;
};

// The camera window as the frame image window asks it.
class LoaderCamera : public FakeCamera {
public:
    // The camera registers itself as the loaded camera control window so the frame image window
    // finds it. Because the object lives on the test's stack, each test that makes one marks it
    // unloaded at the end.
    LoaderCamera() { windows().markLoaded(Win::frmCameraControl, this); }
    bool ControlConnected() const override { return connected; }
    QString sFileDownloaded() const override { return downloaded; }
    QString MonitorLastUpdate() const override { return lastUpdate; }
    // Each file passed in is recorded so a test can check how many times a raw file was developed.
    // The same `developed` path is returned whatever the input.
    QString DevlopRaw(const QString& f) override {
        developCalls << f;
        return developed;
    }
    bool connected = false;
    QString downloaded, lastUpdate, developed;
    QStringList developCalls;
};

// The in-memory counterpart of `writePicture`, for the model and viewer calls that take a `QImage`
// directly.
QImage picture(QSize size, QColor c) {
    QImage img(size, QImage::Format_RGB32);
    img.fill(c);
    return img;
}

// ---- Histogram -------------------------------------------------------------------

TEST(HistogramModelTest, BinsOfEachViewOnSmallPictures) {
    // Each case fills a 3 x 2 picture, so all 6 pixels should land in one bin per view. The
    // luminance expectations round the weighted sum to the nearest level: red 200 gives 59.8, in
    // bin 60; blue 4 gives 0.456, in bin 0.
    struct Case {
        QRgb pixel;
        int lum, red, green, blue;
    } cases[] = {
        {qRgb(0, 0, 0), 0, 0, 0, 0},
        {qRgb(1, 1, 1), 1, 1, 1, 1},  // a grey's luminance is its own level
        {qRgb(2, 2, 2), 2, 2, 2, 2},
        {qRgb(3, 3, 3), 3, 3, 3, 3},
        {qRgb(4, 4, 4), 4, 4, 4, 4},
        {qRgb(255, 255, 255), 255, 255, 255, 255},
        {qRgb(200, 0, 0), 60, 200, 0, 0},  // 59.8
        {qRgb(0, 100, 0), 59, 0, 100, 0},  // 58.7
        {qRgb(0, 0, 50), 6, 0, 0, 50},     // 5.7
        {qRgb(0, 0, 4), 0, 0, 0, 4},       // 0.456
        {qRgb(5, 0, 0), 1, 5, 0, 0},       // 1.495
    };
    for (const Case& c : cases) {
        QImage img(3, 2, QImage::Format_RGB32);
        img.fill(c.pixel);
        // The picture goes through `GetPictureBits` before counting, as it does in the windows.
        const QImage bits = ModHist::GetPictureBits(img);
        const std::pair<HistogramModel::View, int> views[] = {
            {HistogramModel::View::Luminance, c.lum},
            {HistogramModel::View::Red, c.red},
            {HistogramModel::View::Green, c.green},
            {HistogramModel::View::Blue, c.blue}};
        for (auto [view, bin] : views) {
            // A new model for each view keeps every check independent of the previous count.
            HistogramModel m;
            m.count(bits, view);
            // The peak equals the count of the one filled bin, 6.
            EXPECT_EQ(m.hist()[static_cast<size_t>(bin)], 6)
                << qRed(c.pixel) << " view " << int(view);
            EXPECT_EQ(m.peak(), 6);
        }
    }
}

TEST(HistogramModelTest, IndexedAndGreyPicturesAreReadAsColour) {
    // A `Grayscale8` picture filled with 128 is read by the red view as 16 pixels at 128, so grey
    // formats reach the counter as colour.
    QImage grey(4, 4, QImage::Format_Grayscale8);
    grey.fill(128);
    HistogramModel m;
    m.count(ModHist::GetPictureBits(grey), HistogramModel::View::Red);
    EXPECT_EQ(m.hist()[128], 16);
}

TEST(HistogramModelTest, CountLabelsFollowThePlottedScale) {
    // There are ten labels at k tenths of the peak, for k from 1 to 10, rounded. For 19 pixels,
    // 1.9 gives 2, 9.5 gives 10 and 11.4 gives 11. A black picture puts every pixel in bin 0, so
    // the peak is the pixel count.
    struct Case {
        int pixels;
        QStringList labels;
    } cases[] = {
        {19, {"2", "4", "6", "8", "10", "11", "13", "15", "17", "19"}},  // 1.9, 3.8, 5.7 ...
        {3, {"0", "1", "1", "1", "2", "2", "2", "2", "3", "3"}},         // 0.5 -> 0, 1.5 -> 2
        {100, {"10", "20", "30", "40", "50", "60", "70", "80", "90", "100"}},
    };
    for (const Case& c : cases) {
        HistogramModel m;
        m.count(picture(QSize(c.pixels, 1), Qt::black), HistogramModel::View::Red);
        EXPECT_EQ(m.countLabels(), c.labels) << c.pixels;
    }
}

TEST(HistogramModelTest, WhiteCurveEndsAtTheTopOfTheLastBin) {
    // A 10 x 10 white picture puts all 100 pixels in bin 255, the peak.
    HistogramModel m;
    m.count(picture(QSize(10, 10), Qt::white), HistogramModel::View::Luminance);
    // `curve(182)` returns 257 points, one more than the bins. Point x = k + 1 takes the height of
    // bin k, and the extra first point sits at the bottom. The peak plots at y 0 and an empty bin
    // at y 182, so the full bin 255 shows only at x 256.
    const std::vector<QPoint> pts = m.curve(182);
    ASSERT_EQ(pts.size(), 257u);
    EXPECT_EQ(pts.front(), QPoint(0, 182));
    EXPECT_EQ(pts[255], QPoint(255, 182));
    EXPECT_EQ(pts.back(), QPoint(256, 0));
}

// ---- Full screen -----------------------------------------------------------------

TEST(FullScreenFitTest, WholePictureInsideTheScreenCentred) {
    // Orientation "1" is wider than tall, "0" taller than wide and "2" square. The picture scales
    // by the smaller of the two ratios. For 3000 x 2000 on 1600 x 1000, 1000 / 2000 = 0.5 is below
    // 1600 / 3000, so the box is 1500 x 1000 and x = (1600 - 1500) / 2 = 50.
    struct Case {
        QSize picture, window;
        QString orientation;
        QRectF box;
    } cases[] = {
        // 3:2 on 16:10: the height limits, the sides are padded.
        {{3000, 2000}, {1600, 1000}, "1", {50, 0, 1500, 1000}},
        // 3:2 on a wider 16:9 screen the same way; a 2:1 frame by its width.
        {{3000, 2000}, {1920, 1080}, "1", {150, 0, 1620, 1080}},
        {{4000, 2000}, {1600, 1000}, "1", {0, 100, 1600, 800}},
        {{2000, 3000}, {1600, 1000}, "0", {1600 / 2.0 - 1000 / 3.0, 0, 2000 / 3.0, 1000}},
        {{1000, 1000}, {1600, 1000}, "2", {300, 0, 1000, 1000}},
        // Smaller than the screen: brought up to fit.
        {{320, 200}, {1600, 1000}, "1", {0, 0, 1600, 1000}},
    };
    for (const Case& c : cases) {
        const ScreenFit f = fitToScreen(c.picture, c.window);
        EXPECT_EQ(f.orientation, c.orientation);
        EXPECT_NEAR(f.box.x(), c.box.x(), 1e-6) << c.picture.width() << "x" << c.picture.height();
        EXPECT_NEAR(f.box.y(), c.box.y(), 1e-6);
        EXPECT_NEAR(f.box.width(), c.box.width(), 1e-6);
        EXPECT_NEAR(f.box.height(), c.box.height(), 1e-6);
        // Whatever the case, the box stays inside the window.
        EXPECT_TRUE(QRectF(QPointF(0, 0), QSizeF(c.window)).contains(f.box));
    }
    // `ratio` is the picture's height over its width, 2000 / 3000, not the scale used for the box.
    EXPECT_FLOAT_EQ(fitToScreen({3000, 2000}, {1600, 1000}).ratio, 0.6666667f);
}

TEST(FullScreenFitTest, CaptionWithAndWithoutARun) {
    // With a run of 0, the caption is only the path. Otherwise the frame and total follow it.
    EXPECT_EQ(fullScreenCaption("/p/a.jpg", 0, 0), "/p/a.jpg");
    EXPECT_EQ(fullScreenCaption("/p/a.jpg", 2, 5), "/p/a.jpg  -  Exposure: 2 of 5");
}

// The capture window fake: `sPicToshow` names the file the full-screen window loads, and the other
// overrides do nothing.
class FakeCapture : public QWidget, public ICaptureWindow {
public:
    FakeCapture() { windows().markLoaded(Win::frmCapture, this); }
    void LoadAThumb(const QString&) override {}
    void ChangeColors() override {}
    QString sPicToshow() const override { return pic; }
    QString pic;
};

class DisplayWindowsTest : public ::testing::Test {
protected:
    // The factories are registered before any window is asked for. Each test gets its own
    // `MenuMain`, destroyed with the fixture.
    void SetUp() override {
        registerWindows();
        main = std::make_unique<MenuMain>();
    }
    std::unique_ptr<MenuMain> main;
};

TEST_F(DisplayWindowsTest, FullScreenReloadFitsAPictureOfAnotherOrientation) {
    FakeCapture capture;
    capture.pic = writePicture("land.png", {300, 200}, Qt::red);
    auto* full = windows().showAs<frmFullScreen>(Win::frmFullScreen);
    ASSERT_NE(full, nullptr);
    // The fit is computed against the window's size, so the resize comes before the checks. For
    // 300 x 200 in 800 x 500, the height limits (500 / 200 = 2.5): the width is 750 and x = (800 -
    // 750) / 2 = 25.
    full->resize(800, 500);
    EXPECT_TRUE(state().vFullScreenOpen);
    EXPECT_EQ(full->fit().orientation, "1");
    EXPECT_EQ(full->fit().box, QRectF(25, 0, 750, 500));

    // The caption reads the run's frame and total when the picture is reloaded.
    state().iSequenceTotal = 5;
    state().iSequenceFrame = 2;
    capture.pic = writePicture("port.png", {200, 400}, Qt::blue);
    // The 200 x 400 picture is taller than wide: the scale is 500 / 400 = 1.25, the width 250 and
    // x = (800 - 250) / 2 = 275.
    full->reloadImage();
    EXPECT_EQ(full->lblfile->text(), capture.pic + "  -  Exposure: 2 of 5");
    EXPECT_EQ(full->picture().size(), QSize(200, 400));
    EXPECT_EQ(full->fit().orientation, "0");
    EXPECT_EQ(full->fit().box, QRectF(275, 0, 250, 500));

    // A file that cannot be read keeps the picture; the caption and flag still change.
    capture.pic = AppPaths::join(testenv::appDir(), "missing.jpg");
    full->reloadImage();
    EXPECT_EQ(full->picture().size(), QSize(200, 400));
    EXPECT_TRUE(full->lblfile->text().startsWith(capture.pic));

    // A click closes the window, clears the open flag and unloads it.
    QTest::mouseClick(full, Qt::LeftButton);
    EXPECT_FALSE(state().vFullScreenOpen);
    EXPECT_FALSE(windows().isLoaded(Win::frmFullScreen));
}

// ---- Scaled viewer ---------------------------------------------------------------

TEST(ViewScaleTest, TableSizesAndBars) {
    const double table[] = {0.25, 0.5, 0.75, 1.0, 1.25, 1.5, 1.75, 2.0, 3.0, 4.0, 0.1, 0.15};
    // `factor` takes indices 0 to 11 in this order. Outside that range it gives a value that tests
    // false.
    for (int i = 0; i < 12; ++i) EXPECT_EQ(viewscale::factor(i), table[i]);
    EXPECT_FALSE(viewscale::factor(12));
    EXPECT_FALSE(viewscale::factor(-1));
    // `scaledSize` floors each side: at index 11, which is 0.15, 1001 gives 150.15, so 150, and
    // 333 gives 49.95, so 49.
    EXPECT_EQ(viewscale::scaledSize({1001, 333}, 10), QSize(100, 33));  // floored
    EXPECT_EQ(viewscale::scaledSize({1001, 333}, 11), QSize(150, 49));
    EXPECT_EQ(viewscale::scaledSize({1001, 333}, 9), QSize(4004, 1332));

    // `barFor` takes the view size and the picture size. The bar is off when the picture fits, and
    // otherwise runs from 0 down to a negative maximum, starting at half of it.
    const viewscale::Bar fits = viewscale::barFor(400, 300);
    EXPECT_FALSE(fits.enabled);
    const viewscale::Bar big = viewscale::barFor(400, 1000);  // 400 - 21 - 1000 = -621
    EXPECT_TRUE(big.enabled);
    EXPECT_EQ(big.max, -621);
    EXPECT_EQ(big.value, -310);                   // -310.5 to even
    EXPECT_EQ(viewscale::centred(400, 300), 40);  // (400 - 300 - 21) / 2 = 39.5
}

TEST_F(DisplayWindowsTest, ViewerCentresScrollsAndAPaintLeavesThePlace) {
    // The picture is centred in the 400 x 300 area: x = (400 - 200) / 2 = 100 and y = (300 - 100)
    // / 2 = 100. No bar is needed.
    AAImageView v;
    v.resize(421, 321);  // 400 x 300 inside the bars
    v.show();
    EXPECT_FALSE(v.PictureLoaded());
    v.setPicture(picture({200, 100}, Qt::green));
    EXPECT_TRUE(v.PictureLoaded());
    EXPECT_EQ(v.viewRect(), QRect(100, 100, 200, 100));
    EXPECT_FALSE(v.hBar().enabled());

    v.setScalePercent(7);  // 200 %: 400 x 200 fills the width exactly
    EXPECT_EQ(v.viewRect(), QRect(0, 50, 400, 200));
    EXPECT_TRUE(v.hBar().enabled());
    // At index 9, which is 4.0, the picture is 800 x 400. The bar's maximum is 400 - 800 = -400,
    // and the picture starts at half of it, x -200, with y = (300 - 400) / 2 = -50. The bar value
    // is the picture's left edge in view pixels.
    v.setScalePercent(9);  // 400 %: 800 x 400
    EXPECT_EQ(v.hBar().max(), -400);
    EXPECT_EQ(v.viewRect().topLeft(), QPoint(-200, -50));

    // The user scrolls; repaints leave the place alone.
    v.hscPicture()->setValue(-350);
    EXPECT_EQ(v.viewRect().x(), -350);
    // Painting, here both a repaint and a grab, does not recentre the picture.
    v.repaint();
    v.grab();
    EXPECT_EQ(v.viewRect().x(), -350);

    v.setScalePercent(42);  // outside the table: ignored
    EXPECT_EQ(v.ScalePercent(), 9);
    EXPECT_EQ(v.viewRect().x(), -350);

    // An empty picture unloads the viewer and leaves no view rectangle.
    v.setPicture({});
    EXPECT_FALSE(v.PictureLoaded());
    EXPECT_TRUE(v.viewRect().isEmpty());
}

TEST_F(DisplayWindowsTest, ReticlesDrawnOnThePictureCentreUntilTheNextRescale) {
    AAImageView v;
    v.resize(421, 321);
    v.show();
    v.setPicture(picture({300, 200}, Qt::black));
    // The picture sits at (50, 50). `QRect::center` gives (50 + 349) / 2 = 199 across, so adding 1
    // gives the picture's own middle pixel, 50 + 150.
    const QPoint centre = v.viewRect().center() + QPoint(1, 1);  // 300 / 2 on a 50 px offset
    EXPECT_EQ(v.grab().toImage().pixel(centre), qRgb(0, 0, 0));

    v.xhairon();
    // `xhairon` draws an 85 x 85 reticle whose top-left is 42 pixels up and left of the picture's
    // centre.
    EXPECT_EQ(v.overlayRect(),
              QRect(v.viewRect().topLeft() + QPoint(150 - 42, 100 - 42), QSize(85, 85)));
    const QImage shot = v.grab().toImage();
    EXPECT_EQ(shot.pixel(v.viewRect().x() + 150, v.viewRect().y() + 100), qRgb(255, 255, 255));
    // A point 30 across and 20 down from the centre is still black in the drawn reticle.
    EXPECT_EQ(shot.pixel(v.viewRect().x() + 150 + 30, v.viewRect().y() + 100 + 20), qRgb(0, 0, 0));
    v.xhairon();  // a second time changes nothing
    EXPECT_EQ(v.grab().toImage(), shot);

    // With the bull's-eye item checked, `checkXhair` draws the 218 x 218 reticle, offset by 109.
    main->bullsEye->setChecked(true);
    v.checkXhair();
    EXPECT_EQ(v.overlayRect(),
              QRect(v.viewRect().topLeft() + QPoint(150 - 109, 100 - 109), QSize(218, 218)));

    // Index 1 is 0.5, so the picture becomes 150 x 100. The rescale removes the overlay but leaves
    // `bxHairOn` set, and `checkXhair` redraws it at the new centre (75, 50).
    v.setScalePercent(1);  // a rescale drops the reticle; checkXhair brings it back
    EXPECT_TRUE(v.overlayRect().isEmpty());
    EXPECT_TRUE(v.bxHairOn());
    v.checkXhair();  // 150 x 100 now
    EXPECT_EQ(v.overlayRect().topLeft(), v.viewRect().topLeft() + QPoint(75 - 109, 50 - 109));
    v.xhairoff();
    EXPECT_TRUE(v.overlayRect().isEmpty());
    // After `xhairoff`, the centre pixel is black again.
    EXPECT_EQ(v.grab().toImage().pixel(centre), qRgb(0, 0, 0));
}

TEST_F(DisplayWindowsTest, ViewerDoubleClickAnywhereRaisesOnce) {
    AAImageView v;
    v.resize(300, 200);
    v.setPicture(picture({100, 50}, Qt::red));
    v.show();
    int clicks = 0;
    QObject::connect(&v, &AAImageView::DblClick, [&] { ++clicks; });
    // `DblClick` is emitted once per double click, whether on the picture or on the empty area
    // around it.
    QTest::mouseDClick(&v, Qt::LeftButton, Qt::NoModifier, v.viewRect().center());
    QTest::mouseDClick(&v, Qt::LeftButton, Qt::NoModifier, QPoint(5, 5));
    EXPECT_EQ(clicks, 2);
}

// ---- Frame image window ----------------------------------------------------------

TEST(FrameImagePolicyTest, ZoomStepsAndRawNames) {
    // Zoom steps 1 to 9 map, in order, to these scale indices and percentages. Step 1 is index 10
    // (10 %) and step 9 is index 7 (200 %).
    const std::pair<int, QString> steps[] = {{10, "10"}, {11, "15"}, {0, "25"},
                                             {1, "50"},  {2, "75"},  {3, "100"},
                                             {4, "125"}, {5, "150"}, {7, "200"}};
    for (int s = 1; s <= 9; ++s) {
        const auto z = frameimage::zoomFor(s);
        EXPECT_EQ(z.scalePercent, steps[s - 1].first);
        EXPECT_EQ(z.caption, "Frame Image - Zoom:" + steps[s - 1].second + "%");
    }
    // Zooming stops at the ends rather than wrapping: in from step 9 and out from step 1 stay put.
    EXPECT_EQ(frameimage::zoomIn(9), 9);
    EXPECT_EQ(frameimage::zoomOut(1), 1);
    // Only the `.crw` and `.cr2` extensions count as raw, in any mix of case.
    for (const char* raw : {"a.CRW", "a.crw", "a.cr2", "a.CR2", "a.Cr2", "a.cRw"})
        EXPECT_TRUE(frameimage::isRawFile(raw)) << raw;
    for (const char* other : {"a.jpg", "a.JPG", "a.cr3", "a.raw", ""})
        EXPECT_FALSE(frameimage::isRawFile(other)) << other;
    const QString filter = frameimage::openFilter();
    for (const char* p : {"*.jpg", "*.JPG", "*.CR2", "*.cr2", "*.CRW", "*.crw"})
        EXPECT_TRUE(filter.contains(QLatin1String(p)));
}

// From the cases, the inputs read in this order: camera window loaded, monitor mode, monitor's
// last file, connected, downloaded file. A named file wins. Monitor mode takes the monitor's file,
// and a blank or whitespace-only one means nothing. Otherwise the downloaded file is used only
// when the camera window exists and is connected.
TEST(FrameImagePolicyTest, LoaderRules) {
    using frameimage::LoaderInputs;
    struct Case {
        const char* what;
        QString name;
        LoaderInputs in;
        QString expected;
    } cases[] = {
        {"named file first", "/n.jpg", {true, true, "/m.jpg", true, "/d.jpg"}, "/n.jpg"},
        {"focus or capture frame", "", {true, false, "", true, "/d.jpg"}, "/d.jpg"},
        {"not connected", "", {true, false, "", false, "/d.jpg"}, ""},
        {"no camera window", "", {false, false, "", true, "/d.jpg"}, ""},
        {"monitor mode", "", {true, true, "/m.jpg", true, "/d.jpg"}, "/m.jpg"},
        {"monitor, nothing yet", "", {true, true, "", true, "/d.jpg"}, ""},
        {"monitor, blank", "", {true, true, " ", true, "/d.jpg"}, ""},
    };
    for (const Case& c : cases)
        EXPECT_EQ(frameimage::fileToLoad(c.name, c.in), c.expected) << c.what;
}

TEST_F(DisplayWindowsTest, FrameImageFollowsTheCameraAndMonitor) {
    LoaderCamera camera;
    camera.connected = true;
    camera.downloaded = writePicture("IMG_0001.png", {64, 48}, Qt::red);
    // On opening, the window loads the camera's downloaded file and enables the histogram button
    // and menu item.
    auto* w = windows().showAs<frmImage1>(Win::frmImage1);
    ASSERT_NE(w, nullptr);
    EXPECT_TRUE(state().bFrameImageOpen);
    EXPECT_EQ(w->windowTitle(), "Frame Image - Zoom:25%");
    EXPECT_EQ(w->AAImageView1->Picture().size(), QSize(64, 48));
    EXPECT_TRUE(w->cbShowHist->isEnabled());
    EXPECT_TRUE(main->showHist->isEnabled());

    // A focus frame: the camera window clears, then updates.
    w->clearimage();
    EXPECT_FALSE(w->AAImageView1->PictureLoaded());
    camera.downloaded = writePicture("Focus.png", {32, 32}, Qt::blue);
    w->UpdateImage();
    EXPECT_EQ(w->AAImageView1->Picture().size(), QSize(32, 32));

    // Folder monitoring counts as monitor mode.
    state().bFolderMonitoring = true;
    camera.lastUpdate = writePicture("watched.png", {40, 30}, Qt::green);
    w->UpdateImage();
    EXPECT_EQ(w->AAImageView1->Picture().size(), QSize(40, 30));

    // Nothing to show: the histogram is off on the button and in the menu.
    w->clearimage();
    // A whitespace-only file name loads nothing, and the histogram is disabled in both places.
    camera.lastUpdate = " ";
    w->UpdateImage();
    EXPECT_FALSE(w->cbShowHist->isEnabled());
    EXPECT_FALSE(main->showHist->isEnabled());

    // Closing clears the open flag. The stack camera is then unregistered.
    w->close();
    EXPECT_FALSE(state().bFrameImageOpen);
    windows().markUnloaded(Win::frmCameraControl);
}

TEST_F(DisplayWindowsTest, FrameImageOpenDevelopsRawInAnyCase) {
    // Tracing is on so the failed load below can be found among the trace lines.
    testenv::enableTrace();
    LoaderCamera camera;
    camera.developed = writePicture("IMG_0002.png", {50, 40}, Qt::white);
    auto* w = windows().showAs<frmImage1>(Win::frmImage1);
    ASSERT_NE(w, nullptr);
    testenv::dialogs().expectOpenFile("/raw/IMG_0002.Cr2");
    w->cbOpen_Click();
    // The mixed-case `.Cr2` is handed to the camera to develop, and the picture it returns is what
    // the viewer shows.
    EXPECT_EQ(camera.developCalls, QStringList{"/raw/IMG_0002.Cr2"});
    EXPECT_EQ(w->AAImageView1->Picture().size(), QSize(50, 40));

    // A plain file goes straight to the loader; one that is no picture is traced.
    const QString bad = AppPaths::join(testenv::appDir(), "bad.jpg");
    // The file holds text, so the load fails: the picture stays at 50 x 40 and no develop call is
    // made, since `.jpg` is not raw.
    QFile f(bad);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    f.write("not a picture");
    f.close();
    testenv::dialogs().expectOpenFile(bad);
    w->cbOpen_Click();
    EXPECT_EQ(camera.developCalls.size(), 1);
    EXPECT_EQ(w->AAImageView1->Picture().size(), QSize(50, 40));
    bool traced = false;
    for (const QString& l : testenv::traceLines())
        traced |= l.startsWith("Error in: frameerror Error LoadImage with error:");
    EXPECT_TRUE(traced);
    windows().markUnloaded(Win::frmCameraControl);
}

TEST_F(DisplayWindowsTest, FrameImageOpenSurvivesTheWindowGoingWhileTheChooserIsUp) {
    const QString picture = writePicture("IMG_0003.png", {50, 40}, Qt::white);
    // Both ways the window can go away while the file chooser is open: the whole program exiting,
    // or just this window closing.
    for (bool exit : {false, true}) {
        QPointer<frmImage1> w = windows().showAs<frmImage1>(Win::frmImage1);
        ASSERT_NE(w, nullptr);
        testenv::dialogs().expectOpenFile(picture).whileShowing([&] {
            // Leaving the program, or closing the window, while the chooser is up.
            if (exit) {
                platform::setShuttingDown(true);
                windows().closeAll();
            } else {
                frameOf(w)->close();
            }
            // Deferred deletions are run while the chooser is still up, so the window object is
            // really gone by the time the chooser returns into `cbOpen_Click`.
            QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        });
        w->cbOpen_Click();
        // The `QPointer` goes null once the window is deleted.
        EXPECT_FALSE(w) << (exit ? "exit" : "close");
        // The shutdown flag is reset so the next pass, and later tests, run normally.
        platform::setShuttingDown(false);
    }
}

// A grey test card, 128 x 128, with exactly 64 pixels at each level 0 ... 255:
// flat at 64 in luminance as in each colour.
TEST_F(DisplayWindowsTest, AGreyTestCardIsFlatInTheLuminanceHistogramAsInRed) {
    main->show();
    QImage card(128, 128, QImage::Format_RGB32);
    for (int y = 0; y < 128; ++y)
        for (int x = 0; x < 128; ++x) {
            // 16384 pixels divided into groups of 64 give levels 0 to 255, each on exactly 64
            // pixels. A grey's luminance is its own level, so both views are flat.
            const int level = (y * 128 + x) / 64;
            card.setPixel(x, y, qRgb(level, level, level));
        }
    const QString path = AppPaths::join(testenv::appDir(), "card.png");
    ASSERT_TRUE(card.save(path, "PNG"));
    auto* w = windows().showAs<frmImage1>(Win::frmImage1);
    w->LoadImage(path);
    w->showHistogram();
    auto* h = windows().ifLoadedAs<fHistogram>(Win::frmHistogram);
    ASSERT_NE(h, nullptr);
    for (const int view : {0, 1}) {
        // Index 0 is the luminance view and index 1 the red view.
        h->Combo1->setCurrentIndex(view);
        QString first;
        for (int k = 0; k < 12; ++k) first += QString::number(h->hist().hist()[k]) + u' ';
        // Prints the view's first bins, peak and top label for reading, independent of the checks.
        std::printf("%s bins 0-11: %s... peak %d, top label %s\n",
                    qPrintable(h->Combo1->currentText()), qPrintable(first), h->hist().peak(),
                    qPrintable(h->yLabels[9]->text()));
        int off = 0;
        for (int k = 0; k < 256; ++k) off += h->hist().hist()[k] != 64;
        EXPECT_EQ(off, 0) << qPrintable(h->Combo1->currentText()) << ": bins not at 64";
        EXPECT_EQ(h->hist().peak(), 64);
        // The top label, `yLabels[9]`, shows the peak.
        EXPECT_EQ(h->yLabels[9]->text().toStdString(), "64");
    }
}

TEST_F(DisplayWindowsTest, FrameImageZoomButtonsReticleAndHistogram) {
    main->show();
    auto* w = windows().showAs<frmImage1>(Win::frmImage1);
    // 200 pixels of (0, 0, 50): luminance 5.7 puts them in bin 6, and the blue view puts them in
    // bin 50.
    w->LoadImage(writePicture("a.png", {20, 10}, QColor(0, 0, 50)));
    // Eight clicks in end at step 9, the top step, which is scale index 7 at 200 %. Ten clicks out
    // then end at step 1, 10 %.
    for (int i = 0; i < 8; ++i) w->cmdIn->click();
    EXPECT_EQ(w->zoomStep(), 9);
    EXPECT_EQ(w->AAImageView1->ScalePercent(), 7);
    EXPECT_EQ(w->windowTitle(), "Frame Image - Zoom:200%");
    for (int i = 0; i < 10; ++i) w->cmdOut->click();
    EXPECT_EQ(w->windowTitle(), "Frame Image - Zoom:10%");

    w->chXhair->setChecked(true);
    EXPECT_TRUE(w->AAImageView1->bxHairOn());
    // Resizing the window turns the reticle off and unchecks its box.
    w->resize(w->width() + 10, w->height());
    QApplication::processEvents();
    EXPECT_FALSE(w->chXhair->isChecked());
    EXPECT_FALSE(w->AAImageView1->bxHairOn());

    w->showHistogram();
    auto* h = windows().ifLoadedAs<fHistogram>(Win::frmHistogram);
    ASSERT_NE(h, nullptr);
    EXPECT_EQ(h->hist().hist()[6], 200);  // luminance of (0, 0, 50)
    EXPECT_EQ(h->yLabels[9]->text(), "200");
    // Index 3 is the blue view.
    h->Combo1->setCurrentIndex(3);
    EXPECT_EQ(h->hist().hist()[50], 200);
    const QImage blueCurve = h->picHistogram->canvas();
    // Switching away and back redraws an identical canvas.
    h->Combo1->setCurrentIndex(0);
    h->Combo1->setCurrentIndex(3);
    EXPECT_EQ(h->picHistogram->canvas(), blueCurve);

    // A second "Show Histogram" replaces the pixels but draws nothing until a view is chosen.
    w->LoadImage(writePicture("b.png", {5, 5}, Qt::white));
    // The second call replaces the stored pixels, 5 x 5, without redrawing. Choosing a view counts
    // the 25 white pixels into bin 255.
    w->showHistogram();
    EXPECT_EQ(ModHist::PictureBits().size(), QSize(5, 5));
    EXPECT_EQ(h->picHistogram->canvas(), blueCurve);
    h->Combo1->setCurrentIndex(0);
    EXPECT_EQ(h->hist().hist()[255], 25);
}

}  // namespace

/*
 * A scrollable view of one camera frame on which the user picks a focus star. SetImage loads the
 * frame, resets the offsets and bar ranges, and redraws the 100 x 100 crop. The bars feed top_ and
 * left_ (twips, negative when scrolled); picturePixelOffset turns these into the frame's drawing
 * origin and maps mouse points back to picture pixels. A click checks the edge and any change of
 * star against the shared ProgramState, stores the cursor offset, recomputes the focus box and
 * restarts the analysis. The frame buffer is bottom-up BGR at three bytes a pixel, so every read
 * flips rows.
 */
#include "display/ScrollingImage.h"

#include <QLabel>
#include <QMouseEvent>
#include <QPaintEvent>
#include <QPainter>
#include <QRegion>
#include <QScrollBar>
#include <QStyle>
#include <QtEndian>
#include <algorithm>
#include <cstring>

#include "display/AnalysisLink.h"
#include "platform/os/Dialogs.h"
#include "platform/os/PointerScreen.h"
#include "platform/time/Clock.h"
#include "shell/Conv.h"
#include "shell/Errors.h"
#include "shell/Globals.h"
#include "shell/MainWindow.h"
#include "shell/NightColours.h"
#include "shell/ProgramState.h"
#include "shell/WindowRegistry.h"

namespace zelmora::display {

using platform::Dialogs;
namespace Msg = platform::Msg;

namespace {

void setStatusPanel(int index, const QString& text) {
    if (IMainWindow* m = mainWindow())
        if (QLabel* panel = m->statusPanel(index)) panel->setText(text);
}

}  // namespace

ScrollingImage::ScrollingImage(QWidget* parent) : QWidget(parent) {
    // Mouse tracking lets mouseMoveEvent update the coordinate panels with no button held. The
    // opaque-paint flag is why paintEvent must fill every uncovered part of the view itself.
    setMouseTracking(true);
    setAttribute(Qt::WA_OpaquePaintEvent);
    vsView_ = new QScrollBar(Qt::Vertical, this);
    vsView_->setObjectName(QStringLiteral("vs"));
    hsView_ = new QScrollBar(Qt::Horizontal, this);
    hsView_->setObjectName(QStringLiteral("hs"));
    Picture1 = new QWidget(this);
    Picture1->setObjectName(QStringLiteral("Picture1"));
    Picture1->setAutoFillBackground(true);
    Picture1->raise();

    // Scrolling moves the picture: 4 twips per unit, formed in 32 bits.
    vs_.onChange = [this](std::int32_t v) {
        // Example: a vertical value of 100 gives top_ = -400 twips, so the frame is drawn 400
        // twips higher.
        top_ = -policy::kTwipsPerBarUnit * v;
        update();
    };
    hs_.onChange = [this](std::int32_t v) {
        left_ = -policy::kTwipsPerBarUnit * v;
        update();
    };
    vs_.attach(vsView_);
    hs_.attach(hsView_);
    vs_.setEnabled(false);
    hs_.setEnabled(false);

    picFocus_ = QImage(policy::kFocusSidePx, policy::kFocusSidePx, QImage::Format_RGB32);
    picFocus_.fill(Qt::black);
    // Must run before viewArea is used, because the view's extent is read from the bars'
    // positions.
    layoutBars();
}

ScrollingImage::~ScrollingImage() = default;

policy::TwipsPerPixel ScrollingImage::twipsPerPixel() const {
    // At 96 logical dots per inch this is 15 twips per pixel in each axis.
    return {1440.0 / logicalDpiX(), 1440.0 / logicalDpiY()};
}

QRect ScrollingImage::viewArea() const {
    // The view is the part left of the vertical bar and above the horizontal one. max keeps it
    // non-negative for a widget narrower than a bar.
    return QRect(0, 0, std::max(vsView_->x(), 0), std::max(hsView_->y(), 0));
}

QPoint ScrollingImage::picturePixelOffset() const {
    const policy::TwipsPerPixel tp = twipsPerPixel();
    // Example: left_ of -400 twips at 15 twips per pixel is -26.67, rounded to -27 pixels.
    return QPoint(static_cast<int>(Conv::roundHalfEven(left_ / tp.x)),
                  static_cast<int>(Conv::roundHalfEven(top_ / tp.y)));
}

// --- Loading -----------------------------------------------------------------

bool ScrollingImage::SetImage(const QString& Path) {
    Globals::WriteLogLine(QStringLiteral("Loading Image:") + Path);
    // The steps capture locals by reference, which holds because runWithOneRetry runs them before
    // it returns. A first failure is logged as attempt 1, the thread sleeps a second and the
    // failed step runs again. A second failure logs attempt 2 and returns false, leaving the
    // earlier steps in effect.
    const std::vector<std::function<void()>> steps = {
        [&] { loader_.load(Path, frame_); },
        [&] { update(); },  // Image1 shows the frame at natural size
        [&] {
            top_ = 0;
            left_ = 0;
        },
        [&] {
            const policy::TwipsPerPixel tp = twipsPerPixel();
            setBarRange(vs_, frame_.Height() * tp.y, viewArea().height() * tp.y);
        },
        [&] {
            const policy::TwipsPerPixel tp = twipsPerPixel();
            setBarRange(hs_, frame_.Width() * tp.x, viewArea().width() * tp.x);
        },
        [&] { DrawFocusPicture(); },
    };
    policy::RetryHooks hooks;
    hooks.trace = [&](int attempt) {
        Globals::WriteLogLine(
            QStringLiteral("An error occured in Set Image trying to open file - Attempt:") +
            QString::number(attempt) + u' ' + Path);
    };
    hooks.pause = [] { platform::clock().sleepMs(1000); };
    // Whoever gave the frame says it could not be read: frames come unattended.
    return policy::runWithOneRetry(steps, hooks);
}

void ScrollingImage::setBarRange(BarModel& bar, double pictureTwips, double viewTwips) {
    bar.setEnabled(true);
    bar.setMin(0);
    bar.setMax(policy::barMaximum(pictureTwips, viewTwips));
    bar.setValue(0);
    const policy::TwipsPerPixel tp = twipsPerPixel();
    // An arrow click moves 4 pixels, a page click the view's extent.
    const double viewUnits = viewTwips / policy::kTwipsPerBarUnit;
    // The arrow step is tp.x bar units, which at 4 twips per unit is 4 pixels. The page step is
    // the view's extent in bar units, kept at 1 or more.
    bar.setSteps(static_cast<int>(4 * tp.x / policy::kTwipsPerBarUnit),
                 static_cast<int>(std::clamp(viewUnits, 1.0, 1e9)));
}

// --- Positions and bars ------------------------------------------------------

void ScrollingImage::SetStartPos() {
    top_ = 0;
    left_ = 0;
    update();
}

void ScrollingImage::setHPosition(std::int32_t hpos) {
    // The offset is taken as given, in twips, without moving the horizontal bar.
    left_ = hpos;
    update();
}

void ScrollingImage::setVPosition(std::int32_t vpos) {
    top_ = vpos;
    update();
}

// Bars are 32-bit here, so a frame of any width keeps its place from frame to
// frame; a value outside the bar's range is ignored.
void ScrollingImage::SetHS(std::int32_t value) {
    hs_.setValue(value);
}

void ScrollingImage::SetVS(std::int32_t value) {
    vs_.setValue(value);
}

void ScrollingImage::applyPosition(policy::ViewPosition p) {
    // Example: BottomRight on bars of 0..1500 and 0..800 sets both bars to their maximum;
    // centreImage sets them to 750 and 400.
    const policy::Placement place = policy::placementOf(p);
    guarded([&] { vs_.setValue(policy::barTarget(place.vertical, vs_.min(), vs_.max())); });
    guarded([&] { hs_.setValue(policy::barTarget(place.horizontal, hs_.min(), hs_.max())); });
}

void ScrollingImage::TopLeft() {
    applyPosition(policy::ViewPosition::TopLeft);
}
void ScrollingImage::TopCentre() {
    applyPosition(policy::ViewPosition::TopCentre);
}
void ScrollingImage::Topright() {
    applyPosition(policy::ViewPosition::Topright);
}
void ScrollingImage::CentreLeft() {
    applyPosition(policy::ViewPosition::CentreLeft);
}
void ScrollingImage::centreImage() {
    applyPosition(policy::ViewPosition::centreImage);
}
void ScrollingImage::CentreRight() {
    applyPosition(policy::ViewPosition::CentreRight);
}
void ScrollingImage::BottomLeft() {
    applyPosition(policy::ViewPosition::BottomLeft);
}
void ScrollingImage::BottomCentre() {
    applyPosition(policy::ViewPosition::BottomCentre);
}
void ScrollingImage::BottomRight() {
    applyPosition(policy::ViewPosition::BottomRight);
}

// --- The crop ------------------------------------------------------------------

QImage ScrollingImage::GetImage() const {
    // GetImage returns the 100 x 100 crop as last drawn; GetImage2 returns the whole loaded frame.
    return picFocus_;
}

QImage ScrollingImage::GetImage2() const {
    return frame_.toImage();
}

cDIBSection& ScrollingImage::FocusPicture() {
    // Created on the first call; the same object is returned afterwards.
    if (!focusPicture_) focusPicture_ = std::make_unique<cDIBSection>();
    return *focusPicture_;
}

void ScrollingImage::DrawFocusPicture() {
    // The crop surface is always 100 x 100; what the block does not cover
    // (a box reaching past the frame) is black.
    picFocus_.fill(Qt::black);
    const std::uint8_t* bits = frame_.DIBSectionBitsPtr();
    // With no frame loaded, the crop stays all black.
    if (!bits) return;
    const QRect block = policy::cropRect(theX_, theY_, focusSize_);
    // A box larger than 100 pixels is cut to its top-left 100 x 100.
    const QRect wanted(block.topLeft(), QSize(std::min(block.width(), picFocus_.width()),
                                              std::min(block.height(), picFocus_.height())));
    // Example: a 25 x 25 box at (90, 40) copies frame rows 40 to 64 into crop rows 0 to 24. At
    // (-5, 40), only frame columns 0 to 19 are copied, into crop columns 5 to 24.
    const QRect part = wanted.intersected(QRect(0, 0, frame_.Width(), frame_.Height()));
    if (part.isEmpty()) return;
    const qsizetype bpl = frame_.BytesPerScanLine();
    for (int y = part.top(); y <= part.bottom(); ++y) {
        // Storage rows run bottom-up.
        const std::uint8_t* row = bits + qsizetype(frame_.Height() - 1 - y) * bpl;
        auto* out = reinterpret_cast<QRgb*>(picFocus_.scanLine(y - block.y()));
        for (int x = part.left(); x <= part.right(); ++x)
            out[x - block.x()] = qRgb(row[3 * x + 2], row[3 * x + 1], row[3 * x]);
    }
}

// --- The pointer and the star click -----------------------------------------

QWidget* ScrollingImage::hostFrame() const {
    // Prefers the explicit host, then the parent, and falls back to this widget when neither
    // exists.
    if (host_) return frameOf(host_);
    if (parentWidget()) return frameOf(parentWidget());
    return const_cast<ScrollingImage*>(this);
}

QPoint ScrollingImage::hostTwips() const {
    const QPoint p = hostFrame()->pos();
    return QPoint(Conv::pixelsToTwips(p.x()), Conv::pixelsToTwips(p.y()));
}

void ScrollingImage::raiseHost() const {
    hostFrame()->raise();
}

void ScrollingImage::SetCursorWithOffset(std::int32_t ValueX, std::int32_t ValueY) {
    // Puts the pointer back at a stored offset from the host window, so it lands on the star even
    // if the window has moved since.
    platform::CursorService::instance().setPos(
        policy::cursorFromOffset(QPoint(ValueX, ValueY), hostTwips()));
}

bool ScrollingImage::pictureTwipsAt(const QPoint& at, double& x, double& y) const {
    // Points on the bars, on the background beyond the frame, or with no frame loaded return false
    // and leave x and y untouched.
    if (!frame_.DIBSectionBitsPtr() || !viewArea().contains(at)) return false;
    const QPoint origin = picturePixelOffset();
    // Example: point (10, 10) with the origin at (-27, -13) is picture pixel (37, 23).
    const QPoint p = at - origin;
    if (p.x() < 0 || p.y() < 0 || p.x() >= frame_.Width() || p.y() >= frame_.Height()) return false;
    const policy::TwipsPerPixel tp = twipsPerPixel();
    x = p.x() * tp.x;
    y = p.y() * tp.y;
    return true;
}

void ScrollingImage::Image1_MouseMove(const QPoint& at) {
    double x = 0, y = 0;
    if (!pictureTwipsAt(at, x, y)) return;
    const policy::TwipsPerPixel tp = twipsPerPixel();
    guarded([&] {
        // Panel 4 shows the picture pixel; panel 5 shows the same point in twips.
        setStatusPanel(4, policy::pairText(x / tp.x, y / tp.y));
        setStatusPanel(5, policy::pairText(x, y));
    });
}

void ScrollingImage::Image1_MouseDown(const QPoint& at) {
    double x = 0, y = 0;
    if (!pictureTwipsAt(at, x, y)) return;
    trapAndTrace(QStringLiteral("Image1_MouseDown"), [&] {
        ProgramState& s = state();
        const policy::TwipsPerPixel tp = twipsPerPixel();
        raiseHost();
        // A click near the edge is refused before any state changes.
        if (policy::isNearEdge(x, y, focusSize_, tp, frame_.Width() * tp.x,
                               frame_.Height() * tp.y)) {
            Dialogs::msgBox(policy::kEdgeMessage, Msg::OKOnly | Msg::Exclamation,
                            QStringLiteral("Problem"));
            return;
        }
        // Taken now, from the pointer's position at the click, before any dialog can let the
        // pointer move.
        const QPoint offset =
            policy::cursorOffset(platform::CursorService::instance().pos(), hostTwips());
        const std::int32_t px = Conv::toInt32(x / tp.x);
        const std::int32_t py = Conv::toInt32(y / tp.y);
        if (policy::isDifferentStar(px, py, s.lStarX, s.lStarY)) {
            // A stored star of (0, 0) counts as none yet, so the first star is taken without
            // asking.
            if (s.lStarX != 0 || s.lStarY != 0) {
                // The question lets events run: the window may close meanwhile.
                const QPointer<ScrollingImage> self(this);
                const int answer = Dialogs::msgBox(policy::kDifferentStarQuestion,
                                                   Msg::YesNo | Msg::Critical | Msg::DefaultButton2,
                                                   QStringLiteral("Warning"));
                if (!self) return;
                // On No, the old star stays, bStarChosen is cleared and the pointer returns to the
                // old star's offset.
                if (answer != Msg::Yes) {
                    s.bStarChosen = false;
                    SetCursorWithOffset(s.lCursorOffsetX, s.lCursorOffsetY);
                    return;
                }
                s.lStarX = px;
                s.lStarY = py;
                s.bStarChosen = true;
                analysis::close();
            } else {
                s.lStarX = px;
                s.lStarY = py;
                s.bStarChosen = true;
            }
        }
        // A click within 10 pixels of the stored star skips the block above, but still updates the
        // cursor offset and the focus box.
        SetCursorWithOffset(offset.x(), offset.y());
        s.lCursorOffsetX = offset.x();
        s.lCursorOffsetY = offset.y();
        // Every accepted click starts the analysis afresh.
        analysis::close();
        raiseHost();
        // The pixel box and the twips box, as the pointer moving over the
        // picture fills them.
        setStatusPanel(4, policy::pairText(x / tp.x, y / tp.y));
        setStatusPanel(5, policy::pairText(x, y));
        // Kept in image pixels with fractions; boxCorner then centres the box on it.
        focusClick_ = aPoint{x / tp.x, y / tp.y};
        const policy::BoxCorner corner = policy::boxCorner(focusClick_, focusSize_);
        theX_ = corner.theX;
        theY_ = corner.theY;
        DrawFocusPicture();
        s.bNewStar = true;
        // The analysis is shown behind the host window, or behind the parent when no host is set.
        analysis::showBehind(host_ ? host_.data() : parentWidget());
        analysis::updateHistoryOnStarClick();
    });
}

// --- Events --------------------------------------------------------------------

void ScrollingImage::mousePressEvent(QMouseEvent* event) {
    Image1_MouseDown(event->position().toPoint());
    // Accepted so that the press is not passed on to the parent.
    event->accept();
}

void ScrollingImage::mouseMoveEvent(QMouseEvent* event) {
    Image1_MouseMove(event->position().toPoint());
}

void ScrollingImage::resizeEvent(QResizeEvent*) {
    layoutBars();
}

void ScrollingImage::layoutBars() {
    // e is the style's scroll-bar thickness. The vertical bar runs down the right edge to the top
    // of the horizontal bar, which runs along the bottom up to the vertical bar; Picture1 fills
    // the corner square between them.
    const int e = style()->pixelMetric(QStyle::PM_ScrollBarExtent, nullptr, this);
    const int vsLeft = std::max(width() - e, 0);
    const int hsTop = std::max(height() - e, 0);
    vsView_->setGeometry(vsLeft, 0, e, hsTop);
    hsView_->setGeometry(0, hsTop, vsLeft, e);
    Picture1->setGeometry(vsLeft, hsTop, e, e);
    update();
}

void ScrollingImage::paintEvent(QPaintEvent* event) {
    QPainter painter(this);
    const QRect area = viewArea().intersected(event->rect());
    painter.setClipRect(area);
    const std::uint8_t* bits = frame_.DIBSectionBitsPtr();
    const int w = bits ? frame_.Width() : 0;
    const int h = bits ? frame_.Height() : 0;
    const QPoint origin = picturePixelOffset();
    // The part of the picture (top-down pixels) that the view shows; the rest
    // of the view is background.
    const QRect visible = area.translated(-origin).intersected(QRect(0, 0, w, h));
    // Example: a 600 x 400 view over a 300 x 200 frame at origin (0, 0) shows (0, 0, 300, 200) of
    // the picture and fills the L-shaped rest with the window colour.
    const QRegion background = QRegion(area).subtracted(QRegion(visible.translated(origin)));
    for (const QRect& r : background) painter.fillRect(r, palette().color(QPalette::Window));
    if (visible.isEmpty()) return;
    // The buffer is bottom-up BGR: only the rows and columns in sight are
    // turned into screen pixels, into a surface kept from paint to paint.
    if (shown_.size() != visible.size()) shown_ = QImage(visible.size(), QImage::Format_RGB32);
    const qsizetype bpl = frame_.BytesPerScanLine();
    for (int y = 0; y < visible.height(); ++y) {
        const std::uint8_t* in =
            bits + qsizetype(h - 1 - (visible.y() + y)) * bpl + qsizetype(visible.x()) * 3;
        auto* out = reinterpret_cast<QRgb*>(shown_.scanLine(y));
        // Blue, green, red and the next byte read as one word are the screen
        // pixel once the fourth byte is made opaque; the row's last pixel is
        // read bytewise, as its fourth byte may lie past the buffer.
        const int last = visible.width() - 1;
        for (int x = 0; x < last; ++x, in += 3) {
            std::uint32_t word;
            std::memcpy(&word, in, sizeof word);
            // Example: bytes blue, green, red and the next blue read little-endian as 0xXXRRGGBB;
            // the OR replaces XX with FF, giving an opaque QRgb.
            out[x] = qFromLittleEndian(word) | 0xFF000000u;
        }
        // visible is non-empty here, so last is at least 0.
        out[last] = qRgb(in[2], in[1], in[0]);
    }
    // The surface passes through NightColours::picture and is drawn back at the view position of
    // the visible part.
    painter.drawImage(visible.topLeft() + origin, NightColours::picture(shown_));
}

}  // namespace zelmora::display

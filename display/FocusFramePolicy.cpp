/*
 * Pure functions behind the focus-frame viewer. They cover the edge and different-star tests for a
 * click, the focus box corner and crop, scroll-bar ranges and the nine preset positions, the
 * cursor-offset round trip, status text, the load retry loop, the space-bar route and the window's
 * first place. None holds state: the viewer passes in its own twips, pixels and bar values and
 * applies the results.
 */
#include "display/FocusFramePolicy.h"

#include <cmath>
#include <cstdlib>

#include "shell/Conv.h"

namespace zelmora::display::policy {

bool isNearEdge(double x, double y, const aPoint& focusSize, TwipsPerPixel tp, double pictureW,
                double pictureH) {
    // The margin on each side is the full box size, not half of it. With a 100-pixel box at 15
    // twips per pixel, a click must lie at least 1500 twips from every edge.
    const double bx = focusSize.X * tp.x;
    const double by = focusSize.Y * tp.y;
    return x + bx > pictureW || y + by > pictureH || x - bx < 0 || y - by < 0;
}

bool isDifferentStar(std::int32_t px, std::int32_t py, std::int32_t starX, std::int32_t starY) {
    // Both values are widened to 64 bits before subtracting, so far-apart coordinates cannot
    // overflow.
    return std::llabs(std::int64_t{px} - starX) >= kStarTolerancePx ||
           std::llabs(std::int64_t{py} - starY) >= kStarTolerancePx;
}

BoxCorner boxCorner(const aPoint& focusClick, const aPoint& focusSize) {
    // A 25-pixel box gives X minus 12 (integer halving) but Y minus 12.5.
    const std::int32_t halfW = Conv::toInt32(focusSize.X) / 2;
    return {static_cast<float>(focusClick.X - halfW),
            static_cast<float>(focusClick.Y - focusSize.Y / 2.0)};
}

QRect cropRect(float theX, float theY, const aPoint& focusSize) {
    return QRect(Conv::toInt32(theX), Conv::toInt32(theY), Conv::toInt32(focusSize.X),
                 Conv::toInt32(focusSize.Y));
}

std::int32_t barMaximum(double pictureTwips, double viewTwips) {
    // Example: a 1000-pixel picture in a 600-pixel view at 15 twips per pixel gives (15000 - 9000)
    // / 4 = 1500 bar units.
    return Conv::toInt32((pictureTwips - viewTwips) / kTwipsPerBarUnit);
}

std::int32_t barMiddle(std::int32_t min, std::int32_t max) {
    return Conv::toInt32((double(max) - double(min)) / 2.0);
}

Placement placementOf(ViewPosition p) {
    using B = BarEnd;
    // The first BarEnd is for the vertical bar (top to bottom), the second for the horizontal bar
    // (left to right).
    switch (p) {
        case ViewPosition::TopLeft:
            return {B::Minimum, B::Minimum};
        case ViewPosition::TopCentre:
            return {B::Minimum, B::Middle};
        case ViewPosition::Topright:
            return {B::Minimum, B::Maximum};
        case ViewPosition::CentreLeft:
            return {B::Middle, B::Minimum};
        case ViewPosition::centreImage:
            return {B::Middle, B::Middle};
        case ViewPosition::CentreRight:
            return {B::Middle, B::Maximum};
        case ViewPosition::BottomLeft:
            return {B::Maximum, B::Minimum};
        case ViewPosition::BottomCentre:
            return {B::Maximum, B::Middle};
        case ViewPosition::BottomRight:
            return {B::Maximum, B::Maximum};
    }
    // Reached only for a value outside the enumerators; it falls back to top-left, as barTarget
    // falls back to the minimum.
    return {B::Minimum, B::Minimum};
}

std::int32_t barTarget(BarEnd end, std::int32_t min, std::int32_t max) {
    switch (end) {
        case BarEnd::Minimum:
            return min;
        case BarEnd::Middle:
            return barMiddle(min, max);
        case BarEnd::Maximum:
            return max;
    }
    return min;
}

QPoint cursorOffset(const QPoint& cursorPx, const QPoint& windowTwips) {
    // Example: cursor (100, 50) pixels over a window at (1000, 600) twips gives (500, 150);
    // cursorFromOffset maps that back to (100, 50).
    return QPoint(Conv::toInt32(double(cursorPx.x()) * kCursorTwips - windowTwips.x()),
                  Conv::toInt32(double(cursorPx.y()) * kCursorTwips - windowTwips.y()));
}

QPoint cursorFromOffset(const QPoint& offsetTwips, const QPoint& windowTwips) {
    return QPoint(Conv::toInt32(double(windowTwips.x()) / kCursorTwips +
                                double(offsetTwips.x()) / kCursorTwips),
                  Conv::toInt32(double(windowTwips.y()) / kCursorTwips +
                                double(offsetTwips.y()) / kCursorTwips));
}

QString pairText(double x, double y) {
    return u'(' + Conv::numberText(x) + QStringLiteral(", ") + Conv::numberText(y) + u')';
}

bool runWithOneRetry(const std::vector<std::function<void()>>& steps, const RetryHooks& hooks) {
    int errors = 0;
    // The error count spans the whole run, so only one retry is allowed in total. If step 2 fails
    // and then passes, a later failure in step 5 ends the run at once with trace(2).
    for (std::size_t i = 0; i < steps.size();) {
        try {
            steps[i]();
            ++i;
        } catch (...) {
            ++errors;
            if (errors == 1) {
                if (hooks.trace) hooks.trace(1);
                if (hooks.pause) hooks.pause();
                continue;  // the same step once more
            }
            if (hooks.trace) hooks.trace(errors);
            return false;
        }
    }
    return true;
}

SpaceBarRoute spaceBarRoute(bool monitorMode, bool folderMonitoring, std::int32_t remoteTaskId,
                            bool simulation) {
    // Monitoring takes precedence over simulation, whatever the simulation flag says.
    if (monitorMode || folderMonitoring)
        return remoteTaskId == kNoRemoteTask ? SpaceBarRoute::RemoteStatusOnly
                                             : SpaceBarRoute::RemoteKeys;
    if (simulation) return SpaceBarRoute::Simulate;
    return SpaceBarRoute::Release;
}

QString hotKeySequence(const QString& hotKey) {
    if (hotKey == QLatin1String("SPACE")) return QStringLiteral(" ");
    if (hotKey == QLatin1String("Ctrl+Shift+F")) return QStringLiteral("^+F");
    return hotKey;
}

QPoint firstPlacement(int mainWidthPx, int widthPx) {
    // Example: a main window 12000 twips wide and a window 4500 twips wide put the left edge at
    // 7300 twips, which is then converted back to pixels.
    const std::int32_t leftTwips =
        Conv::pixelsToTwips(mainWidthPx) - Conv::pixelsToTwips(widthPx) - 200;
    return QPoint(Conv::twipsToPixels(leftTwips), 0);
}

}  // namespace zelmora::display::policy

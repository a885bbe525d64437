/*
 * Reads a run's table of focus rows, each labelled "(position)", to pick a best-focus position and
 * to hand rows to the chart as points. bestFocusPosition votes over the valid rows by their least
 * widths and radial value. CgraphData keeps its own copy of the table, set through SetGraphData,
 * and reads rows from it by index or by label text, each converted through toPoint.
 */
#include "focus/CgraphData.h"

#include "platform/core/AppError.h"
#include "shell/Conv.h"

namespace zelmora::focus {

const QStringList CgraphData::kColumnTitles = {
    QStringLiteral("Focuser Position"), QStringLiteral("HFWHM"), QStringLiteral("VFWHM"),
    QStringLiteral("PeakValue"), QStringLiteral("RadialSum")};

namespace {
// Drops every bracket wherever it stands, so "(1500)" gives "1500".
QString bare(const QString& label) {
    QString s = label;
    s.remove(u'(');
    s.remove(u')');
    return s;
}
constexpr double kNoFigure = 99999;
}  // namespace

QString positionLabel(std::int32_t position) {
    return u'(' + QString::number(position) + u')';
}

std::optional<std::int32_t> labelPosition(const QString& label) {
    try {
        return Conv::parseInt32(bare(label));
    } catch (const AppError&) {
        return std::nullopt;
    }
}

std::optional<std::int32_t> bestFocusPosition(const IterationTable& table) {
    double leastH = kNoFigure, leastV = kNoFigure, leastRadial = kNoFigure;
    std::optional<std::int32_t> posH, posV, posR;
    for (const IterationRow& row : table) {
        if (!row.valid) continue;
        const std::optional<std::int32_t> pos = labelPosition(row.label);
        if (!pos) continue;
        if (double(row.HFWHM) < leastH) {
            leastH = row.HFWHM;
            posH = pos;
        }
        if (double(row.VFWHM) < leastV) {
            leastV = row.VFWHM;
            posV = pos;
        }
        // The radial value is the star's half-flux radius: least for the
        // sharpest star, as the widths are. A row without one holds 0.
        if (row.RadialSum > 0 && double(row.RadialSum) < leastRadial) {
            leastRadial = row.RadialSum;
            posR = pos;
        }
    }
    // Example: if HFWHM and radial are least at 1500 and VFWHM at 1600, the result is 1500; had
    // VFWHM also been least at 1500, posV gives the same answer.
    if (posH && posR && *posH == *posR && posV != posH) return posH;
    if (posV) return posV;
    return posH;
}

ADataPoint CgraphData::toPoint(const IterationRow& row) {
    ADataPoint d;
    d.HFWHM = row.HFWHM;
    d.VFWHM = row.VFWHM;
    try {
        // A peak that toInt16 rejects shows as 0 rather than failing the whole row.
        d.peakValue = Conv::toInt16(row.peakValue);
    } catch (const AppError&) {
        d.peakValue = 0;
    }
    d.RadialSum = row.RadialSum;
    // A label that is not a number gives position 0.
    d.FocusPosition = labelPosition(row.label).value_or(0);
    return d;
}

ADataPoint CgraphData::GetDataPointdata(int iDataPoint) const {
    if (iDataPoint < 0 || iDataPoint >= rows())
        throw AppError(AppError::kSubscriptOutOfRange, QStringLiteral("CgraphData"),
                       QStringLiteral("Subscript out of range"));
    return toPoint(table_[std::size_t(iDataPoint)]);
}

std::optional<ADataPoint> CgraphData::GetDatafromPos(const QString& sPos) const {
    // sPos is matched against the label with its brackets removed, so "1500" finds "(1500)" but
    // "(1500)" finds nothing.
    for (const IterationRow& row : table_)
        if (bare(row.label) == sPos) return toPoint(row);
    return std::nullopt;
}

}  // namespace zelmora::focus

#include "inbox/capture_status_style.h"

#include "support/desktop_font.h"
#include "support/qt_printers.h"

#include "design/brisklet_style.h"
#include "design/symbol_icon.h"

#include <QApplication>
#include <QFontInfo>
#include <QFontMetrics>
#include <QImage>
#include <QPainter>
#include <QStringList>

#include <gtest/gtest.h>

#include <cstdlib>

namespace {

// Collects the warnings Qt prints while it lives.
class CaughtWarnings {
public:
    CaughtWarnings()
        : m_previous(qInstallMessageHandler(&CaughtWarnings::handle)) {}
    ~CaughtWarnings() {
        qInstallMessageHandler(m_previous);
        caught().clear();
    }
    CaughtWarnings(const CaughtWarnings &) = delete;
    CaughtWarnings &operator=(const CaughtWarnings &) = delete;

    static QStringList &caught() {
        static QStringList messages;
        return messages;
    }

private:
    static void handle(QtMsgType type, const QMessageLogContext &, const QString &message) {
        if (type == QtWarningMsg || type == QtCriticalMsg) {
            caught().append(message);
        }
    }

    QtMessageHandler m_previous;
};

int distance(QRgb a, QRgb b) {
    return std::abs(qRed(a) - qRed(b)) + std::abs(qGreen(a) - qGreen(b)) + std::abs(qBlue(a) - qBlue(b));
}

// Each status badge as the list paints it, on the dark canvas: inside the icon's box the symbol
// is a glyph, with the badge's own fill showing around it, never a filled square. A glyph of one
// colour takes the badge's colour.
TEST(CaptureStatusBadge, EachSymbolIsAGlyphInTheBadgeColour) {
    applyBriskletStyle(*qApp);
    for (const CaptureStatus status :
         {CaptureStatus::draft, CaptureStatus::saved, CaptureStatus::queueing, CaptureStatus::queued,
          CaptureStatus::failed, CaptureStatus::unknown, CaptureStatus::archived}) {
        const QString symbol = CaptureStatusStyle::badgeSymbol(status);
        SCOPED_TRACE(symbol.toStdString());
        const QRect badge(QPoint(0, 0), CaptureStatusStyle::badgeSize(status));
        QImage image(badge.size(), QImage::Format_RGB32);
        image.fill(briskletPalette().color(QPalette::Window));
        {
            QPainter painter(&image);
            CaptureStatusStyle::paintBadge(painter, badge, status);
        }
        // Where paintBadge puts the icon.
        const int side = QFontMetrics(CaptureStatusStyle::badgeFont()).height() - 2;
        const QRect icon(badge.left() + 6, badge.center().y() - side / 2 + 1, side, side);
        const QRgb fill = image.pixel(icon.center().x(), badge.top() + 1); // the capsule, above the icon
        const QRgb tint = CaptureStatusStyle::badgeColor(status).rgb();
        int background = 0;
        int ink = 0;
        int tinted = 0;
        for (int y = icon.top(); y <= icon.bottom(); ++y) {
            for (int x = icon.left(); x <= icon.right(); ++x) {
                const QRgb pixel = image.pixel(x, y);
                if (distance(pixel, fill) < 12) {
                    ++background;
                } else {
                    ++ink;
                }
                // Drawn in the badge colour: on the line from the fill towards it, at least
                // half-way (a small glyph is mostly anti-aliased edge).
                const double dr = qRed(tint) - qRed(fill);
                const double dg = qGreen(tint) - qGreen(fill);
                const double db = qBlue(tint) - qBlue(fill);
                const double pr = qRed(pixel) - qRed(fill);
                const double pg = qGreen(pixel) - qGreen(fill);
                const double pb = qBlue(pixel) - qBlue(fill);
                const double along = (pr * dr + pg * dg + pb * db) / (dr * dr + dg * dg + db * db);
                const double off =
                    std::abs(pr - along * dr) + std::abs(pg - along * dg) + std::abs(pb - along * db);
                if (along > 0.5 && off < 30) {
                    ++tinted;
                }
            }
        }
        const int area = icon.width() * icon.height();
        EXPECT_GT(background, area / 10) << "no background inside the icon: a filled square";
        EXPECT_GT(ink, area / 20) << "no symbol drawn";
        const QIcon themed = symbolIcon(symbol);
        if (isOneColourGlyph(themed.pixmap(side, side).toImage())) {
            EXPECT_GT(tinted, 0) << "a one-colour glyph is not in the badge colour";
        }
    }
}

// The badges grow with the desktop's font as every text of the windows does, from its designed
// size up, whether the desktop gives its font in points or in pixels; sizing and drawing them
// prints no warning.
TEST(CaptureStatusBadge, FollowsTheDesktopFontInPointsOrPixels) {
    struct Case {
        qreal size;
        DesktopFont::Unit unit;
        int textPixels;
    };
    const Case cases[] = {
        // Below the designed 13 px: the designed size.
        {9, DesktopFont::Unit::points, 10},
        {12, DesktopFont::Unit::pixels, 10},
        // 21 px.
        {15.75, DesktopFont::Unit::points, 16},
        {21, DesktopFont::Unit::pixels, 16},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(testing::Message() << c.size << (c.unit == DesktopFont::Unit::points ? " pt" : " px"));
        const DesktopFont desktop(c.size, c.unit);
        const CaughtWarnings warnings;
        const QFont font = CaptureStatusStyle::badgeFont();
        EXPECT_EQ(QFontInfo(font).pixelSize(), c.textPixels);
        for (const CaptureStatus status : {CaptureStatus::queued, CaptureStatus::failed}) {
            const QSize size = CaptureStatusStyle::badgeSize(status);
            EXPECT_GT(size.height(), QFontMetrics(font).height());
            QImage image(size, QImage::Format_RGB32);
            image.fill(Qt::black);
            QPainter painter(&image);
            CaptureStatusStyle::paintBadge(painter, QRect(QPoint(0, 0), size), status);
        }
        EXPECT_EQ(CaughtWarnings::caught(), QStringList());
    }
}

} // namespace

#pragma once

#include <QApplication>
#include <QFont>

// The desktop's font at a size while a test runs, given in pixels or, as most desktops give
// it, in points.
class DesktopFont {
public:
    enum class Unit { pixels, points };

    explicit DesktopFont(qreal size, Unit unit = Unit::pixels)
        : m_saved(QApplication::font()) {
        QFont font = m_saved;
        if (unit == Unit::pixels) {
            font.setPixelSize(qRound(size));
        } else {
            font.setPointSizeF(size);
        }
        QApplication::setFont(font);
    }
    ~DesktopFont() { QApplication::setFont(m_saved); }
    DesktopFont(const DesktopFont &) = delete;
    DesktopFont &operator=(const DesktopFont &) = delete;

private:
    QFont m_saved;
};

#include "dialog/program_icon.h"

#include <QPainter>
#include <QPixmap>
#include <array>

namespace scanbench {

QIcon ProgramIcon() {
    QIcon icon;
    for (const int size : {16, 32, 48, 64}) {
        QPixmap pixmap(size, size);
        pixmap.fill(Qt::transparent);
        QPainter painter(&pixmap);
        painter.setRenderHint(QPainter::Antialiasing);
        painter.setBrush(QColor(0xF4, 0xF6, 0xF8));
        painter.setPen(QPen(QColor(0x2B, 0x55, 0x7A), size / 16.0));
        painter.drawRoundedRect(QRectF(0.5, 0.5, size - 1.0, size - 1.0), size / 8.0, size / 8.0);
        // Bars of widths 1 to 3 units, one unit apart, as on a scanned code.
        constexpr std::array bars{2, 1, 1, 3, 1, 2, 1, 3};
        const double unit = size / 24.0;
        double x = 2.5 * unit;
        for (const int width : bars) {
            painter.fillRect(QRectF(x, 5 * unit, width * unit, 14 * unit), QColor(0x1B, 0x1F, 0x24));
            x += (width + 1) * unit;
        }
        painter.end();
        icon.addPixmap(pixmap);
    }
    return icon;
}

}  // namespace scanbench

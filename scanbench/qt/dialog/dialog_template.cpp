#include "dialog/dialog_template.h"

#include <QFontMetrics>

namespace scanbench {

namespace {

int MulDiv(int value, int numerator, int denominator) {
    const long long product = static_cast<long long>(value) * numerator;
    return static_cast<int>((product + (product >= 0 ? denominator / 2 : -denominator / 2)) / denominator);
}

}  // namespace

QFont DialogFont() {
    QFont font(QStringLiteral("WenQuanYi Micro Hei"));
    font.setPointSize(9);
    return font;
}

DialogUnits::DialogUnits(const QFont& font) {
    const QFontMetrics metrics(font);
    const int alphabetWidth =
        metrics.horizontalAdvance(QStringLiteral("ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz"));
    baseX_ = (alphabetWidth / 26 + 1) / 2;
    baseY_ = metrics.height();
}

QRect DialogUnits::ToPixels(const DialogRect& units) const {
    return {MulDiv(units.x, baseX_, 4), MulDiv(units.y, baseY_, 8), MulDiv(units.width, baseX_, 4),
            MulDiv(units.height, baseY_, 8)};
}

QSize DialogUnits::ToPixels(int width, int height) const {
    return {MulDiv(width, baseX_, 4), MulDiv(height, baseY_, 8)};
}

}  // namespace scanbench

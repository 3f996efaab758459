// The control table (dialog/control_table.h) in Qt's terms: the dialog font
// and dialog units in pixels.
#pragma once

#include <QFont>
#include <QRect>
#include <QSize>

#include "dialog/control_ids.h"
#include "dialog/control_table.h"

namespace scanbench {

using ids::IdOk;

// The 9-point dialog font. Named, not left to the font matcher, so that
// the layout and the screenshots do not move with the installed fonts;
// it covers Chinese.
QFont DialogFont();

// Dialog units to pixels with the base units of `font`: a horizontal unit
// is a quarter of the average character width, a vertical unit an eighth of
// the character height.
class DialogUnits {
public:
    explicit DialogUnits(const QFont& font);
    QRect ToPixels(const DialogRect& units) const;
    QSize ToPixels(int width, int height) const;

private:
    int baseX_;
    int baseY_;
};

}  // namespace scanbench

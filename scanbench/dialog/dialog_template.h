// The dialogs' templates: every control's kind, place and size in dialog
// units, its resource text and its styles, in tab order. Widgets are built
// from these rows, so the layout is data, as in a resource script.
#pragma once

#include <QFont>
#include <QRect>
#include <QSize>
#include <QStringView>
#include <span>

namespace scanbench {

enum class ControlKind { GroupBox, Label, Edit, MultiLineEdit, ComboBox, PushButton, CheckBox, Icon };

enum ControlStyle : unsigned {
    NoStyle = 0,
    ReadOnly = 1u << 0,
    DigitsOnly = 1u << 1,
    DefaultButton = 1u << 2,
};

inline constexpr int NoControlId = -1;

struct ControlTemplate {
    int id;                  // NoControlId for controls the code never addresses
    ControlKind kind;
    QRect dialogUnits;       // x, y, width, height
    QStringView text;        // as in the resource
    unsigned styles;
    QStringView objectName;  // the member's name, or a name of its own
};

struct DialogTemplate {
    QSize dialogUnits;
    QStringView caption;
    std::span<const ControlTemplate> controls;
};

// Main dialog and about box.
const DialogTemplate& MainDialogTemplate();
const DialogTemplate& AboutDialogTemplate();

inline constexpr int IdOk = 1;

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
    QRect ToPixels(const QRect& units) const;
    QSize ToPixels(const QSize& units) const;

private:
    int baseX_;
    int baseY_;
};

}  // namespace scanbench

// The dialogs' templates: every control's kind, place and size in dialog
// units, its resource text and its styles, in tab order. Each face builds
// its controls from these rows, so the layout is data, as in a resource
// script: Qt's widgets, and Windows's in-memory dialog template.
#pragma once

#include <span>
#include <string_view>

namespace scanbench {

enum class ControlKind { GroupBox, Label, Edit, MultiLineEdit, ComboBox, PushButton, CheckBox, Icon };

enum ControlStyle : unsigned {
    NoStyle = 0,
    ReadOnly = 1u << 0,
    DigitsOnly = 1u << 1,
    DefaultButton = 1u << 2,
};

inline constexpr int NoControlId = -1;

struct DialogRect {
    int x;
    int y;
    int width;
    int height;
};

struct ControlTemplate {
    int id;                       // NoControlId for controls the code never addresses
    ControlKind kind;
    DialogRect dialogUnits;
    std::u16string_view text;     // as in the resource
    unsigned styles;
    std::string_view objectName;  // the member's name, or a name of its own
};

struct DialogTemplate {
    int width;   // dialog units
    int height;
    std::u16string_view caption;
    std::u16string_view fontName;
    int fontPointSize;
    std::span<const ControlTemplate> controls;
};

// Main dialog (resource 102) and about box (resource 100).
const DialogTemplate& MainDialogTemplate();
const DialogTemplate& AboutDialogTemplate();

}  // namespace scanbench

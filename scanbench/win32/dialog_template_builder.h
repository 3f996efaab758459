// A dialog template (DLGTEMPLATEEX and its DLGITEMTEMPLATEEX items) built
// in memory from a dialog's rows in the control table, for
// DialogBoxIndirectParamW: the same layout, texts, IDs and tab order as a
// resource script would give.
#pragma once

#include <windows.h>

#include <vector>

#include "dialog/control_table.h"

namespace scanbench::win32 {

// DWORD-aligned, as the system reads templates.
class InMemoryDialogTemplate {
public:
    InMemoryDialogTemplate(const DialogTemplate& dialog, DWORD style, DWORD extendedStyle);
    const DLGTEMPLATE* Get() const { return reinterpret_cast<const DLGTEMPLATE*>(storage_.data()); }

private:
    std::vector<DWORD> storage_;
};

// The template's icon controls show this icon resource.
inline constexpr WORD TemplateIconResource = 128;

}  // namespace scanbench::win32

#include "win32/dialog_template_builder.h"

#include <cstring>
#include <string_view>

namespace scanbench::win32 {

namespace {

// The predefined classes by their atoms.
constexpr WORD ButtonClass = 0x0080;
constexpr WORD EditClass = 0x0081;
constexpr WORD StaticClass = 0x0082;
constexpr WORD ComboBoxClass = 0x0085;

class Writer {
public:
    void Word(WORD value) { words_.push_back(value); }
    void Dword(DWORD value) {
        Word(LOWORD(value));
        Word(HIWORD(value));
    }
    void Short(int value) { Word(static_cast<WORD>(static_cast<short>(value))); }
    void Text(std::u16string_view text) {
        for (const char16_t c : text) Word(static_cast<WORD>(c));
        Word(0);
    }
    void Ordinal(WORD value) {
        Word(0xFFFF);
        Word(value);
    }
    void AlignToDword() {
        if (words_.size() % 2 != 0) Word(0);
    }
    std::vector<DWORD> Finish() {
        AlignToDword();
        std::vector<DWORD> storage(words_.size() / 2);
        std::memcpy(storage.data(), words_.data(), words_.size() * sizeof(WORD));
        return storage;
    }

private:
    std::vector<WORD> words_;
};

struct ItemClass {
    WORD atom;
    DWORD style;
};

ItemClass ClassOf(const ControlTemplate& control) {
    const bool readOnly = control.styles & ReadOnly;
    switch (control.kind) {
    case ControlKind::GroupBox:
        return {ButtonClass, BS_GROUPBOX};
    case ControlKind::Label:
        return {StaticClass, SS_LEFT | SS_NOPREFIX};
    case ControlKind::Icon:
        return {StaticClass, SS_ICON};
    case ControlKind::Edit: {
        DWORD style = ES_LEFT | ES_AUTOHSCROLL | WS_BORDER | WS_TABSTOP;
        if (readOnly) style |= ES_READONLY;
        if (control.styles & DigitsOnly) style |= ES_NUMBER;
        return {EditClass, style};
    }
    case ControlKind::MultiLineEdit:
        return {EditClass, ES_LEFT | ES_MULTILINE | ES_AUTOVSCROLL | WS_VSCROLL | WS_BORDER | WS_TABSTOP |
                               (readOnly ? DWORD{ES_READONLY} : DWORD{0})};
    case ControlKind::ComboBox:
        return {ComboBoxClass, CBS_DROPDOWNLIST | WS_VSCROLL | WS_TABSTOP};
    case ControlKind::PushButton:
        return {ButtonClass,
                ((control.styles & DefaultButton) ? DWORD{BS_DEFPUSHBUTTON} : DWORD{BS_PUSHBUTTON}) | WS_TABSTOP};
    case ControlKind::CheckBox:
        return {ButtonClass, BS_AUTOCHECKBOX | WS_TABSTOP};
    }
    return {StaticClass, SS_LEFT};
}

}  // namespace

InMemoryDialogTemplate::InMemoryDialogTemplate(const DialogTemplate& dialog, DWORD style, DWORD extendedStyle) {
    Writer out;
    out.Word(1);       // dlgVer
    out.Word(0xFFFF);  // signature: the extended template
    out.Dword(0);      // helpID
    out.Dword(extendedStyle);
    out.Dword(style | DS_SETFONT | DS_FIXEDSYS);  // the shell font, "MS Shell Dlg"
    out.Word(static_cast<WORD>(dialog.controls.size()));
    out.Short(0);
    out.Short(0);
    out.Short(dialog.width);
    out.Short(dialog.height);
    out.Word(0);  // no menu
    out.Word(0);  // the dialog class
    out.Text(dialog.caption);
    out.Word(static_cast<WORD>(dialog.fontPointSize));
    out.Word(FW_NORMAL);
    out.Word(MAKEWORD(FALSE, DEFAULT_CHARSET));  // italic, character set
    out.Text(dialog.fontName);

    for (const ControlTemplate& control : dialog.controls) {
        out.AlignToDword();
        const ItemClass itemClass = ClassOf(control);
        out.Dword(0);  // helpID
        out.Dword(0);  // extended style
        out.Dword(WS_CHILD | WS_VISIBLE | itemClass.style);
        out.Short(control.dialogUnits.x);
        out.Short(control.dialogUnits.y);
        out.Short(control.dialogUnits.width);
        out.Short(control.dialogUnits.height);
        out.Dword(static_cast<DWORD>(control.id));  // NoControlId is IDC_STATIC, -1
        out.Ordinal(itemClass.atom);
        if (control.kind == ControlKind::Icon) {
            out.Ordinal(TemplateIconResource);
        } else {
            out.Text(control.text);
        }
        out.Word(0);  // no creation data
    }
    storage_ = out.Finish();
}

}  // namespace scanbench::win32

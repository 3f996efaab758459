#include "win32/about_dlg.h"

#include "dialog/control_table.h"
#include "win32/dialog_template_builder.h"

namespace scanbench::win32 {

namespace {

constexpr DWORD AboutBoxStyle = WS_POPUP | WS_CAPTION | WS_SYSMENU | DS_MODALFRAME | DS_CENTER;

INT_PTR CALLBACK AboutProc(HWND window, UINT message, WPARAM wParam, LPARAM) {
    switch (message) {
    case WM_INITDIALOG:
        return TRUE;
    case WM_COMMAND:
        if (LOWORD(wParam) == IDOK || LOWORD(wParam) == IDCANCEL) {
            ::EndDialog(window, LOWORD(wParam));
            return TRUE;
        }
        return FALSE;
    default:
        return FALSE;
    }
}

}  // namespace

void RunAboutBox(HINSTANCE instance, HWND owner) {
    const InMemoryDialogTemplate about(AboutDialogTemplate(), AboutBoxStyle, 0);
    ::DialogBoxIndirectParamW(instance, about.Get(), owner, &AboutProc, 0);
}

}  // namespace scanbench::win32

// scanbench.exe: the desktop test bench for Scanwire scanners, on Windows's
// own dialogs. It reads no command line.
#include <windows.h>
#include <commctrl.h>

#include "receive/device_data_message.h"
#include "win32/scanbench_dlg.h"

int WINAPI WinMain(HINSTANCE instance, HINSTANCE, LPSTR, int) {
    INITCOMMONCONTROLSEX classes{sizeof classes, ICC_WIN95_CLASSES};
    ::InitCommonControlsEx(&classes);

    scanbench::win32::CScanbenchDlg dialog(instance);
    scanbench::SetMainDialog(&dialog);
    dialog.DoModal();
    scanbench::SetMainDialog(nullptr);
    return 0;
}

// The bench's dialog on Windows, without Qt: a modal dialog built in memory
// from the control table, a thin face over the dialog's logic
// (dialog/scanbench_logic.h). Its own are the window: the system menu's
// about entry and the about box, the icon, painting while minimised,
// timer 1 as a window timer and received messages as posted WM_DEVICE_DATA.
#pragma once

#include <windows.h>

#include "dialog/dialog_controls.h"
#include "dialog/scanbench_logic.h"

namespace scanbench::win32 {

class CScanbenchDlg : public DialogControls {
public:
    explicit CScanbenchDlg(HINSTANCE instance);  // loads the program icon
    ~CScanbenchDlg();

    CScanbenchDlg(const CScanbenchDlg&) = delete;
    CScanbenchDlg& operator=(const CScanbenchDlg&) = delete;

    // Runs the dialog until it ends, with no parent window.
    INT_PTR DoModal();

    std::u16string Text(int id) const override;
    void SetText(int id, std::u16string_view text) override;
    void Enable(int id, bool enabled) override;
    void Show(int id, bool shown) override;
    bool HasFocus(int id) const override;
    void SetFocus(int id) override;
    int TextLength(int id) const override;
    void AppendText(int id, std::u16string_view text) override;
    void RaiseTextLimit(int id) override;
    bool IsChecked(int id) const override;
    void SetChecked(int id, bool checked) override;
    void ResetContent(int id) override;
    void AddString(int id, std::u16string_view item) override;
    void SetCurSel(int id, int index) override;
    int GetCurSel(int id) const override;
    void SetTimer(unsigned timerId, int milliseconds) override;
    void KillTimer(unsigned timerId) override;
    bool PostDeviceData(DeviceDataMessage message) override;

private:
    static INT_PTR CALLBACK DialogProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam);
    INT_PTR OnMessage(UINT message, WPARAM wParam, LPARAM lParam);
    BOOL OnInitDialog();
    void OnSysCommand(WPARAM command);
    bool OnPaint();
    void EndTheDialog(INT_PTR result);
    void DropQueuedDeviceData();
    HWND Item(int id) const { return ::GetDlgItem(m_hWnd, id); }

    HINSTANCE m_hInstance;
    HICON m_hIcon;
    HWND m_hWnd = nullptr;  // set before the library can call back
    CScanbenchLogic m_logic{*this};
};

}  // namespace scanbench::win32

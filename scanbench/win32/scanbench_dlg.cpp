/*
 * Runs the bench's modal window and links it to the dialog's logic in both directions. Window
 * messages enter through DialogProc and OnMessage and go on to m_logic, which works the controls
 * by ID through the DialogControls overrides; these need m_hWnd, set at WM_INITDIALOG. Device data
 * crosses threads as two owned pointers in a posted message, freed either by its handler or by
 * DropQueuedDeviceData. Closing therefore has a fixed order: the logic first, then the queue, then
 * the window.
 */
#include "win32/scanbench_dlg.h"

#include <climits>
#include <memory>
#include <string>

#include "dialog/control_ids.h"
#include "dialog/control_table.h"
#include "dialog/texts.h"
#include "win32/about_dlg.h"
#include "win32/dialog_template_builder.h"
#include "win32/resource_ids.h"

namespace scanbench::win32 {

namespace {

// wchar_t is UTF-16 on Windows.
std::wstring Wide(std::u16string_view text) { return std::wstring(text.begin(), text.end()); }

// A caption, a system menu and a sizing border, no minimise or maximise
// box; a taskbar button.
constexpr DWORD MainDialogStyle = WS_POPUP | WS_CAPTION | WS_SYSMENU | WS_THICKFRAME | DS_CENTER;
constexpr DWORD MainDialogExtendedStyle = WS_EX_APPWINDOW;

}  // namespace

// LoadIconW gives a shared icon, so the destructor has no DestroyIcon to call.
CScanbenchDlg::CScanbenchDlg(HINSTANCE instance)
    : m_hInstance(instance), m_hIcon(::LoadIconW(instance, MAKEINTRESOURCEW(IDI_PROGRAM))) {}

// Covers a dialog that never opened. After a normal run OnClose has already been called, so it
// must bear being repeated.
CScanbenchDlg::~CScanbenchDlg() { m_logic.OnClose(); }

// Gives back the result passed to EndTheDialog, or -1 when the window could not be created.
INT_PTR CScanbenchDlg::DoModal() {
    const InMemoryDialogTemplate dialog(MainDialogTemplate(), MainDialogStyle, MainDialogExtendedStyle);
    return ::DialogBoxIndirectParamW(m_hInstance, dialog.Get(), nullptr, &CScanbenchDlg::DialogProc,
                                     reinterpret_cast<LPARAM>(this));
}

INT_PTR CALLBACK CScanbenchDlg::DialogProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
    if (message == WM_INITDIALOG) {
        auto* self = reinterpret_cast<CScanbenchDlg*>(lParam);
        ::SetWindowLongPtrW(window, DWLP_USER, lParam);
        self->m_hWnd = window;
        return self->OnInitDialog();
    }
    // Some messages, WM_SETFONT for one, arrive before WM_INITDIALOG has stored the pointer: it is
    // still null then, and they get the default handling.
    auto* self = reinterpret_cast<CScanbenchDlg*>(::GetWindowLongPtrW(window, DWLP_USER));
    return self == nullptr ? FALSE : self->OnMessage(message, wParam, lParam);
}

// The message map. FALSE: the dialog's default handling.
INT_PTR CScanbenchDlg::OnMessage(UINT message, WPARAM wParam, LPARAM lParam) {
    switch (message) {
    case WM_SYSCOMMAND:
        // The system uses the low four bits of wParam itself, so they are masked off; the entry's
        // ID must have them zero to match.
        if ((wParam & 0xFFF0) != ids::IdmAboutBox) return FALSE;
        OnSysCommand(wParam);
        return TRUE;
    case WM_PAINT:
        return OnPaint();
    case WM_QUERYDRAGICON:
        // One of the few messages whose result a dialog procedure returns directly instead of
        // through DWLP_MSGRESULT.
        return reinterpret_cast<INT_PTR>(m_hIcon);
    case WM_COMMAND: {
        const int id = LOWORD(wParam);
        const WORD code = HIWORD(wParam);
        // Tested before the notification code, so these two IDs never reach the logic as clicks.
        if (id == IDOK || id == IDCANCEL) {
            // Enter away from a push button, and Esc: the closing sequence
            // runs on these paths too, before the window goes.
            EndTheDialog(id);
        } else if (code == BN_CLICKED) {
            // Codes are unique only within a control class: 1 is CBN_SELCHANGE from a combo box
            // but also LBN_SELCHANGE from a list box. The logic has to go by the ID.
            m_logic.OnBnClicked(id);
        } else if (code == CBN_SELCHANGE) {
            m_logic.OnSelChange(id);
        }
        return TRUE;
    }
    case WM_TIMER:
        m_logic.OnTimer(static_cast<unsigned>(wParam));
        return FALSE;
    case WmDeviceData: {
        // The same number as DM_SETDEFID, which carries no lParam; ours
        // always carries its header.
        if (lParam == 0) return FALSE;
        // Takes back the ownership PostDeviceData released. Both blocks are freed on leaving this
        // case, so the logic may use them only during the call.
        const std::unique_ptr<char[]> copy(reinterpret_cast<char*>(wParam));
        const std::unique_ptr<DeviceDataHeader> header(reinterpret_cast<DeviceDataHeader*>(lParam));
        m_logic.OnDeviceData(copy.get(), *header);
        ::SetWindowLongPtrW(m_hWnd, DWLP_MSGRESULT, 0);
        // TRUE only says that the message was handled; its result is the 0 stored in
        // DWLP_MSGRESULT.
        return TRUE;
    }
    case WM_CLOSE:
        EndTheDialog(IDCANCEL);
        return TRUE;
    case WM_DESTROY:
        // Also reached after EndTheDialog, as the window is destroyed, so both steps run again and
        // find nothing left to do.
        m_logic.OnClose();
        DropQueuedDeviceData();
        return FALSE;
    default:
        return FALSE;
    }
}

BOOL CScanbenchDlg::OnInitDialog() {
    // With FALSE the window gets its own copy of the system menu, which may be changed.
    if (HMENU menu = ::GetSystemMenu(m_hWnd, FALSE)) {
        std::wstring about(64, L'\0');
        // LoadStringW returns the length without the terminator: at most 63 here, a longer text
        // being cut, and 0 when the string is missing, which leaves the menu as it was.
        about.resize(static_cast<std::size_t>(
            ::LoadStringW(m_hInstance, IDS_ABOUTBOX, about.data(), static_cast<int>(about.size()))));
        if (!about.empty()) {
            ::AppendMenuW(menu, MF_SEPARATOR, 0, nullptr);
            ::AppendMenuW(menu, MF_STRING, ids::IdmAboutBox, about.c_str());
        }
    }
    ::SendMessageW(m_hWnd, WM_SETICON, ICON_BIG, reinterpret_cast<LPARAM>(m_hIcon));
    ::SendMessageW(m_hWnd, WM_SETICON, ICON_SMALL, reinterpret_cast<LPARAM>(m_hIcon));
    // TRUE lets the system give the first control the focus; FALSE keeps the focus where the logic
    // put it.
    return m_logic.OnInitDialog() ? TRUE : FALSE;
}

void CScanbenchDlg::OnSysCommand(WPARAM) { RunAboutBox(m_hInstance, m_hWnd); }

// While minimised: the icon in the middle of the client area.
bool CScanbenchDlg::OnPaint() {
    // Must come before BeginPaint, which marks the area as painted and would leave the default
    // handling nothing to draw.
    if (!::IsIconic(m_hWnd)) return false;
    PAINTSTRUCT paint;
    HDC dc = ::BeginPaint(m_hWnd, &paint);
    ::SendMessageW(m_hWnd, WM_ICONERASEBKGND, reinterpret_cast<WPARAM>(dc), 0);
    const int iconWidth = ::GetSystemMetrics(SM_CXICON);
    const int iconHeight = ::GetSystemMetrics(SM_CYICON);
    // The icon's offset is half the spare room, rounded up: a client width of 37 and an icon width
    // of 32 give (37 - 32 + 1) / 2 = 3.
    RECT client;
    ::GetClientRect(m_hWnd, &client);
    ::DrawIcon(dc, (client.right - client.left - iconWidth + 1) / 2, (client.bottom - client.top - iconHeight + 1) / 2,
               m_hIcon);
    ::EndPaint(m_hWnd, &paint);
    return true;
}

void CScanbenchDlg::EndTheDialog(INT_PTR result) {
    m_logic.OnClose();  // timer 1 stopped, the device closed: no more posts
    DropQueuedDeviceData();
    ::EndDialog(m_hWnd, result);
}

// Posts still queued are never handled: their storage is freed here.
void CScanbenchDlg::DropQueuedDeviceData() {
    MSG message;
    while (::PeekMessageW(&message, m_hWnd, WmDeviceData, WmDeviceData, PM_REMOVE)) {
        // A DM_SETDEFID has the same number but carries a control ID in wParam, not storage to
        // delete.
        if (message.lParam == 0) continue;
        delete[] reinterpret_cast<char*>(message.wParam);
        delete reinterpret_cast<DeviceDataHeader*>(message.lParam);
    }
}

std::u16string CScanbenchDlg::Text(int id) const {
    HWND item = Item(id);
    const int length = ::GetWindowTextLengthW(item);
    // One more for the terminator. The length reported may exceed the real one, so the text is
    // then cut to what was copied.
    std::wstring text(static_cast<std::size_t>(length) + 1, L'\0');
    text.resize(static_cast<std::size_t>(::GetWindowTextW(item, text.data(), length + 1)));
    return std::u16string(text.begin(), text.end());
}

void CScanbenchDlg::SetText(int id, std::u16string_view text) { ::SetDlgItemTextW(m_hWnd, id, Wide(text).c_str()); }
void CScanbenchDlg::Enable(int id, bool enabled) { ::EnableWindow(Item(id), enabled ? TRUE : FALSE); }
void CScanbenchDlg::Show(int id, bool shown) { ::ShowWindow(Item(id), shown ? SW_SHOW : SW_HIDE); }
bool CScanbenchDlg::HasFocus(int id) const { return ::GetFocus() == Item(id); }

// As the dialog manager moves the focus, so that the default button follows.
void CScanbenchDlg::SetFocus(int id) {
    ::SendMessageW(m_hWnd, WM_NEXTDLGCTL, reinterpret_cast<WPARAM>(Item(id)), TRUE);
}

int CScanbenchDlg::TextLength(int id) const { return ::GetWindowTextLengthW(Item(id)); }

// Puts an empty selection at the end and replaces it, which inserts without rewriting the text
// before it. A selection the user had made is lost, and the insertion can't be undone.
void CScanbenchDlg::AppendText(int id, std::u16string_view text) {
    HWND edit = Item(id);
    const int length = ::GetWindowTextLengthW(edit);
    ::SendMessageW(edit, EM_SETSEL, static_cast<WPARAM>(length), static_cast<LPARAM>(length));
    ::SendMessageW(edit, EM_REPLACESEL, FALSE, reinterpret_cast<LPARAM>(Wide(text).c_str()));
    ::SendMessageW(edit, EM_SCROLLCARET, 0, 0);
}

void CScanbenchDlg::RaiseTextLimit(int id) {
    ::SendMessageW(Item(id), EM_SETLIMITTEXT, static_cast<WPARAM>(-1), 0);  // all bits set
}

// The third state of a three-state box, BST_INDETERMINATE, counts as not checked.
bool CScanbenchDlg::IsChecked(int id) const { return ::IsDlgButtonChecked(m_hWnd, id) == BST_CHECKED; }
void CScanbenchDlg::SetChecked(int id, bool checked) {
    ::CheckDlgButton(m_hWnd, id, checked ? BST_CHECKED : BST_UNCHECKED);
}
void CScanbenchDlg::ResetContent(int id) { ::SendDlgItemMessageW(m_hWnd, id, CB_RESETCONTENT, 0, 0); }
void CScanbenchDlg::AddString(int id, std::u16string_view item) {
    ::SendDlgItemMessageW(m_hWnd, id, CB_ADDSTRING, 0, reinterpret_cast<LPARAM>(Wide(item).c_str()));
}
// An index of -1 clears the selection.
void CScanbenchDlg::SetCurSel(int id, int index) {
    ::SendDlgItemMessageW(m_hWnd, id, CB_SETCURSEL, static_cast<WPARAM>(index), 0);
}
int CScanbenchDlg::GetCurSel(int id) const {
    return static_cast<int>(::SendDlgItemMessageW(m_hWnd, id, CB_GETCURSEL, 0, 0));  // CB_ERR is -1
}

// Arming timer 1 again replaces it.
void CScanbenchDlg::SetTimer(unsigned timerId, int milliseconds) {
    ::SetTimer(m_hWnd, timerId, static_cast<UINT>(milliseconds), nullptr);
}
// A WM_TIMER already in the queue is not removed, so OnTimer may still be called once after this.
void CScanbenchDlg::KillTimer(unsigned timerId) { ::KillTimer(m_hWnd, timerId); }

// On the library's dispatcher thread: the copy and the header travel with
// the message, and stay with the caller, which frees them, if it is refused.
bool CScanbenchDlg::PostDeviceData(DeviceDataMessage message) {
    if (!::PostMessageW(m_hWnd, WmDeviceData, reinterpret_cast<WPARAM>(message.copy.get()),
                        reinterpret_cast<LPARAM>(message.header.get()))) {
        return false;
    }
    // Released only once the post has succeeded. The window's thread may have freed both blocks by
    // now, so nothing here may read through the pointers; release() merely forgets them.
    static_cast<void>(message.copy.release());
    static_cast<void>(message.header.release());
    return true;
}

}  // namespace scanbench::win32

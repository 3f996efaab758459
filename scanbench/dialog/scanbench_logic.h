// The bench's one dialog, written once against its controls by ID: every
// handler of the main dialog, whichever toolkit draws it. A face creates the
// controls from the control table, routes their notifications here
// (OnBnClicked, OnSelChange, OnTimer, OnDeviceData, OnClose) and does only
// what is its toolkit's own: the window, the about box, the icon.
//
// The handlers live with the panels they serve: dialog/ (start-up,
// languages, log, closing), device/ (device commands), receive/ (receive
// display) and send/ (send panel).
#pragma once

#include <array>
#include <memory>
#include <string>
#include <string_view>

#include "dialog/dialog_controls.h"
#include "dialog/texts.h"
#include "receive/device_data_message.h"
#include "send/send_payload.h"

namespace scanbench {

class CScanbenchLogic {
public:
    explicit CScanbenchLogic(DialogControls& controls) : m_controls(controls) {}
    // The face runs OnClose before its window goes.
    ~CScanbenchLogic() = default;

    CScanbenchLogic(const CScanbenchLogic&) = delete;
    CScanbenchLogic& operator=(const CScanbenchLogic&) = delete;

    // Once the controls exist. True: the focus goes to the first tab stop.
    bool OnInitDialog();

    // The message map: a click on a button or check box, a new selection
    // in a drop-down list. Other IDs are ignored.
    void OnBnClicked(int id);
    void OnSelChange(int id);
    void OnTimer(unsigned timerId);
    long OnDeviceData(const char* data, const DeviceDataHeader& header);
    // The closing sequence: timer 1 stopped, the device closed, the buffers
    // released; at most once, whichever way the dialog ends. Nothing is
    // handled afterwards.
    void OnClose();

    // The one way of reporting: `text` as one line of the log pane, and
    // `byteCount` (0 for status messages) added to the byte counter.
    bool AppendLog(std::u16string_view text, int byteCount);

    int Language() const { return m_nLanguage; }

private:
    static constexpr int RecvBufSize = 8192;

    // Start-up, languages, log, closing.
    void ApplyLanguage(int language);
    void OnSelchangeLanguage();
    void OnBnClickedClear();
    std::u16string Text(const Bilingual& text) const { return text.In(m_nLanguage); }

    // Device commands.
    void OnBnClickedOpenClose();
    void OnBnClickedReadSn();
    void OnBnClickedConnectStatus();
    void OnBnClickedSetTimeout();
    void OpenTheDevice();
    void CloseTheDevice();

    // Send panel.
    void OnBnClickedAutoSend();
    void OnBnClickedSend();

    DialogControls& m_controls;
    bool m_bDeviceOpen = false;
    int m_nLanguage = 1;
    std::unique_ptr<std::array<char, SendBufferSize>> m_pSendBuf;
    int m_nSendLen = 0;
    std::unique_ptr<char[]> m_pRecvBuf;
    int m_nRecvBufSize = 0;
    bool m_bAutoSendStopped = true;
    int m_nRecvCount = 0;
    bool m_bClosingDone = false;
};

}  // namespace scanbench

// The main dialog's controls by their template IDs, the numbers both faces
// and the Windows UI test's driver address them by.
#pragma once

namespace scanbench::ids {

inline constexpr int EditVid = 1000;
inline constexpr int EditPid = 1001;
inline constexpr int CmbLanguage = 1003;
inline constexpr int BtnOpenClose = 1004;
inline constexpr int BtnClear = 1006;
inline constexpr int CmbCharset = 1007;
inline constexpr int BtnReadSn = 1008;
inline constexpr int BtnConnectStatus = 1009;
inline constexpr int EditSendData = 1010;
inline constexpr int ChkHex = 1011;
inline constexpr int ChkAutoSend = 1012;
inline constexpr int BtnSend = 1013;
inline constexpr int EditInterval = 1015;
inline constexpr int GrpReceive = 1016;
inline constexpr int LblCharset = 1017;
inline constexpr int LblInterval = 1018;
inline constexpr int GrpSend = 1019;
inline constexpr int EditLog = 1020;
inline constexpr int EditRecvCount = 1021;
inline constexpr int EditTimeout = 1022;
inline constexpr int BtnSetTimeout = 1023;
inline constexpr int LblTimeout = 1024;

// The about box's OK button.
inline constexpr int IdOk = 1;

// Timer 1 of the auto send; the system-menu command of the about box.
inline constexpr unsigned Timer1 = 1;
inline constexpr unsigned IdmAboutBox = 0x0010;

}  // namespace scanbench::ids

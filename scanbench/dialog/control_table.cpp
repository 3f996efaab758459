#include "dialog/control_table.h"

#include <array>

#include "dialog/control_ids.h"

namespace scanbench {

namespace {

using enum ControlKind;

constexpr std::array MainControls{
    ControlTemplate{NoControlId, GroupBox, {7, 7, 413, 36}, u"", NoStyle, "grpDevice"},
    ControlTemplate{NoControlId, Label, {111, 23, 15, 8}, u"VID:", NoStyle, "lblVid"},
    ControlTemplate{ids::EditVid, Edit, {130, 20, 40, 14}, u"", NoStyle, "m_editVid"},
    ControlTemplate{NoControlId, Label, {176, 23, 14, 8}, u"PID:", NoStyle, "lblPid"},
    ControlTemplate{ids::EditPid, Edit, {194, 20, 40, 14}, u"", NoStyle, "m_editPid"},
    ControlTemplate{ids::CmbLanguage, ComboBox, {51, 20, 48, 30}, u"", NoStyle, "m_cmbLanguage"},
    ControlTemplate{NoControlId, Label, {14, 22, 34, 8}, u"Language:", NoStyle, "lblLanguage"},
    ControlTemplate{ids::BtnOpenClose, PushButton, {242, 20, 50, 14}, u"打开设备", NoStyle, "m_btnOpenClose"},
    ControlTemplate{ids::GrpReceive, GroupBox, {7, 47, 413, 160}, u"接收/状态提示", NoStyle, "m_grpReceive"},
    ControlTemplate{ids::BtnClear, PushButton, {361, 187, 50, 14}, u"清除", NoStyle, "m_btnClear"},
    ControlTemplate{ids::CmbCharset, ComboBox, {361, 74, 50, 30}, u"", NoStyle, "m_cmbCharset"},
    ControlTemplate{ids::LblCharset, Label, {364, 61, 35, 8}, u"编码格式：", NoStyle, "m_lblCharset"},
    ControlTemplate{ids::BtnReadSn, PushButton, {361, 20, 50, 14}, u"读取设备SN", NoStyle, "m_btnReadSn"},
    ControlTemplate{ids::BtnConnectStatus, PushButton, {303, 20, 50, 14}, u"连接状态", NoStyle, "m_btnConnectStatus"},
    ControlTemplate{ids::GrpSend, GroupBox, {7, 210, 413, 100}, u"发送", NoStyle, "m_grpSend"},
    ControlTemplate{ids::EditSendData, Edit, {10, 221, 344, 81}, u"", NoStyle, "m_editSendData"},
    ControlTemplate{ids::ChkHex, CheckBox, {364, 221, 38, 10}, u"16进制", NoStyle, "m_chkHex"},
    ControlTemplate{ids::ChkAutoSend, CheckBox, {364, 237, 43, 10}, u"自动发送", NoStyle, "m_chkAutoSend"},
    ControlTemplate{ids::BtnSend, PushButton, {361, 286, 50, 14}, u"发送", NoStyle, "m_btnSend"},
    ControlTemplate{ids::LblInterval, Label, {364, 250, 41, 8}, u"Interval(ms):", NoStyle, "m_lblInterval"},
    ControlTemplate{ids::EditInterval, Edit, {362, 261, 48, 14}, u"", DigitsOnly, "m_editInterval"},
    ControlTemplate{ids::EditLog, MultiLineEdit, {11, 59, 344, 145}, u"", ReadOnly, "m_editLog"},
    ControlTemplate{NoControlId, Label, {364, 154, 27, 8}, u"Receive:", NoStyle, "lblReceive"},
    ControlTemplate{ids::EditRecvCount, Edit, {361, 166, 50, 14}, u"", ReadOnly, "m_editRecvCount"},
    ControlTemplate{ids::LblTimeout, Label, {361, 95, 56, 8}, u"RecTimeOut:(ms)", NoStyle, "m_lblTimeout"},
    ControlTemplate{ids::EditTimeout, Edit, {361, 105, 30, 14}, u"", DigitsOnly, "m_editTimeout"},
    ControlTemplate{ids::BtnSetTimeout, PushButton, {391, 105, 20, 14}, u"设置", NoStyle, "m_btnSetTimeout"},
};

constexpr DialogTemplate MainDialog{427, 317, u"Scanbench(V1.2)", u"MS Shell Dlg", 9, MainControls};

constexpr std::array AboutControls{
    ControlTemplate{NoControlId, Icon, {14, 14, 21, 20}, u"", NoStyle, "icon"},
    ControlTemplate{NoControlId, Label, {42, 14, 114, 8}, u"Scanbench，版本 1.0", NoStyle, "lblVersion"},
    ControlTemplate{NoControlId, Label, {42, 26, 114, 8}, u"Copyright (C) 2026", NoStyle, "lblCopyright"},
    ControlTemplate{ids::IdOk, PushButton, {113, 41, 50, 14}, u"确定", DefaultButton, "btnOk"},
};

constexpr DialogTemplate AboutDialog{170, 62, u"关于 Scanbench", u"MS Shell Dlg", 9, AboutControls};

}  // namespace

const DialogTemplate& MainDialogTemplate() { return MainDialog; }
const DialogTemplate& AboutDialogTemplate() { return AboutDialog; }

}  // namespace scanbench

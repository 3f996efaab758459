// Every text the bench shows in either language: Chinese (language 0) and
// English (any other language index).
#pragma once

#include <string>
#include <string_view>

#include "scanwire/scanwire.h"

// A number of the library's header as text, for the texts that quote it.
#define SCANBENCH_NUMBER_TEXT(number) SCANBENCH_DIGITS_OF(number)
#define SCANBENCH_DIGITS_OF(number) #number

namespace scanbench {

struct Bilingual {
    std::u16string_view chinese;
    std::u16string_view english;

    std::u16string In(int language) const { return std::u16string(language == 0 ? chinese : english); }
};

namespace texts {

// Language combo box items.
inline constexpr Bilingual LanguageChinese{u"中文", u"Chinese"};
inline constexpr Bilingual LanguageEnglish{u"英语", u"English"};

// Labels.
inline constexpr Bilingual OpenDevice{u"打开设备", u"OpenDevice"};
inline constexpr Bilingual CloseDevice{u"关闭设备", u"CloseDevice"};
inline constexpr Bilingual ReceiveGroup{u"信息提示", u"Message"};
inline constexpr Bilingual Clear{u"清除", u"Clear"};
inline constexpr Bilingual CharSet{u"编码格式:", u"CharSet:"};
inline constexpr Bilingual ConnectStatus{u"连接状态", u"ConnectStatus"};
inline constexpr Bilingual ReadSn{u"读取设备SN", u"ReadSN"};
inline constexpr Bilingual SendGroup{u"发送", u"For Sending"};
inline constexpr Bilingual Hex{u"16进制", u"Hex"};
inline constexpr Bilingual AutoSend{u"自动发送", u"Auto Send"};
inline constexpr Bilingual Send{u"发送", u"Send"};
inline constexpr Bilingual StopSending{u"停止发送", u"Stop"};
inline constexpr Bilingual Interval{u"间隔(ms):", u"Interval(ms):"};
inline constexpr Bilingual ReceiveTimeOut{u"接收超时(ms):", u"RecTimeOut(ms):"};
inline constexpr Bilingual SetTimeOut{u"设置", u"Set"};

// Device commands.
inline constexpr Bilingual BadVidPid{u"打开设备失败：VID,PID输入错误", u"Open failed,VID/PID is error "};
inline constexpr Bilingual DeviceOpened{u"设备已打开", u"Device open success"};
inline constexpr Bilingual OpenFailed{u"打开设备失败", u"Open device failed"};
inline constexpr Bilingual DeviceClosed{u"设备已关闭", u"Device closed"};
inline constexpr Bilingual NoSerialNumber{u"获取SN号失败", u"Get device sn failed"};
inline constexpr Bilingual Connected{u"设备已连接", u"Device is connected"};
inline constexpr Bilingual Disconnected{u"设备未连接", u"Device is disconnected"};
inline constexpr Bilingual TimeOutSet{u"超时时间设置成功。", u"Set Timeout successed."};
#define SCANBENCH_TIME_OUT_RANGE                                \
    SCANBENCH_NUMBER_TEXT(SCANWIRE_MIN_RECEIVE_TIMEOUT_MS) "-" \
    SCANBENCH_NUMBER_TEXT(SCANWIRE_MAX_RECEIVE_TIMEOUT_MS) "ms"
inline constexpr Bilingual TimeOutOutOfRange{u"超时时间设置失败（超时时间：" SCANBENCH_TIME_OUT_RANGE "）.",
                                             u"Set Timeout failed(Timeout:" SCANBENCH_TIME_OUT_RANGE ")."};

// Sending.
inline constexpr Bilingual IntervalNotAccepted{u"发送间隔为大于1的数",
                                               u"Please set a value of interval greater than 1"};
inline constexpr Bilingual SendDataEmpty{u"发送数据为空", u"Sending data is null"};
inline constexpr Bilingual SendDataNotHex{u"非有效的16进制数据", u"Data for sending is not hex"};
inline constexpr Bilingual SendDataTooLong{u"发送数据长度超过8K", u"Data length is over 8K"};
inline constexpr Bilingual SendFailed{u"发送失败", u"Send failed"};

}  // namespace texts

// The same words in both languages.
inline constexpr std::u16string_view ReceiveErrorText = u"Receive error";
// The about entry of the dialog's system menu (string 101).
inline constexpr std::u16string_view AboutEntryText = u"关于 Scanbench(&A)...";

}  // namespace scanbench

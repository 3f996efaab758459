// scanbench-stream: the test bench's dialog under a stream of 1000 scans/s
// for 10 s from a virtual scanner. Prints its figures for scanwire-bench's
// table, one per line: name, value, floor, unit, note, tab-separated.
//   scanbench-stream [SECONDS]
#include <QApplication>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QTimer>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <iostream>
#include <string>
#include <thread>

#include "codepage/ansi_code_page.h"
#include "dialog/dialog_template.h"
#include "dialog/scanbench_dlg.h"
#include "receive/device_data.h"
#include "virtual_scanner.h"

namespace {

using namespace std::chrono;
using namespace std::chrono_literals;
using scanbench::CScanbenchDlg;

constexpr int ScansPerSecond = 1000;
constexpr int ProbeIntervalMs = 5;

// Every scan the same length, numbered, so the counter tells how many were
// handled and the pane tells whether they came in order.
std::string ScanText(int number) {
    char text[32];
    std::snprintf(text, sizeof text, "SCAN-%08d-4006381333931", number);
    return text;
}

// The event loop's worst lateness: a precise timer that should fire every
// ProbeIntervalMs, measured against the clock.
class LagProbe {
public:
    void Start() {
        clock_.start();
        last_ = 0;
        worstMs_ = 0;
        timer_.setTimerType(Qt::PreciseTimer);
        QObject::connect(&timer_, &QTimer::timeout, [this] {
            const qint64 now = clock_.nsecsElapsed();
            worstMs_ = std::max(worstMs_, (now - last_) / 1e6 - ProbeIntervalMs);
            last_ = now;
        });
        timer_.start(ProbeIntervalMs);
    }
    double Stop() {
        timer_.stop();
        timer_.disconnect();
        return worstMs_;
    }

private:
    QTimer timer_;
    QElapsedTimer clock_;
    qint64 last_ = 0;
    double worstMs_ = 0;
};

// A loop of its own: quitting the application's loop would close the dialog.
void RunEventLoopFor(milliseconds span) {
    QEventLoop loop;
    QTimer::singleShot(span, &loop, &QEventLoop::quit);
    loop.exec();
}

void Row(const std::string& name, double value, double floor, const std::string& unit, const std::string& note) {
    std::cout << name << '\t' << value << '\t' << floor << '\t' << unit << '\t' << note << '\n';
}

}  // namespace

int main(int argc, char** argv) {
    const int seconds = argc > 1 ? std::max(1, std::atoi(argv[1])) : 10;
    if (!qEnvironmentVariableIsSet("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication application(argc, argv);
    QApplication::setFont(scanbench::DialogFont());
    scanbench::codepage::UseSystemLocale("en_US.UTF-8");

    scanwire::sim::VirtualScannerOptions options;
    options.vendorId = 0xF5CC;
    options.productId = static_cast<unsigned>(::getpid()) & 0xFFFF;
    scanwire::sim::VirtualScanner scanner(options, [](const std::string&) {});

    CScanbenchDlg dialog;
    scanbench::SetMainWindow(&dialog);
    dialog.show();
    dialog.findChild<QLineEdit*>("m_editVid")->setText(QString::number(options.vendorId, 16));
    dialog.findChild<QLineEdit*>("m_editPid")->setText(QString::number(options.productId, 16));
    dialog.findChild<QPushButton*>("m_btnOpenClose")->click();
    if (dialog.findChild<QPushButton*>("m_btnOpenClose")->text() != QStringLiteral("CloseDevice")) {
        std::cerr << "scanbench-stream: the bench could not open the virtual scanner\n";
        return 1;
    }
    dialog.findChild<QPushButton*>("m_btnClear")->click();

    // The floor: the same dialog, open and silent, for as long.
    LagProbe probe;
    probe.Start();
    RunEventLoopFor(seconds * 1s);
    const double idleLagMs = probe.Stop();

    const int scans = seconds * ScansPerSecond;
    std::atomic<bool> streamDone{false};
    std::jthread stream([&] {
        const auto start = steady_clock::now();
        for (int i = 0; i < scans; ++i) {
            std::this_thread::sleep_until(start + microseconds(1'000'000LL * i / ScansPerSecond));
            scanner.Execute("scan " + ScanText(i));
        }
        streamDone = true;
    });
    probe.Start();
    QElapsedTimer elapsed;
    elapsed.start();
    while (!streamDone) RunEventLoopFor(100ms);
    RunEventLoopFor(500ms);  // what is still on its way
    const double streamLagMs = probe.Stop();
    const double streamSeconds = elapsed.nsecsElapsed() / 1e9 - 0.5;

    const auto counted = dialog.findChild<QLineEdit*>("m_editRecvCount")->text().toLongLong();
    const auto messageLength = static_cast<long long>(ScanText(0).size());
    const long long handled = counted / messageLength;

    // The pane holds the newest lines since it last started over: they must
    // be the last scans, one per line, in order.
    QStringList lines = dialog.findChild<QPlainTextEdit*>("m_editLog")->toPlainText().split(u'\n');
    if (!lines.isEmpty() && lines.back().isEmpty()) lines.removeLast();
    bool inOrder = !lines.isEmpty();
    for (qsizetype i = 0; i < lines.size(); ++i) {
        const int number = scans - static_cast<int>(lines.size() - i);
        inOrder = inOrder && lines[i].toStdString() == ScanText(number);
    }

    const std::string name = "Scanbench under " + std::to_string(ScansPerSecond) + " scans/s for " +
                             std::to_string(seconds) + " s";
    Row(name + ": messages shown", static_cast<double>(handled), scans, "msg",
        "floor: scans sent; the byte counter over the message length; the pane's last " +
            std::to_string(lines.size()) + " lines " + (inOrder ? "are the last scans in order" : "are NOT the last scans in order") +
            "; stream took " + std::to_string(streamSeconds).substr(0, 5) + " s");
    Row(name + ": byte counter", static_cast<double>(counted), static_cast<double>(scans * messageLength), "B",
        "floor: bytes sent");
    Row(name + ": event loop's worst lag", streamLagMs, idleLagMs, "ms",
        "floor: the same dialog open and silent for as long, same run; a " + std::to_string(ProbeIntervalMs) +
            " ms timer's worst lateness");

    dialog.findChild<QPushButton*>("m_btnOpenClose")->click();
    scanbench::SetMainWindow(nullptr);
    return handled == scans && inOrder ? 0 : 1;
}

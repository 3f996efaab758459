// A bench dialog as a user meets it, shown on the offscreen platform, with
// helpers that click and read its controls by their object names.
#pragma once

#include <gtest/gtest.h>

#include <QAbstractButton>
#include <QComboBox>
#include <QLineEdit>
#include <QString>
#include <QStringList>
#include <memory>
#include <string_view>

#include "dialog/scanbench_dlg.h"
#include "test_scanner.h"

namespace scanbench::testing {

using scanwire::testing::TestScanner;

class BenchTest : public ::testing::Test {
protected:
    // The locale decides the start-up language; tests that need another one
    // make their own dialog with MakeDialog.
    void SetUp() override;
    void TearDown() override;

    void MakeDialog(std::string_view locale);

    template <typename Control>
    Control* Find(const char* objectName) const {
        auto* control = dialog_->findChild<Control*>(QString::fromLatin1(objectName));
        EXPECT_NE(control, nullptr) << objectName;
        return control;
    }
    QString TextOf(const char* objectName) const;
    void SetText(const char* objectName, const QString& text);
    void Click(const char* objectName);
    void Select(const char* comboName, int index);

    // The log pane's lines, and waiting for them while events are handled.
    QStringList LogLines() const;
    bool WaitForLogLines(qsizetype count, int milliseconds = 5000);

    // A scanner of the test's own, typed into the ID edits and opened.
    void OpenInBench(TestScanner& scanner);

    std::unique_ptr<CScanbenchDlg> dialog_;
};

}  // namespace scanbench::testing

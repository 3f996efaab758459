// The widget tests run on a QApplication of their own, on the offscreen
// platform unless told otherwise, so no display is needed.
#include <gtest/gtest.h>

#include <QApplication>

#include "dialog/dialog_template.h"

int main(int argc, char** argv) {
    if (!qEnvironmentVariableIsSet("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication application(argc, argv);
    QApplication::setFont(scanbench::DialogFont());
    ::testing::InitGoogleTest(&argc, argv);
    return RUN_ALL_TESTS();
}

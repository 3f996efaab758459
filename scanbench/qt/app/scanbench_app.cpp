#include "app/scanbench_app.h"

#include <QApplication>
#include <QLocale>

#include "codepage/ansi_code_page.h"
#include "dialog/dialog_template.h"
#include "dialog/scanbench_dlg.h"
#include "receive/device_data.h"

namespace scanbench {

namespace {

// The organisation the application registers under; the bench stores
// nothing there.
constexpr QStringView OrganisationName = u"应用程序向导生成的本地应用程序";

}  // namespace

int CScanbenchApp::InitInstance(int& argc, char** argv) {
    // The toolkit reads its own options (-platform, -style ...); the
    // bench's code reads no command line, configuration or environment.
    QApplication application(argc, argv);
    QApplication::setOrganizationName(OrganisationName.toString());
    QApplication::setApplicationName(QStringLiteral("Scanbench"));
    QApplication::setFont(DialogFont());
    // Windows reports its own code page; elsewhere it follows the locale.
    if (!codepage::SystemHasCodePages()) codepage::UseSystemLocale(QLocale::system().name().toStdString());

    CScanbenchDlg dialog;
    SetMainWindow(&dialog);
    dialog.exec();
    SetMainWindow(nullptr);
    return 0;
}

}  // namespace scanbench

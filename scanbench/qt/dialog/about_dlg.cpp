#include "dialog/about_dlg.h"

#include <QPushButton>

#include "dialog/program_icon.h"
#include "dialog/template_builder.h"

namespace scanbench {

CAboutDlg::CAboutDlg(QWidget* parent) : QDialog(parent) {
    // A modal frame with a caption and a close box, and nothing to resize.
    setWindowFlags(Qt::Dialog | Qt::CustomizeWindowHint | Qt::WindowTitleHint | Qt::WindowSystemMenuHint |
                   Qt::WindowCloseButtonHint);
    setWindowIcon(ProgramIcon());
    setFont(DialogFont());
    BuildFromTemplate(*this, AboutDialogTemplate());
    setFixedSize(size());
    auto* ok = BindControl<QPushButton>(*this, IdOk);
    ok->setAutoDefault(true);
    connect(ok, &QPushButton::clicked, this, &QDialog::accept);
}

}  // namespace scanbench

#pragma once

#include <QDialog>

namespace scanbench {

// The about box: the program's name and version, and the maker's notice.
class CAboutDlg : public QDialog {
public:
    explicit CAboutDlg(QWidget* parent);
};

}  // namespace scanbench

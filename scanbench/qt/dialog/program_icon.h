#pragma once

#include <QIcon>

namespace scanbench {

// The program's icon: a barcode, drawn rather than shipped as an image.
QIcon ProgramIcon();

}  // namespace scanbench

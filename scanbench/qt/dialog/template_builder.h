// Builds a dialog's controls from its template and finds them by ID.
#pragma once

#include <QWidget>

#include "dialog/dialog_template.h"

namespace scanbench {

// Creates every control of `dialogTemplate` as a child of `dialog`, in tab
// order, at its place in pixels, and sizes the dialog to the template. The
// dialog's font must be set first: the dialog units are taken from it.
void BuildFromTemplate(QWidget& dialog, const DialogTemplate& dialogTemplate);

QWidget* ControlWithId(const QWidget& dialog, int id);

// The control with `id`, bound as the type the dialog keeps it as.
template <typename Control>
Control* BindControl(const QWidget& dialog, int id) {
    return qobject_cast<Control*>(ControlWithId(dialog, id));
}

}  // namespace scanbench

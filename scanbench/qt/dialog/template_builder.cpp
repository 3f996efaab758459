#include "dialog/template_builder.h"

#include <QCheckBox>
#include <QComboBox>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QRegularExpressionValidator>
#include <memory>

#include "dialog/program_icon.h"

namespace scanbench {

namespace {

constexpr char ControlIdProperty[] = "controlId";
// A closed drop-down list is as tall as an edit; the template's height
// includes the list that drops down.
constexpr int SingleLineHeight = 14;
constexpr int ClosedComboBoxHeight = SingleLineHeight;

// Children belong to their parent widget, which deletes them.
template <typename Widget>
Widget* MakeChild(QWidget& parent) {
    return std::make_unique<Widget>(&parent).release();
}

QWidget* MakeControl(QWidget& dialog, const ControlTemplate& control) {
    const QString text = QString::fromUtf16(control.text.data(), static_cast<qsizetype>(control.text.size()));
    switch (control.kind) {
    case ControlKind::GroupBox: {
        auto* box = MakeChild<QGroupBox>(dialog);
        box->setTitle(text);
        return box;
    }
    case ControlKind::Label: {
        auto* label = MakeChild<QLabel>(dialog);
        label->setText(text);
        label->setTextFormat(Qt::PlainText);
        label->setAlignment(Qt::AlignLeft | Qt::AlignTop);
        return label;
    }
    case ControlKind::Icon: {
        auto* icon = MakeChild<QLabel>(dialog);
        icon->setPixmap(ProgramIcon().pixmap(32, 32));
        return icon;
    }
    case ControlKind::Edit: {
        auto* edit = MakeChild<QLineEdit>(dialog);
        edit->setText(text);
        edit->setReadOnly(control.styles & ReadOnly);
        // A single-line edit taller than one line shows its text at the top.
        if (control.dialogUnits.height > SingleLineHeight) edit->setAlignment(Qt::AlignLeft | Qt::AlignTop);
        if (control.styles & DigitsOnly) {
            edit->setValidator(std::make_unique<QRegularExpressionValidator>(
                                   QRegularExpression(QStringLiteral("[0-9]*")), edit)
                                   .release());
        }
        return edit;
    }
    case ControlKind::MultiLineEdit: {
        auto* edit = MakeChild<QPlainTextEdit>(dialog);
        edit->setReadOnly(control.styles & ReadOnly);
        edit->setUndoRedoEnabled(false);
        edit->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
        return edit;
    }
    case ControlKind::ComboBox:
        return MakeChild<QComboBox>(dialog);
    case ControlKind::PushButton: {
        auto* button = MakeChild<QPushButton>(dialog);
        button->setText(text);
        // Enter is the dialog's own key (see the dialog), not a default button's.
        button->setAutoDefault(false);
        button->setDefault(control.styles & DefaultButton);
        return button;
    }
    case ControlKind::CheckBox: {
        auto* box = MakeChild<QCheckBox>(dialog);
        box->setText(text);
        return box;
    }
    }
    return nullptr;
}

}  // namespace

void BuildFromTemplate(QWidget& dialog, const DialogTemplate& dialogTemplate) {
    const DialogUnits units(dialog.font());
    dialog.setWindowTitle(QString::fromUtf16(dialogTemplate.caption.data(),
                                             static_cast<qsizetype>(dialogTemplate.caption.size())));
    dialog.resize(units.ToPixels(dialogTemplate.width, dialogTemplate.height));
    for (const auto& control : dialogTemplate.controls) {
        QWidget* widget = MakeControl(dialog, control);
        widget->setObjectName(QString::fromLatin1(control.objectName.data(),
                                                  static_cast<qsizetype>(control.objectName.size())));
        widget->setProperty(ControlIdProperty, control.id);
        DialogRect place = control.dialogUnits;
        if (control.kind == ControlKind::ComboBox) place.height = ClosedComboBoxHeight;
        widget->setGeometry(units.ToPixels(place));
    }
}

QWidget* ControlWithId(const QWidget& dialog, int id) {
    for (auto* child : dialog.findChildren<QWidget*>(Qt::FindDirectChildrenOnly)) {
        if (child->property(ControlIdProperty).toInt() == id && id != NoControlId) return child;
    }
    return nullptr;
}

}  // namespace scanbench

#include "platform/ui/combo_box.h"

#include <QLineEdit>

namespace platform {

ComboBox::ComboBox(QWidget *parent) : QComboBox(parent)
{
    setEditable(true);
    setInsertPolicy(QComboBox::NoInsert);
    setCompleter(nullptr);
    // Qt's box takes the entry matching the typed text, in any letter case,
    // and reports it as chosen whenever its text is left or confirmed, also
    // when the program hides it while it has the focus.
    QLineEdit *edit = lineEdit();
    disconnect(edit, SIGNAL(editingFinished()), this, nullptr);
    disconnect(edit, SIGNAL(returnPressed()), this, nullptr);
}

} // namespace platform

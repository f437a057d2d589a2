#include "editing/record_editing_install.h"

#include "catalogue/field_sizes.h"
#include "editing/carrier_editor.h"
#include "editing/deletion.h"
#include "editing/place_editor.h"
#include "editing/type_editor.h"
#include "main_window/date_picker.h"
#include "main_window/edit_modes.h"
#include "main_window/frm_klanto.h"
#include "platform/listview/list_view.h"
#include "platform/ui/message_service.h"
#include "platform/ui/text_entry.h"
#include "shared/input_routines.h"

#include <QCheckBox>
#include <QComboBox>
#include <QFocusEvent>
#include <QKeyEvent>
#include <QLineEdit>

namespace {

template <typename F>
void guarded(const char *where, F body)
{
    platform::guarded([&] { body(); }, QString::fromLatin1(where));
}

int pageKeyOf(int qtKey)
{
    if (qtKey == Qt::Key_PageUp)
        return editing::kPageUp;
    if (qtKey == Qt::Key_PageDown)
        return editing::kPageDown;
    return 0;
}

// The keys, pastes and focus changes of the editors' fields, as the
// window's handlers take them.
class FieldEvents final : public QObject {
public:
    explicit FieldEvents(FRMKlanto &w) : QObject(&w), w_(w) {}

    bool eventFilter(QObject *watched, QEvent *event) override
    {
        // The window's children still send events while it is torn down.
        if (MainWindow() != &w_)
            return false;
        switch (event->type()) {
        case QEvent::KeyPress:
            return keyPress(watched, static_cast<QKeyEvent *>(event));
        case QEvent::KeyRelease:
            keyRelease(watched, static_cast<QKeyEvent *>(event));
            return false;
        case QEvent::FocusOut:
            focusOut(watched, static_cast<QFocusEvent *>(event));
            return false;
        default:
            return false;
        }
    }

private:
    using KeyRule = void (*)(FRMKlanto &, int &);

    // A typed character through its rule: dropped, passed, or replaced.
    bool typed(QKeyEvent *event, QLineEdit *box, const char *where, const std::function<void(int &)> &rule)
    {
        const QString text = event->text();
        if (text.size() != 1 || event->key() == Qt::Key_Tab || event->key() == Qt::Key_Backtab)
            return false;
        const int original = text.at(0).unicode();
        int code = original;
        bool handled = false;
        guarded(where, [&] {
            rule(code);
            handled = true;
        });
        if (!handled || code == 0)
            return true;
        if (code == original)
            return false;
        box->insert(QString(QChar(code)));
        return true;
    }

    bool keyPress(QObject *watched, QKeyEvent *event)
    {
        if (watched == w_.SN)
            return typed(event, w_.SN, "SN_KeyPress", [this](int &c) { editing::SN_KeyPress(w_, c); });
        if (watched == w_.Titel)
            return typed(event, w_.Titel, "Titel_KeyPress", [this](int &c) { editing::Titel_KeyPress(w_, c); });
        // An editable box takes keys itself and hands them to its line edit.
        if (watched == w_.Soort[1] || watched == w_.Soort[1]->lineEdit()) {
            if (!dedupe(event))
                return false;
            return typed(event, w_.Soort[1]->lineEdit(), "Soort_KeyPress",
                         [this](int &c) { editing::Soort_KeyPress(w_, 1, c); });
        }
        if (watched == w_.Omschrijving)
            return typed(event, w_.Omschrijving, "Omschrijving_KeyPress",
                         [this](int &c) { editing::Omschrijving_KeyPress(w_, c); });
        if (watched == w_.TXTPlaats)
            return typed(event, w_.TXTPlaats, "TXTPlaats_KeyPress",
                         [this](int &c) { editing::TXTPlaats_KeyPress(w_, c); });
        // Shift+PageUp/PageDown in the carrier's type box step the carriers
        // on their release; they do not move the box's choice as well.
        if ((watched == w_.Soort[0] || watched == w_.Soort[0]->lineEdit()) && pageKeyOf(event->key()) != 0
            && (event->modifiers() & (Qt::ShiftModifier | Qt::ControlModifier | Qt::AltModifier)) == Qt::ShiftModifier)
            return true;
        return false;
    }

    void keyRelease(QObject *watched, QKeyEvent *event)
    {
        if (event->isAutoRepeat())
            return;
        const int key = pageKeyOf(event->key());
        if (key == 0)
            return;
        if (watched == w_.SN || watched == w_.Titel || watched == w_.Multi || watched == w_.Reeks) {
            guarded("BrowseCdInfoByPageKey", [&] { editing::BrowseCdInfoByPageKey(w_, key); });
        } else if (watched == w_.Soort[0] || watched == w_.Soort[0]->lineEdit()) {
            // Shift alone; the type editor's own name box passes nothing, so
            // a pending type is not dropped by stepping the carriers.
            if ((event->modifiers() & (Qt::ShiftModifier | Qt::ControlModifier | Qt::AltModifier)) == Qt::ShiftModifier
                && dedupe(event))
                guarded("Soort_KeyUp", [&] { editing::BrowseCdInfoByPageKey(w_, key); });
        } else if (watched == w_.Omschrijving) {
            guarded("Omschrijving_KeyUp", [&] { editing::Omschrijving_KeyUp(w_, key); });
        }
    }

    void focusOut(QObject *watched, QFocusEvent *event)
    {
        // Focus that goes to a message box, a popup or another window comes
        // back: only a real leave counts.
        const Qt::FocusReason reason = event->reason();
        if (reason == Qt::ActiveWindowFocusReason || reason == Qt::PopupFocusReason)
            return;
        // Nor is the program hiding the field.
        if (auto *field = qobject_cast<QWidget *>(watched); field && !field->isVisible())
            return;
        if (watched == w_.SN)
            guarded("SN_LostFocus", [&] { editing::SN_LostFocus(w_); });
        else if (watched == w_.Titel)
            guarded("Titel_LostFocus", [&] { editing::Titel_LostFocus(w_); });
        else if (watched == w_.Soort[0])
            leave("Soort_LostFocus", [this] { editing::Soort_LostFocus(w_, 0); });
        else if (watched == w_.Plaats)
            leave("Plaats_LostFocus", [this] { editing::Plaats_LostFocus(w_); });
    }

    // The add questions are asked once per leave, never again from inside.
    void leave(const char *where, const std::function<void()> &body)
    {
        if (leaving_)
            return;
        leaving_ = true;
        guarded(where, [&] { body(); });
        leaving_ = false;
    }

    // A key event passed from the line edit to its combo box is one key.
    bool dedupe(const QEvent *event)
    {
        if (event == lastEvent_)
            return false;
        lastEvent_ = event;
        return true;
    }

    FRMKlanto &w_;
    bool leaving_ = false;
    const QEvent *lastEvent_ = nullptr;
};

} // namespace

void InstallRecordEditing(FRMKlanto &w)
{
    auto *events = new FieldEvents(w);
    for (QObject *o : {static_cast<QObject *>(w.SN), static_cast<QObject *>(w.Titel), static_cast<QObject *>(w.Multi),
                       static_cast<QObject *>(w.Reeks), static_cast<QObject *>(w.Soort[0]),
                       static_cast<QObject *>(w.Soort[0]->lineEdit()), static_cast<QObject *>(w.Soort[1]),
                       static_cast<QObject *>(w.Soort[1]->lineEdit()),
                       static_cast<QObject *>(w.Omschrijving), static_cast<QObject *>(w.TXTPlaats),
                       static_cast<QObject *>(w.Plaats)})
        o->installEventFilter(events);

    // What the table holds is all a box takes, in characters as it counts them.
    platform::HoldCharacters(w.SN, kSerieNrSize);
    platform::HoldCharacters(w.Titel, kTitelSize);
    // Pasting goes through the serial number's key rule, not a menu.
    w.SN->setContextMenuPolicy(Qt::NoContextMenu);
    w.SN->setAcceptDrops(false);
    installPrijsFilter(w.Prijs);
    // Text pasted, dropped or composed meets each box's key rule as typing does.
    const auto route = [&w](QWidget *box, const char *where, std::function<void(int &)> rule) {
        platform::RouteTextEntry(box, [where, rule](int character) {
            int code = character;
            bool ran = false;
            guarded(where, [&] {
                rule(code);
                ran = true;
            });
            return ran ? code : 0;
        });
    };
    route(w.SN, "SN_KeyPress", [&w](int &c) { editing::SN_KeyPress(w, c); });
    route(w.Titel, "Titel_KeyPress", [&w](int &c) { editing::Titel_KeyPress(w, c); });
    route(w.Prijs, "Prijs_KeyPress", [&w](int &c) { FilterPrijsKey(w.Prijs, c); });
    route(w.Soort[1], "Soort_KeyPress", [&w](int &c) { editing::Soort_KeyPress(w, 1, c); });
    route(w.Omschrijving, "Omschrijving_KeyPress", [&w](int &c) { editing::Omschrijving_KeyPress(w, c); });
    route(w.TXTPlaats, "TXTPlaats_KeyPress", [&w](int &c) { editing::TXTPlaats_KeyPress(w, c); });

    // Changes: plain boxes on every change of their text (the loaders set
    // the final state after filling them); the editable choices only on the
    // user's own typing or choosing, so refilling and patching them is no edit.
    QObject::connect(w.SN, &QLineEdit::textChanged, &w, [&w] { guarded("SN_Change", [&] { editing::SN_Change(w); }); });
    QObject::connect(w.Titel, &QLineEdit::textChanged, &w,
                     [&w] { guarded("Titel_Change", [&] { editing::Titel_Change(w); }); });
    QObject::connect(w.Prijs, &QLineEdit::textChanged, &w,
                     [&w] { guarded("Prijs_Change", [&] { editing::CarrierFieldChanged(w); }); });
    QObject::connect(w.Multi, &QCheckBox::clicked, &w,
                     [&w] { guarded("Multi_Click", [&] { editing::CarrierFieldChanged(w); }); });
    QObject::connect(w.Reeks, &QCheckBox::clicked, &w,
                     [&w] { guarded("Reeks_Click", [&] { editing::CarrierFieldChanged(w); }); });
    QObject::connect(w.DTPKoopDatum, &DatePicker::changed, &w,
                     [&w] { guarded("DTPKoopDatum_Change", [&] { editing::CarrierFieldChanged(w); }); });
    for (int i = 0; i < 2; ++i) {
        QObject::connect(w.Soort[i]->lineEdit(), &QLineEdit::textEdited, &w,
                         [&w, i] { guarded("Soort_Change", [&] { editing::Soort_Change(w, i); }); });
        QObject::connect(w.Soort[i], &QComboBox::activated, &w,
                         [&w, i] { guarded("Soort_Click", [&] { editing::Soort_Click(w, i); }); });
    }
    QObject::connect(w.Omschrijving, &QLineEdit::textChanged, &w,
                     [&w] { guarded("Omschrijving_Change", [&] { editing::Omschrijving_Change(w); }); });
    QObject::connect(w.Plaats->lineEdit(), &QLineEdit::textEdited, &w,
                     [&w] { guarded("Plaats_Change", [&] { editing::Plaats_Change(w); }); });
    QObject::connect(w.Plaats, &QComboBox::activated, &w,
                     [&w] { guarded("Plaats_Click", [&] { editing::Plaats_Click(w); }); });
    QObject::connect(w.TXTPlaats, &QLineEdit::textChanged, &w,
                     [&w] { guarded("TXTPlaats_Change", [&] { editing::TXTPlaats_Change(w); }); });
    QObject::connect(w.TXTomschrPlaats, &QLineEdit::textChanged, &w,
                     [&w] { guarded("TXTomschrPlaats_Change", [&] { editing::TXTomschrPlaats_Change(w); }); });
    QObject::connect(w.Soorten, &platform::ListView::itemClick, &w,
                     [&w](int) { guarded("Soorten_Click", [&] { editing::Soorten_Click(w); }); });

    EditingHooks &hooks = editingHooks();
    hooks.saveCdInfo = [&w] { return editing::SaveCdInfo(w); };
    hooks.saveSoort = [&w]() -> bool { return editing::SaveSoort(w); };
    hooks.savePlaats = [&w]() -> bool { return editing::SavePlaats(w); };
    hooks.titelsDblClick = [&w] { editing::Titels_DblClick(w); };
    hooks.soortenDblClick = [&w] { editing::Soorten_DblClick(w); };
    hooks.wissenClick = [&w] { editing::Wissen_Click(w); };
    hooks.cdInfoUntyped = [&w] { return editing::NewCarrierUntyped(w); };
    // No hook outlives the window it works on.
    QObject::connect(&w, &QObject::destroyed, [] {
        EditingHooks &h = editingHooks();
        h.saveCdInfo = nullptr;
        h.saveSoort = nullptr;
        h.savePlaats = nullptr;
        h.titelsDblClick = nullptr;
        h.soortenDblClick = nullptr;
        h.wissenClick = nullptr;
        h.cdInfoUntyped = nullptr;
    });
}

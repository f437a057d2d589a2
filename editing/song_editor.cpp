#include "editing/song_editor.h"

#include "catalogue/catalogue_state.h"
#include "editing/performer_choice.h"
#include "editing/song_keys.h"
#include "editing/song_save.h"
#include "editing/song_stepping.h"
#include "main_window/edit_modes.h"
#include "main_window/frm_klanto.h"
#include "main_window/shown_fields.h"
#include "platform/listview/list_view.h"
#include "platform/ui/message_service.h"
#include "platform/ui/text_entry.h"
#include "shared/input_routines.h"

#include <QAction>
#include <QFocusEvent>
#include <QKeyEvent>
#include <QLineEdit>
#include <QListWidget>
#include <QPushButton>
#include <QSignalBlocker>
#include <QTimeEdit>
#include <QTimer>

namespace {

int fillDepth = 0;


const char *const kEditorProperty = "platorixSongEditor";

} // namespace

SongFieldsFill::SongFieldsFill() { ++fillDepth; }
SongFieldsFill::~SongFieldsFill() { --fillDepth; }
bool SongFieldsFill::active() { return fillDepth > 0; }

double TijdValue(const QTimeEdit *picker) { return dao::toDateValue(picker->time()); }

void SetTijd(QTimeEdit *picker, const QVariant &stored)
{
    picker->setTime(stored.isNull() ? QTime(0, 0, 0) : dao::timeOf(stored.toDouble()));
}

void NoteSongShown(const FRMKlanto &w)
{
    ShownLied.note({w.T1[0], w.T1[1], w.T1[2], w.T1[3], w.dtpTijd});
}

bool SongBoxAsShown(const FRMKlanto &w, int index)
{
    return index >= 0 && index < int(w.T1.size()) && ShownLied.asShown(w.T1[index]);
}

bool SongTimeAsShown(const FRMKlanto &w) { return ShownLied.asShown(w.dtpTijd); }

void ShowStoredSong(FRMKlanto &w, const dao::Recordset &songs, bool boxes)
{
    const SongFieldsFill fill;
    if (boxes) {
        const char *fields[] = {"Lied", "Uitvoerder", "Zijde", "NR"};
        for (int i = 0; i < 4; ++i) {
            // An empty value is shown empty: a box left as it was would
            // give this song the value of the one shown before.
            const QVariant v = songs.value(QString::fromLatin1(fields[i]));
            w.T1[i]->setText(v.isNull() ? QString() : i < 2 ? v.toString() : QString::number(v.toLongLong()));
        }
    }
    SetTijd(w.dtpTijd, songs.value(QStringLiteral("Tijd")));
    NoteSongShown(w);
}

bool AddMode(const FRMKlanto &w) { return w.Toevoegen->isChecked(); }

SongEditor *songEditor(const FRMKlanto &window)
{
    return qobject_cast<SongEditor *>(window.property(kEditorProperty).value<QObject *>());
}

SongEditor::SongEditor(FRMKlanto &window) : QObject(&window), w_(window)
{
    setObjectName(QStringLiteral("SongEditor"));
    w_.setProperty(kEditorProperty, QVariant::fromValue<QObject *>(this));
    for (int i = 0; i < 4; ++i) {
        QLineEdit *box = w_.T1[i];
        box->installEventFilter(this);
        connect(box, &QLineEdit::textChanged, this,
                [this, i] { platform::guarded([&] { T1_Change(i); }, QStringLiteral("T1_Change")); });
        // Text pasted, dropped or composed meets the key rules as typing does.
        platform::RouteTextEntry(box, [this, i](int character) {
            int taken = 0;
            platform::guarded([&] { taken = T1_KeyPress(i, character); }, QStringLiteral("T1_KeyPress"));
            return taken;
        });
    }
    connect(w_.dtpTijd, &QTimeEdit::timeChanged, this,
            [this] { platform::guarded([&] { dtpTijd_Change(); }, QStringLiteral("dtpTijd_Change")); });
    w_.lstKiesUitvoerder->installEventFilter(this);
    connect(w_.lstKiesUitvoerder, &QListWidget::itemDoubleClicked, this, [this] {
        platform::guarded([&] { lstKiesUitvoerder_DblClick(); }, QStringLiteral("lstKiesUitvoerder_DblClick"));
    });
}

int SongEditor::indexOf(const QObject *box) const
{
    for (int i = 0; i < 4; ++i)
        if (w_.T1[i] == box)
            return i;
    return -1;
}

bool SongEditor::eventFilter(QObject *watched, QEvent *event)
{
    // The window's children still send events while it is torn down; its
    // fields are gone by then.
    if (MainWindow() != &w_)
        return QObject::eventFilter(watched, event);
    if (watched == w_.lstKiesUitvoerder) {
        if (event->type() == QEvent::KeyPress) {
            const auto *k = static_cast<QKeyEvent *>(event);
            if (k->key() == Qt::Key_Return || k->key() == Qt::Key_Enter) {
                platform::guarded([&] { lstKiesUitvoerder_KeyPress(13); },
                                  QStringLiteral("lstKiesUitvoerder_KeyPress"));
                return true;
            }
        }
        return QObject::eventFilter(watched, event);
    }
    const int index = indexOf(watched);
    if (index < 0)
        return QObject::eventFilter(watched, event);
    auto *box = static_cast<QLineEdit *>(watched);

    switch (event->type()) {
    case QEvent::KeyPress: {
        const auto *k = static_cast<QKeyEvent *>(event);
        int character = 0;
        if (k->key() == Qt::Key_Escape)
            character = 27;
        else if (k->key() != Qt::Key_Tab && k->key() != Qt::Key_Backtab && !k->text().isEmpty())
            character = k->text().at(0).unicode();
        // Keys without a character, and the Ctrl shortcuts (copy, paste,
        // undo...), are the box's own.
        if (character == 0 || (character < 32 && character != 8 && character != 13 && character != 27))
            return false;
        int taken = 0;
        platform::guarded([&] { taken = T1_KeyPress(index, character); }, QStringLiteral("T1_KeyPress"));
        if (taken == character)
            return false;
        if (taken != 0 && taken != 27)
            box->insert(QString(QChar(char16_t(taken))));
        return true;
    }
    case QEvent::KeyRelease: {
        const auto *k = static_cast<QKeyEvent *>(event);
        if (!k->isAutoRepeat())
            platform::guarded([&] { T1_KeyUp(index, k->key(), ShiftState(k->modifiers())); },
                              QStringLiteral("T1_KeyUp"));
        return false;
    }
    case QEvent::FocusIn: {
        platform::guarded([&] { T1_GotFocus(index); }, QStringLiteral("T1_GotFocus"));
        // A mouse click places the caret after the focus arrives.
        if (static_cast<QFocusEvent *>(event)->reason() == Qt::MouseFocusReason)
            QTimer::singleShot(0, box, [box] {
                if (box->hasFocus())
                    SelectAllText(box);
            });
        return false;
    }
    case QEvent::FocusOut: {
        // Another window coming up (a message, the chooser) or a popup is no
        // leaving of the box, nor is the program hiding the fields.
        const Qt::FocusReason reason = static_cast<QFocusEvent *>(event)->reason();
        if (reason != Qt::ActiveWindowFocusReason && reason != Qt::PopupFocusReason && box->isVisible())
            platform::guarded([&] { T1_LostFocus(index); }, QStringLiteral("T1_LostFocus"));
        return false;
    }
    default:
        return QObject::eventFilter(watched, event);
    }
}

void SongEditor::T1_Change(int index)
{
    w_.BeginEditLied(true);
    if (index == 1 && !SongFieldsFill::active())
        ShowUitvoerderSuggesties(w_.T1[1]);
}

void SongEditor::dtpTijd_Change() { w_.BeginEditLied(true); }

void SongEditor::T1_GotFocus(int index) { SelectAllText(w_.T1[index]); }

int SongEditor::T1_KeyPress(int index, int key)
{
    if (key == 27) {
        RestoreStoredSong();
        // The window's Esc closed the fields first; shown again, the box the
        // key was pressed in keeps the focus.
        if (w_.T1[index]->isVisible())
            w_.T1[index]->setFocus(Qt::OtherFocusReason);
        return 0;
    }
    QLineEdit *box = w_.T1[index];
    const int start = box->hasSelectedText() ? box->selectionStart() : box->cursorPosition();
    return SongBoxKey(index, box->text(), start, int(box->selectedText().size()), key);
}

void SongEditor::RestoreStoredSong()
{
    if (IsCatalogusOpen()) {
        dao::Recordset &songs = OpenCursor(RsKlanto);
        songs.setIndex(QStringLiteral("Serie_Zijde_NR"));
        songs.seek(u"=", {CurSerieNR, LeadingNumber(CurZijde), LeadingNumber(CurNR)});
        if (!songs.noMatch()) {
            LoadedLied = StoredRow(songs);
            ShowStoredSong(w_, songs, true);
        }
    }
    w_.Plaat->setEnabled(true);
}

bool SongEditor::T1_KeyUp(int index, int key, int)
{
    QLineEdit *box = w_.T1[index];
    if (key == Qt::Key_PageUp) {
        if (LiedPending && !SaveLied(w_))
            return false;
        BrowseLied(w_, +1);
        if (AddMode(w_))
            w_.dtpTijd->setTime(QTime(0, 0, 0));
        SelectAllText(box);
        w_.ResetEditors();
        w_.BeginEditLied(false);
        w_.T1[0]->setFocus();
        LiedPending = false;
    } else if (key == Qt::Key_PageDown) {
        if (LiedPending && !SaveLied(w_))
            return false;
        BrowseLied(w_, -1);
        if (AddMode(w_))
            w_.dtpTijd->setTime(QTime(0, 0, 0));
        SelectAllText(box);
        w_.ResetEditors();
        w_.BeginEditLied(false);
        box->setFocus();
        w_.Toevoegen->setChecked(false);
        BrowseLied(w_, -1);
        w_.ResetEditors();
        LiedPending = false;
    } else if (key == Qt::Key_Down && index == 1) {
        QListWidget *list = w_.lstKiesUitvoerder;
        if (list->isVisible()) {
            // Into the list with its first entry chosen, for Enter to take.
            if (list->count() > 0 && (!list->currentItem() || !list->currentItem()->isSelected()))
                list->setCurrentRow(0, QItemSelectionModel::ClearAndSelect);
            list->setFocus();
        }
    }
    return true;
}

void SongEditor::T1_LostFocus(int index)
{
    if (index != 0 || !IsCatalogusOpen())
        return;
    ZoekUitvoerderBijLied(w_.T1[0], w_.T1[1]);
    if (w_.T1[1]->text().isEmpty() || TijdValue(w_.dtpTijd) != 0)
        return;
    // The time of an earlier recording of the same song.
    dao::Recordset rs = OpenCatalogusDB().openRecordset(
        QStringLiteral("SELECT \"Tijd\" FROM \"Klanto\" WHERE \"Lied\" = ? AND \"Uitvoerder\" = ?"
                       " AND \"Tijd\" IS NOT NULL AND \"Tijd\" <> 0"),
        {w_.T1[0]->text(), w_.T1[1]->text()});
    if (rs.eof())
        return;
    // The time filled in is a change to save, but the songs list stays as
    // it was: the focus leaving the title may be on its way to the list (a
    // click, a double-click on another song), which saves this song before
    // it opens another or shows another carrier's songs. A list shut here
    // would swallow the click and lose the focus.
    {
        const QSignalBlocker quiet(w_.dtpTijd);
        SetTijd(w_.dtpTijd, rs.value(0));
    }
    LiedPending = true;
    w_.Upgrade[0]->show();
}

void SongEditor::lstKiesUitvoerder_DblClick()
{
    QListWidgetItem *item = w_.lstKiesUitvoerder->currentItem();
    if (!item || !item->isSelected())
        return;
    w_.T1[1]->setText(item->text());
    w_.lstKiesUitvoerder->hide();
    if (w_.T1[1]->isVisible())
        w_.T1[1]->setFocus();
}

void SongEditor::lstKiesUitvoerder_KeyPress(int key)
{
    if (key == 13)
        lstKiesUitvoerder_DblClick();
}

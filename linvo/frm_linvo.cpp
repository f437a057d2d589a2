/*
 * The main Linvo editing window holds a number box, one text box per language with its label, and
 * an overview list, all placed in twips and converted to pixels at the window's logical DPI. Key,
 * focus and shortcut events of the boxes and the list pass through eventFilter, which turns Enter,
 * PageUp/PageDown and leaving the number box into save-then-show steps. Typing sets RecordPending.
 * SaveRecord then weighs what was shown (shown_), what is typed and what is stored now, and asks
 * the user when another program changed or deleted the record in the meantime. Menu commands and
 * event work run through command(), and load fills labels, record and list once the database is
 * open.
 */
#include "linvo/frm_linvo.h"

#include "linvo/lijst_drukken.h"
#include "platform/listview/twips.h"
#include "platform/print/page_printer.h"
#include "platform/ui/message_service.h"

#include <QAction>
#include <QApplication>
#include <QClipboard>
#include <QCloseEvent>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QMenuBar>
#include <QScreen>

using namespace LinvoModule;

namespace {

// Title of the window and of most of its message boxes.
const QString kTitleText = QString::fromLatin1(kTitle);
const QString kHeaderNotDeleted = QStringLiteral("Nummer 0 bevat de namen van de talen en wordt niet gewist.");
const QString kHeaderNotMoved = QStringLiteral("Nummer 0 bevat de namen van de talen en krijgt geen ander nummer.");
// %1 is filled with CurVolgNR in SaveRecord. Yes, No and Cancel lead to the three branches of its
// switch.
const QString kChangedMeanwhile = QStringLiteral("Nummer %1\nDoor een ander programma gewijzigd.\n\n"
                                                 "Ja: uw versie opslaan.\nNee: de opgeslagen versie tonen.\n"
                                                 "Annuleren: verder bewerken.");
const QString kDeletedMeanwhile = QStringLiteral("Nummer %1\nDoor een ander programma gewist.\n\n"
                                                 "Ja: opnieuw opslaan.\nNee: uw wijzigingen laten vallen.\n"
                                                 "Annuleren: verder bewerken.");

// Where the window's parts stand, in twips.
constexpr int kInnerWidth = 9180;
// The central widget gets this fixed size, and showEvent fixes the window to its size hint, so
// these two values set the window's size.
constexpr int kInnerHeight = 7770;
// Language row k stands at (k + 2) rows from the top, e.g. row 0 at 1000 twips, which leaves two
// rows above it for the number box.
constexpr int kRowHeight = 500;

// The families are tried in the order given. The size may be fractional, as in the 8 and 18 points
// used here.
QFont sansFont(double points)
{
    QFont font;
    font.setFamilies({QStringLiteral("MS Sans Serif"), QStringLiteral("Liberation Sans"), QStringLiteral("DejaVu Sans")});
    font.setPointSizeF(points);
    return font;
}

// A focus change that the user or the program made inside the window, not
// one caused by a menu, a message box or another window.
bool movesWithinWindow(Qt::FocusReason reason)
{
    // Window activation, popup and menu-bar reasons return false. Focus coming back after a
    // message box or menu therefore neither selects a box's text nor saves from the number box.
    switch (reason) {
    case Qt::MouseFocusReason:
    case Qt::TabFocusReason:
    case Qt::BacktabFocusReason:
    case Qt::ShortcutFocusReason:
    case Qt::OtherFocusReason:
        return true;
    default:
        return false;
    }
}

int shiftMask(Qt::KeyboardModifiers modifiers)
{
    // Bit 1 is Shift, 2 is Ctrl and 4 is Alt, so Ctrl+Shift gives 3. BrowseRecordByPageKey passes
    // the mask on to PagedNumber.
    return (modifiers & Qt::ShiftModifier ? 1 : 0) | (modifiers & Qt::ControlModifier ? 2 : 0)
        | (modifiers & Qt::AltModifier ? 4 : 0);
}

// A key that types a character (what reaches a text box's KeyPress).
bool typesCharacter(const QKeyEvent *key)
{
    // Ctrl and Meta chords are commands rather than typing, so the length limits in numberBoxKey
    // and languageBoxKey do not count them.
    if (key->modifiers() & (Qt::ControlModifier | Qt::MetaModifier))
        return false;
    const QString text = key->text();
    // Tab, Escape and Backspace give control characters or no text at all, so they are not counted
    // as typing.
    return !text.isEmpty() && text.at(0).isPrint();
}

// Covers both the main Return key and the keypad's Enter.
bool isEnter(const QKeyEvent *key) { return key->key() == Qt::Key_Return || key->key() == Qt::Key_Enter; }

} // namespace

FRMLinvo::FRMLinvo(QWidget *parent) : QMainWindow(parent)
{
    setObjectName(QStringLiteral("FRMLinvo"));
    setWindowTitle(kTitleText);
    // With CustomizeWindowHint only the named hints stay, so the window has a title, a system menu
    // and a close button but no minimise or maximise buttons.
    setWindowFlags(Qt::Window | Qt::CustomizeWindowHint | Qt::WindowTitleHint | Qt::WindowSystemMenuHint
                   | Qt::WindowCloseButtonHint);
    setFont(sansFont(8));
    buildControls();
    buildMenus();
}

FRMLinvo::~FRMLinvo() = default;

void FRMLinvo::buildControls()
{
    const double dpi = platform::logicalDpi(this);
    const auto px = [dpi](double twips) { return platform::twipsToPixels(twips, dpi); };
    const auto place = [&px](QWidget *w, double left, double top, double width, double height) {
        // Both edges are converted and the size is their difference. Neighbouring controls
        // therefore share pixel edges, and rounding leaves no gaps or overlaps between them.
        w->setGeometry(px(left), px(top), px(left + width) - px(left), px(top + height) - px(top));
    };

    auto *inner = new QWidget(this);
    inner->setFixedSize(px(kInnerWidth), px(kInnerHeight));
    setCentralWidget(inner);

    LVN = new QLabel(QStringLiteral("Volgnummer"), inner);
    LVN->setObjectName(QStringLiteral("LVN"));
    place(LVN, 0, 120, 1215, 255);

    Volgnummer = new QLineEdit(inner);
    Volgnummer->setObjectName(QStringLiteral("Volgnummer"));
    Volgnummer->setFont(sansFont(18));
    place(Volgnummer, 1680, 0, 1935, 525);
    // Keys and focus changes of this box are handled in eventFilter through numberBoxKey.
    Volgnummer->installEventFilter(this);

    for (int k = 0; k < kLanguageCount; ++k) {
        L[k] = new QLabel(inner);
        L[k]->setObjectName(QStringLiteral("L%1").arg(k));
        L[k]->setTextFormat(Qt::PlainText); // language names as the file holds them
        // Wider than the 810 twips of old, up to the box, so that a name such
        // as "Nederlands" is not cut in the fonts found here.
        place(L[k], 0, (k + 2) * kRowHeight + kRowHeight / 3.0, 1035, 195);

        T[k] = new QLineEdit(inner);
        T[k]->setObjectName(QStringLiteral("T%1").arg(k));
        T[k]->setFont(sansFont(18));
        place(T[k], 1080, (k + 2) * kRowHeight, 8055, kRowHeight);
        T[k]->installEventFilter(this);
        // textChanged also fires when ShowRecord fills the boxes, which is why ShowRecord clears
        // RecordPending only after filling them.
        connect(T[k], &QLineEdit::textChanged, this, [] { RecordPending = true; });
    }

    List1 = new QListWidget(inner);
    List1->setObjectName(QStringLiteral("List1"));
    List1->setSelectionMode(QAbstractItemView::SingleSelection);
    // The list is a little wider than the window; it keeps to the window.
    place(List1, 0, 6120, kInnerWidth, 1620);
    List1->installEventFilter(this);
    // Double-clicking a row opens that record, run through command like every menu action.
    connect(List1, &QListWidget::itemDoubleClicked, this, [this] { command([this] { List1_DblClick(); }); });

    // Tab goes from the number box through the language boxes in order, then to the list.
    QWidget::setTabOrder(Volgnummer, T[0]);
    for (int k = 1; k < kLanguageCount; ++k)
        QWidget::setTabOrder(T[k - 1], T[k]);
    QWidget::setTabOrder(T[kLanguageCount - 1], List1);
}

void FRMLinvo::buildMenus()
{
    // Each action is a child of its menu and gets an objectName, so menuEntry and isMenuShortcut
    // can find it later. An entry without a body, such as Help, gets its shortcut but does nothing
    // when triggered.
    const auto entry = [this](QMenu *menu, const char *name, const QString &caption, const QKeySequence &shortcut,
                              std::function<void()> body) {
        QAction *action = menu->addAction(caption);
        action->setObjectName(QString::fromLatin1(name));
        if (!shortcut.isEmpty())
            action->setShortcut(shortcut);
        if (body)
            connect(action, &QAction::triggered, this, [this, body] { command(body); });
        return action;
    };

    QMenu *bestand = menuBar()->addMenu(QStringLiteral("&Bestand"));
    bestand->setObjectName(QStringLiteral("Bestand"));
    QMenu *afdrukken = bestand->addMenu(QStringLiteral("&Afdrukken"));
    afdrukken->setObjectName(QStringLiteral("Afdrukken"));
    entry(afdrukken, "Lijst_Afdrukken", QStringLiteral("Totale &Lijst afdrukken"), QKeySequence(Qt::CTRL | Qt::Key_L),
          [this] { LijstAfdrukken_Click(); });
    afdrukken->addSeparator();
    entry(afdrukken, "KiesPrinter", QStringLiteral("Kies &printer"), {}, [this] { KiesPrinter_Click(); });
    bestand->addSeparator();
    entry(bestand, "Einde", QStringLiteral("&Einde"), {}, [this] { close(); });
    bestand->addSeparator();
    entry(bestand, "Info", QStringLiteral("&Info"), QKeySequence(Qt::SHIFT | Qt::Key_F1), [this] { Info_Click(); });
    entry(bestand, "Help", QStringLiteral("&Help"), QKeySequence(Qt::Key_F1), {});

    QMenu *edit = menuBar()->addMenu(QStringLiteral("&Edit"));
    edit->setObjectName(QStringLiteral("Edit"));
    entry(edit, "undo", QStringLiteral("&ongedaan maken"), QKeySequence(Qt::ALT | Qt::Key_Backspace),
          [this] { Undo_Click(); });
    edit->addSeparator();
    entry(edit, "Copy", QStringLiteral("&kopiëren"), QKeySequence(Qt::CTRL | Qt::Key_C), [this] { Copy_Click(); });
    entry(edit, "plakken", QStringLiteral("&plakken"), QKeySequence(Qt::CTRL | Qt::Key_V), [this] { Plakken_Click(); });
    entry(edit, "knippen", QStringLiteral("k&nippen"), QKeySequence(Qt::CTRL | Qt::Key_X), [this] { Knippen_Click(); });
    edit->addSeparator();
    entry(edit, "WisIngave", QStringLiteral("Wis deze ingave"), QKeySequence(Qt::CTRL | Qt::Key_W),
          [this] { WisIngave_Click(); });
    entry(edit, "Nieuw_nummer", QStringLiteral("nieuw &nummer"), QKeySequence(Qt::CTRL | Qt::Key_T),
          [this] { NieuwNummer_Click(); });
    // Hidden until load finds the import switch among the program's arguments.
    entry(edit, "InVoegenCSV", QStringLiteral("Invoegen uit CSV"), {}, [this] { InVoegenCSV_Click(); })->setVisible(false);
    edit->addSeparator();
    entry(edit, "Zoeken0", QStringLiteral("&Opnieuw zoeken"), QKeySequence(Qt::Key_F3), [this] { Zoeken_Click(0); });
    entry(edit, "Zoeken1", QStringLiteral("&Zoeken"), QKeySequence(Qt::CTRL | Qt::Key_F), [this] { Zoeken_Click(1); });
    entry(edit, "Nietvertaald", QStringLiteral("Volgende Niet vertaald"), QKeySequence(Qt::CTRL | Qt::Key_N),
          [this] { Nietvertaald_Click(); });
    entry(edit, "VolgendeVrij", QStringLiteral("Volgende vrij"), QKeySequence(Qt::CTRL | Qt::Key_O),
          [this] { VolgendeVrij_Click(); });
}

// findChild searches all descendants by objectName and returns null when no action has that name.
QAction *FRMLinvo::menuEntry(const QString &name) const { return findChild<QAction *>(name); }

bool FRMLinvo::isMenuShortcut(const QKeyEvent *key) const
{
    const QKeySequence pressed(key->keyCombination());
    const QList<QAction *> actions = findChildren<QAction *>();
    return std::any_of(actions.begin(), actions.end(), [&pressed](const QAction *a) {
        // Only enabled actions with an exact match count, so partial or longer sequences stay with
        // the focused control.
        return a->isEnabled() && !a->shortcut().isEmpty() && a->shortcut().matches(pressed) == QKeySequence::ExactMatch;
    });
}

// Every command body runs through RunOrFail rather than being called directly.
void FRMLinvo::command(const std::function<void()> &body) { RunOrFail(body); }

void FRMLinvo::load(const QStringList &arguments)
{
    // The database is opened before the command body below reads records from it.
    OpenLinvoDatabase();
    if (ImportSwitchGiven(arguments))
        menuEntry(QStringLiteral("InVoegenCSV"))->setVisible(true);
    TaalNr = 0;
    command([this] {
        EnsureHeaderRecord();
        const Texts names = LanguageNames();
        // The labels must be filled before ShowRecord, because it enables a language box only when
        // that language has a name.
        for (int k = 0; k < kLanguageCount; ++k)
            L[k]->setText(names[k]);
        // The first number in the table (record 0 unless negative numbers exist).
        RsLinvo.setIndex(QStringLiteral("VolgNR"));
        // With the VolgNR index set, the current record is the lowest number. An empty table gives
        // an empty text, so the box shows 0.
        const QString first = RsLinvo.eof() ? QString() : RsLinvo.value(QStringLiteral("VolgNR")).toString();
        Volgnummer->setText(first.isEmpty() ? QStringLiteral("0") : first);
        EnsurePrintSettingsRecord();
        ShowRecord();
        TaalAantal = CountLanguages(names);
        VulOverzicht();
    });
}

// --- The record panel ------------------------------------------------------------------

void FRMLinvo::ShowRecord()
{
    // The typed text is parsed and clamped. CurVolgNR takes that number even when no record is
    // stored under it.
    CurVolgNR = ClampNumber(NumberOfText(Volgnummer->text()));
    const std::optional<Texts> texts = ReadTexts(CurVolgNR);
    // SaveRecord compares against this copy. nullopt means nothing was stored under the number
    // when it was shown.
    shown_ = texts;
    // With no stored record the boxes are emptied and the number box keeps the text the user
    // typed.
    if (!texts) {
        for (QLineEdit *box : T)
            box->clear();
    } else {
        // Writes the parsed, clamped number back, so the box shows the number actually in use.
        Volgnummer->setText(QString::number(CurVolgNR));
        for (int k = 0; k < kLanguageCount; ++k)
            T[k]->setText((*texts)[k]);
    }
    if (QLineEdit *box = activeBox())
        box->selectAll();
    // Filling the boxes above set RecordPending through textChanged. Clearing it here keeps a
    // freshly shown record from counting as an edit.
    RecordPending = false;
    for (int k = 0; k < kLanguageCount; ++k)
        T[k]->setEnabled(!L[k]->text().isEmpty() || CurVolgNR == 0);
}

bool FRMLinvo::SaveRecord()
{
    // Nothing typed since the last show counts as saved, so callers may move on.
    if (!RecordPending)
        return true;
    const Texts typed = boxTexts();
    // The plan is made from three states: what was shown, what is typed now and what is stored
    // now.
    SavePlan plan = PlanSave(shown_, typed, ReadTexts(CurVolgNR));
    // The return value tells the caller whether it may move on. True means saved or dropped; false
    // keeps the user on this record.
    if (plan.clash) {
        const QString question = (plan.deleted ? kDeletedMeanwhile : kChangedMeanwhile).arg(CurVolgNR);
        switch (platform::MsgBox(question, platform::vbYesNoCancel | platform::vbExclamation, kTitleText)) {
        case platform::vbYes:
            // A record gone is stored again as the boxes show it.
            if (plan.deleted)
                plan.texts = typed;
            break;
        case platform::vbNo:
            // The record was deleted elsewhere and the user drops the changes. True lets the
            // caller go where it was going.
            if (plan.deleted) {
                RecordPending = false;
                return true;
            }
            // The number box may hold another number the user typed, so it is set back before the
            // stored version is shown. False stops the caller's own move.
            Volgnummer->setText(QString::number(CurVolgNR));
            ShowRecord();
            return false;
        default:
            return false;
        }
    }
    // Nothing of the user's to write over what another program stored.
    if (plan.meanwhile && !plan.anyMine())
        return true;
    // Only a real write rebuilds the overview list. Deleted and NoRecord need no message.
    switch (WriteTexts(CurVolgNR, plan.texts, plan.mine)) {
    case SaveOutcome::Written:
        VulOverzicht();
        break;
    case SaveOutcome::HeaderKept:
        platform::MsgBox(kHeaderNotDeleted, platform::vbExclamation, kTitleText);
        break;
    case SaveOutcome::Deleted:
    case SaveOutcome::NoRecord:
        break;
    }
    return true;
}

void FRMLinvo::VulOverzicht()
{
    const QStringList rows = OverviewRows();
    List1->clear();
    List1->addItems(rows);
    // A rebuilt list has no chosen row (a focused Qt list would pick one).
    List1->setCurrentItem(nullptr);
    // Both steps are needed: clearing the current item alone can leave a selection, and the
    // reverse holds too.
    List1->clearSelection();
}

void FRMLinvo::BrowseRecordByPageKey(int keyCode, int shiftMask)
{
    // 33 and 34 are the codes eventFilter gives PageUp and PageDown. Other codes do nothing.
    if (keyCode != 33 && keyCode != 34)
        return;
    if (RecordPending && !SaveRecord())
        return;
    // The start is the number typed in the box, not CurVolgNR, so paging goes on from a number the
    // user just typed.
    const std::optional<qint32> next = PagedNumber(NumberOfText(Volgnummer->text()), keyCode, shiftMask);
    Volgnummer->setText(QString::number(*next));
    ShowRecord();
}

LinvoModule::Texts FRMLinvo::boxTexts() const
{
    Texts texts;
    for (int k = 0; k < kLanguageCount; ++k)
        texts[k] = T[k]->text();
    return texts;
}

QLineEdit *FRMLinvo::activeBox() const
{
    // Only the number box and the language boxes count. For any other focused widget the clipboard
    // commands do nothing.
    auto *box = qobject_cast<QLineEdit *>(focusWidget());
    if (box == Volgnummer || std::find(T.begin(), T.end(), box) != T.end())
        return box;
    return nullptr;
}

bool FRMLinvo::numberBoxKey(QKeyEvent *key)
{
    if (key->key() == Qt::Key_Up || key->key() == Qt::Key_Down) {
        // Down moves focus forward along the tab order and Up moves it back. The key is consumed.
        focusNextPrevChild(key->key() == Qt::Key_Down);
        return true;
    }
    if (isEnter(key)) {
        // Enter saves any typing and then shows the number in the box. A refused save leaves the
        // boxes untouched.
        command([this] {
            if (SaveRecord())
                ShowRecord();
        });
        return true;
    }
    if (!typesCharacter(key))
        return false; // Backspace, Delete, the arrows and the like
    const QString text = key->text();
    const bool digit = text.size() == 1 && text.at(0) >= QLatin1Char('0') && text.at(0) <= QLatin1Char('9');
    // Returning true blocks the key. A digit passes only while the text left after replacing the
    // selection is under 9 characters; letters and other characters never pass. For example,
    // "12345678" takes one more digit, but a ninth digit is then blocked unless part of the number
    // is selected.
    return !(digit && CharCount(Volgnummer->text()) - CharCount(Volgnummer->selectedText()) < 9);
}

bool FRMLinvo::languageBoxKey(QLineEdit *box, QKeyEvent *key)
{
    if (key->key() == Qt::Key_Up || key->key() == Qt::Key_Down) {
        focusNextPrevChild(key->key() == Qt::Key_Down);
        return true;
    }
    if (isEnter(key)) {
        // Enter only marks the record as changed and is consumed. It neither saves nor moves
        // anywhere.
        RecordPending = true;
        return true;
    }
    if (key->key() == Qt::Key_Backspace) {
        RecordPending = true;
        // Backspace marks the record as changed and still reaches the box, so it deletes as usual.
        return false;
    }
    if (!typesCharacter(key))
        return false;
    RecordPending = true;
    // A character is blocked once the text left after replacing the selection already holds
    // kTextSize characters.
    return CharCount(box->text()) - CharCount(box->selectedText()) >= kTextSize;
}

bool FRMLinvo::eventFilter(QObject *watched, QEvent *event)
{
    switch (event->type()) {
    case QEvent::KeyPress: {
        auto *key = static_cast<QKeyEvent *>(event);
        // The window sees PageUp and PageDown before the control does.
        const int code = key->key() == Qt::Key_PageUp ? 33 : key->key() == Qt::Key_PageDown ? 34 : 0;
        if (code != 0)
            command([&] { BrowseRecordByPageKey(code, shiftMask(key->modifiers())); });
        if (watched == Volgnummer)
            return numberBoxKey(key);
        if (auto *box = qobject_cast<QLineEdit *>(watched); box && std::find(T.begin(), T.end(), box) != T.end())
            return languageBoxKey(box, key);
        // Enter on the list opens the chosen row, as a double click does.
        if (watched == List1 && isEnter(key)) {
            command([this] { List1_DblClick(); });
            return true;
        }
        break;
    }
    case QEvent::ShortcutOverride: {
        // A focused line edit would keep Ctrl+C/V/X and Alt+Backspace for its
        // own commands; the menu's commands come first in this window, and
        // each key then acts once.
        auto *key = static_cast<QKeyEvent *>(event);
        // Any other key on a line edit, or any key on the list, reaches the widget as usual.
        if (qobject_cast<QLineEdit *>(watched) && isMenuShortcut(key)) {
            event->ignore();
            return true;
        }
        break;
    }
    case QEvent::FocusIn:
        // Selecting all on entering a box lets the user type straight over its text.
        if (auto *box = qobject_cast<QLineEdit *>(watched);
            box && movesWithinWindow(static_cast<QFocusEvent *>(event)->reason()))
            box->selectAll();
        break;
    case QEvent::FocusOut:
        // closed_ stops a save after closeEvent has closed the database. Focus leaving for a menu
        // or dialog does not save.
        if (watched == Volgnummer && !closed_ && movesWithinWindow(static_cast<QFocusEvent *>(event)->reason()))
            command([this] {
                if (SaveRecord())
                    ShowRecord();
            });
        break;
    default:
        break;
    }
    return QMainWindow::eventFilter(watched, event);
}

void FRMLinvo::showEvent(QShowEvent *event)
{
    QMainWindow::showEvent(event);
    if (centred_)
        return;
    // Only the first show fixes the size and centres the window, so later shows keep where the
    // user moved it.
    centred_ = true;
    setFixedSize(sizeHint());
    if (const QScreen *s = screen()) {
        QRect frame = frameGeometry();
        // frameGeometry includes the title bar and borders, so the whole frame is centred on the
        // screen's free area.
        frame.moveCenter(s->availableGeometry().center());
        move(frame.topLeft());
    }
}

void FRMLinvo::closeEvent(QCloseEvent *event)
{
    // A save refused by the user cancels the close. The database is closed only once, and closed_
    // then also blocks the FocusOut save.
    if (!closed_ && LinvoDB.isOpen()) {
        bool saved = true;
        command([this, &saved] { saved = SaveRecord(); });
        if (!saved) {
            event->ignore();
            return;
        }
        CloseLinvoDatabase();
    }
    closed_ = true;
    event->accept();
}

// --- Commands -------------------------------------------------------------------------

void FRMLinvo::List1_DblClick()
{
    const QList<QListWidgetItem *> selected = List1->selectedItems();
    if (selected.isEmpty())
        return;
    // The number is taken from the row's text. The record is checked before saving, so a row gone
    // since the list was built neither saves nor moves.
    const qint32 number = NumberOfRow(selected.first()->text());
    if (!ReadTexts(number))
        return; // removed since the list was built
    if (!SaveRecord())
        return;
    Volgnummer->setText(QString::number(number));
    ShowRecord();
}

void FRMLinvo::Undo_Click()
{
    // Shows the stored version of the current number again, dropping both the typing and any other
    // number typed in the number box.
    Volgnummer->setText(QString::number(CurVolgNR));
    ShowRecord();
}

void FRMLinvo::Copy_Click()
{
    if (QLineEdit *box = activeBox()) {
        // The clipboard is emptied first, so an empty selection leaves it empty.
        QApplication::clipboard()->clear();
        QApplication::clipboard()->setText(box->selectedText());
    }
}

void FRMLinvo::Knippen_Click()
{
    if (QLineEdit *box = activeBox()) {
        QApplication::clipboard()->clear();
        QApplication::clipboard()->setText(box->selectedText());
        // Inserting an empty string replaces the selection, which removes the cut text from the
        // box.
        if (box->hasSelectedText())
            box->insert(QString());
    }
}

void FRMLinvo::Plakken_Click()
{
    // Pastes at the cursor, replacing any selection. textChanged then marks the record as changed.
    if (QLineEdit *box = activeBox())
        box->insert(QApplication::clipboard()->text());
}

void FRMLinvo::WisIngave_Click()
{
    // Deletes the number typed in the box, which may differ from CurVolgNR. The confirmation shows
    // the text exactly as typed.
    const QString shown = Volgnummer->text();
    const qint32 number = ClampNumber(NumberOfText(shown));
    if (number == 0) {
        platform::MsgBox(kHeaderNotDeleted, platform::vbExclamation, kTitleText);
        return;
    }
    if (!ReadTexts(number)) {
        platform::MsgBox(QStringLiteral("actief nr niet gevonden"));
        return;
    }
    if (platform::MsgBox(QStringLiteral("Zeker om nr: ") + shown + QStringLiteral(" te wissen?"), platform::vbOKCancel,
                         kTitleText)
        != platform::vbOK)
        return;
    // Deleting another number than the one shown must not drop its typing.
    if (number != CurVolgNR && !SaveRecord())
        return;
    for (QLineEdit *box : T)
        box->clear();
    DeleteNumber(number);
    RecordPending = false;
    shown_.reset();
    // The emptied boxes now stand for the deleted number; left on the other
    // one, typing there next would overwrite all of its texts with it.
    CurVolgNR = number;
}

void FRMLinvo::NieuwNummer_Click()
{
    // Record 0 holds the language names and keeps its number.
    if (CurVolgNR == 0) {
        platform::MsgBox(kHeaderNotMoved, platform::vbExclamation, kTitleText);
        return;
    }
    const std::optional<QString> answer
        = platform::InputBox(QStringLiteral("Geef het nieuwe Linvonummer A.U.B."), kTitleText, Volgnummer->text());
    // Cancelling, a text that is not a number, or a number of 0 or below ends the command without
    // a message.
    const qint64 number = answer ? NumberOfText(*answer) : 0;
    if (number <= 0)
        return;
    if (number > kMaxNumber) {
        platform::MsgBox(QStringLiteral("Dit Linvonummer is te groot!"), platform::vbCritical, kTitleText);
        return;
    }
    // The record is saved first, so the move carries the stored texts.
    if (!SaveRecord())
        return;
    // The record as stored now: another program's texts came in with the save.
    if (!MoveToNumber(CurVolgNR, qint32(number), ReadTexts(CurVolgNR).value_or(boxTexts()))) {
        platform::MsgBox(QStringLiteral("Dit Linvonummer is in gebruik\nprobeer opnieuw met een ander!"),
                         platform::vbCritical, kTitleText);
        return;
    }
    Volgnummer->setText(QString::number(number));
    ShowRecord();
}

void FRMLinvo::InVoegenCSV_Click()
{
    if (!SaveRecord()) // the import shows the number again; typing is kept first
        return;
    // nullopt means the file could not be found or read. Otherwise the counts of stored records
    // and skipped lines are reported.
    const std::optional<ImportCount> count = ImportLinvoCsv(QString::fromLatin1(kCsvFileName));
    if (!count)
        platform::MsgBox(QString::fromLatin1(kCsvFileName) + QStringLiteral(" niet gevonden of niet leesbaar"),
                         platform::vbCritical, kTitleText);
    else
        platform::MsgBox(QStringLiteral("%1 records ingevoerd, %2 lijnen overgeslagen")
                             .arg(count->stored)
                             .arg(count->skipped()),
                         platform::vbInformation, kTitleText);
    // The current number is shown again, since the import may have changed its texts.
    ShowRecord();
}

void FRMLinvo::Zoeken_Click(int index)
{
    // Ctrl+F always asks for a new text, and F3 asks only when there is no earlier one. The active
    // box's selection is offered as the default.
    if (index == 1 || ZoekTekst.isEmpty()) {
        if (QLineEdit *box = activeBox())
            ZoekTekst = box->selectedText();
        const std::optional<QString> answer
            = platform::InputBox(QStringLiteral("Geef de te zoeken tekst A.U.B."), kTitleText, ZoekTekst);
        if (!answer || answer->isEmpty())
            return;
        // The text is kept in upper case and compared with upper-cased box texts below, so the
        // search ignores case.
        ZoekTekst = answer->toUpper();
    }
    // The start is read before saving, because a refused save in SaveRecord may reset the number
    // box.
    const qint32 start = ClampNumber(NumberOfText(Volgnummer->text()));
    if (!SaveRecord())
        return;
    ShowRecord();
    const std::optional<qint32> found = FindText(start, ZoekTekst);
    if (!found) {
        platform::MsgBox(QStringLiteral("opgegeven tekst niet gevonden"), platform::vbInformation, kTitleText);
        return;
    }
    Volgnummer->setText(QString::number(*found));
    ShowRecord();
    // The match is selected in each enabled box that holds it. Focus ends on the last such box.
    for (QLineEdit *box : T) {
        const qsizetype at = box->text().toUpper().indexOf(ZoekTekst);
        if (box->isEnabled() && at >= 0) {
            box->setFocus();
            box->setSelection(int(at), int(ZoekTekst.size()));
        }
    }
}

void FRMLinvo::Nietvertaald_Click()
{
    if (RecordPending && !SaveRecord())
        return;
    // TaalAantal was counted from the language names in load.
    const std::optional<qint32> next = FindNextUntranslated(NumberOfText(Volgnummer->text()), TaalAantal);
    if (!next) {
        platform::MsgBox(QStringLiteral("Alles vertaald"));
        return;
    }
    Volgnummer->setText(QString::number(*next));
    ShowRecord();
}

void FRMLinvo::VolgendeVrij_Click()
{
    if (RecordPending && !SaveRecord())
        return;
    const qint64 next = FindNextFree(NumberOfText(Volgnummer->text()));
    // A result above kMaxNumber means no free number is left after the start.
    if (next > kMaxNumber) {
        platform::MsgBox(QStringLiteral("Geen vrij nummer meer"), platform::vbInformation, kTitleText);
        return;
    }
    Volgnummer->setText(QString::number(next));
    ShowRecord();
}

void FRMLinvo::LijstAfdrukken_Click()
{
    // Typing kept on the number (the user stays) is not shown over after the print.
    bool saved = true;
    // saved is shared by reference between the two callbacks and lives until exec returns.
    LijstDrukken dialog(
        this, [this, &saved] { saved = SaveRecord(); },
        [this, &saved] {
            if (saved)
                ShowRecord();
        });
    dialog.exec();
}

void FRMLinvo::Info_Click()
{
    platform::MsgBox(QStringLiteral("Linvo programma\nGeschreven door het Platorix-team"), platform::vbInformation,
                     kTitleText);
}

// Opens the printer choice on top of this window.
void FRMLinvo::KiesPrinter_Click() { platform::print::choosePrinter(this); }

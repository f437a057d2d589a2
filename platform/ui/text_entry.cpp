/*
 * Sends every way text enters a line edit through EnterText: the paste key, a middle-click of the
 * selection, drops, committed input-method text and the context menu's Paste. EnterText filters
 * and maps each character with a rule before inserting it. RouteTextEntry attaches a TextEntry
 * filter, owned by the line edit, to the edit and, for an editable combo box, to the combo too.
 * HoldCharacters separately cuts the text back to a character count after any change.
 */
#include "platform/ui/text_entry.h"

#include "platform/text/characters.h"

#include <QAction>
#include <QClipboard>
#include <QComboBox>
#include <QContextMenuEvent>
#include <QGuiApplication>
#include <QInputMethodEvent>
#include <QKeyEvent>
#include <QLineEdit>
#include <QMenu>
#include <QMimeData>
#include <QMouseEvent>
#include <QPointer>
#include <memory>

namespace platform {

namespace {

class TextEntry final : public QObject {
public:
    // Parented to the box, so it is deleted with it.
    TextEntry(QLineEdit *box, CharacterRule rule) : QObject(box), box_(box), rule_(std::move(rule)) {}

    bool eventFilter(QObject *watched, QEvent *event) override
    {
        switch (event->type()) {
        case QEvent::KeyPress:
            // Key presses are handled whether they arrive at the edit or at its combo box; the
            // other events only at the edit itself.
            return keyPress(static_cast<QKeyEvent *>(event));
        case QEvent::MouseButtonRelease:
            return watched == box_ && middleRelease(static_cast<QMouseEvent *>(event));
        case QEvent::Drop:
            return watched == box_ && drop(static_cast<QDropEvent *>(event));
        case QEvent::InputMethod:
            return watched == box_ && inputMethod(static_cast<QInputMethodEvent *>(event));
        case QEvent::ContextMenu:
            return watched == box_ && contextMenu(static_cast<QContextMenuEvent *>(event));
        default:
            return false;
        }
    }

private:
    void enter(const QString &text) { EnterText(box_, text, rule_); }

    bool keyPress(QKeyEvent *event)
    {
        // Only the Paste shortcut is taken; every other key reaches the box as usual.
        if (!event->matches(QKeySequence::Paste) || box_->isReadOnly())
            return false;
        enter(QGuiApplication::clipboard()->text(QClipboard::Clipboard));
        return true;
    }

    bool middleRelease(QMouseEvent *event)
    {
        QClipboard *clipboard = QGuiApplication::clipboard();
        // Without a selection clipboard, as on some platforms, the middle button keeps Qt's own
        // handling.
        if (event->button() != Qt::MiddleButton || box_->isReadOnly() || !clipboard->supportsSelection())
            return false;
        // QLineEdit::insert replaces selected text, so deselecting makes the text go in at the
        // caret.
        box_->deselect();
        enter(clipboard->text(QClipboard::Selection));
        return true;
    }

    bool drop(QDropEvent *event)
    {
        if (!event->mimeData()->hasText() || box_->isReadOnly())
            return false;
        box_->deselect();
        // The caret is moved to the drop point first, so the text goes in where it was dropped.
        box_->setCursorPosition(box_->cursorPositionAt(event->position().toPoint()));
        enter(event->mimeData()->text());
        event->acceptProposedAction();
        return true;
    }

    bool inputMethod(QInputMethodEvent *event)
    {
        if (event->commitString().isEmpty())
            return false;
        // replacementStart is relative to the caret. For example, caret 5, start -2 and length 2
        // select characters 3 and 4, so the commit replaces them.
        if (event->replacementLength() > 0) {
            const int at = box_->cursorPosition() + event->replacementStart();
            box_->setSelection(at, event->replacementLength());
        }
        enter(event->commitString());
        // The text still being composed is the input method's, as before.
        if (!event->preeditString().isEmpty()) {
            // The rest is sent on as a new event without a commit string, which this filter lets
            // through to the box.
            QInputMethodEvent rest(event->preeditString(), event->attributes());
            QCoreApplication::sendEvent(box_, &rest);
        }
        return true;
    }

    bool contextMenu(QContextMenuEvent *event)
    {
        if (box_->contextMenuPolicy() != Qt::DefaultContextMenu)
            return false;
        std::unique_ptr<QMenu> menu(box_->createStandardContextMenu());
        if (!menu)
            return false;
        for (QAction *action : menu->actions()) {
            if (!IsPasteEntry(action))
                continue;
            // Qt's own paste connection is dropped so only the rule's route runs; the QPointer
            // covers the filter being deleted before the entry is triggered.
            action->disconnect();
            QPointer<TextEntry> self(this);
            connect(action, &QAction::triggered, this, [self] {
                if (self)
                    self->enter(QGuiApplication::clipboard()->text(QClipboard::Clipboard));
            });
        }
        menu->exec(event->globalPos());
        // The menu is deleted when it closes, because unique_ptr owns it.
        return true;
    }

    QLineEdit *box_;
    CharacterRule rule_;
};

} // namespace

void HoldCharacters(QLineEdit *box, int most)
{
    // maxLength counts UTF-16 units, so it is only a loose bound; the exact count is kept by the
    // textChanged handler below.
    box->setMaxLength(2 * most);
    QObject::connect(box, &QLineEdit::textChanged, box, [box, most](const QString &text) {
        if (FitsCharacters(text, most))
            return;
        const int at = box->cursorPosition();
        // setText raises textChanged again, and the handler returns at once when the shortened
        // text fits.
        box->setText(LeftCharacters(text, most));
        // The caret stays where it was, clamped to the shorter text.
        box->setCursorPosition(qMin(at, int(box->text().size())));
    });
}

// Only the part before the tab is compared, so the shortcut text does not matter; a null entry is
// never Paste.
bool IsPasteEntry(const QAction *entry)
{
    // Qt names the entry only by its (translated) text, shortcut after a tab.
    return entry && entry->text().section(QLatin1Char('\t'), 0, 0) == QCoreApplication::translate("QLineEdit", "&Paste");
}

bool EnterText(QLineEdit *box, const QString &text, const CharacterRule &rule)
{
    if (!box || box->isReadOnly())
        return false;
    // Works on code points, so the rule sees a surrogate pair as one character.
    const QList<uint> characters = text.toUcs4();
    for (qsizetype i = 0; i < characters.size(); ++i) {
        char32_t c = characters.at(i);
        // A box of one line takes the lines joined by a blank (a CR LF pair
        // is one break), as every text from outside for such a field; other
        // control characters belong in no stored text and are left out.
        if (c == U'\r' || c == U'\n') {
            // "a\r\nb" becomes "a b"; a lone CR or LF also becomes one blank.
            if (c == U'\r' && i + 1 < characters.size() && characters.at(i + 1) == U'\n')
                ++i;
            c = U' ';
        } else if ((c < 0x20 && c != U'\t') || (c >= 0x7F && c < 0xA0)) {
            // Drops C0 controls other than tab, along with DEL and the C1 range 0x7F to 0x9F.
            continue;
        }
        // The rule returns the code point to insert; with no rule set, the character goes in
        // unchanged.
        const int taken = rule ? rule(int(c)) : int(c);
        // A zero from the rule stops the entry, but the characters before it are already inserted.
        if (taken == 0)
            return false;
        // The rule answers a code point: a capital beyond the first plane
        // goes in as its surrogate pair, not cut to sixteen bits.
        const char32_t put = char32_t(taken);
        box->insert(QString::fromUcs4(&put, 1));
    }
    return true;
}

void RouteTextEntry(QWidget *box, CharacterRule rule)
{
    auto *combo = qobject_cast<QComboBox *>(box);
    // A combo box that is not editable has no line edit, so nothing is routed.
    QLineEdit *edit = combo ? combo->lineEdit() : qobject_cast<QLineEdit *>(box);
    if (!edit)
        return;
    auto *entry = new TextEntry(edit, std::move(rule));
    edit->installEventFilter(entry);
    // An editable combo box takes the keys itself and hands them on.
    if (combo)
        combo->installEventFilter(entry);
}

} // namespace platform

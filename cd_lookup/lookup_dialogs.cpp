/*
 * Builds the lookup's modal dialogs: picking one of several server matches, viewing or editing a
 * disc record before it is submitted, and editing the lookup settings. ChooseMatch and EditDisc
 * first ask the hook set through setMatchChooser or setDiscEditorAnswerer and build no window when
 * one is set. Each dialog lives on the stack while exec runs, and its widgets, parented to it, are
 * read after exec returns and before the dialog goes out of scope.
 */
#include "cd_lookup/lookup_dialogs.h"

#include "cd_lookup/lookup_settings.h"
#include "cd_lookup/texts.h"
#include "platform/ui/message_service.h"
#include "shared/taal.h"

#include <QComboBox>
#include <QDialog>
#include <QFormLayout>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QPushButton>
#include <QTableWidget>
#include <QVBoxLayout>

namespace cdlookup {

namespace {

// A function-local static, so the hook exists from the first call; an empty std::function means no
// hook is set.
MatchChooser &chooserHook()
{
    static MatchChooser hook;
    return hook;
}

DiscEditorAnswerer &editorHook()
{
    static DiscEditorAnswerer hook;
    return hook;
}

// Puts the buttons flush right; OK, when given, becomes the default so Enter accepts, and Cancel
// always rejects.
QHBoxLayout *buttonRow(QDialog *d, QPushButton *ok, QPushButton *cancel)
{
    auto *row = new QHBoxLayout;
    row->addStretch();
    if (ok) {
        row->addWidget(ok);
        QObject::connect(ok, &QPushButton::clicked, d, &QDialog::accept);
        ok->setDefault(true);
    }
    row->addWidget(cancel);
    QObject::connect(cancel, &QPushButton::clicked, d, &QDialog::reject);
    return row;
}

QString tekst(int n) { return GetTaalTekst({n}); }

} // namespace

void setMatchChooser(MatchChooser chooser) { chooserHook() = std::move(chooser); }
void setDiscEditorAnswerer(DiscEditorAnswerer answerer) { editorHook() = std::move(answerer); }

std::optional<int> ChooseMatch(const QList<cddb::Match> &matches, QWidget *owner)
{
    if (chooserHook())
        return chooserHook()(matches);
    QDialog d(owner);
    d.setObjectName(QStringLiteral("KiesDisc"));
    d.setWindowTitle(tekst(kTextChooseDisc));
    auto *layout = new QVBoxLayout(&d);
    auto *list = new QListWidget(&d);
    // Rows follow the order of matches, so the row returned is an index into matches.
    for (const cddb::Match &m : matches)
        list->addItem(QStringLiteral("%1  [%2 %3]").arg(m.dtitle, m.category, m.discId));
    list->setCurrentRow(0);
    layout->addWidget(list);
    layout->addLayout(buttonRow(&d, new QPushButton(tekst(kTextOk), &d), new QPushButton(tekst(kTextCancel), &d)));
    QObject::connect(list, &QListWidget::itemDoubleClicked, &d, &QDialog::accept);
    d.resize(520, 260);
    // With no matches no row is current (-1), so the answer is nullopt even after OK.
    if (d.exec() != QDialog::Accepted || list->currentRow() < 0)
        return std::nullopt;
    return list->currentRow();
}

// A missing artist and untitled tracks 3 and 5 give the heading, a line for the artist and a line
// ending in "3, 5".
QString UnfilledMessage(const cddb::Unfilled &unfilled)
{
    QStringList lines{tekst(kTextNotSubmitted)};
    if (unfilled.artist)
        lines << QStringLiteral("- ") + tekst(kTextNoDiscArtist);
    if (unfilled.title)
        lines << QStringLiteral("- ") + tekst(kTextNoDiscTitle);
    if (!unfilled.tracks.isEmpty()) {
        QStringList numbers;
        for (int n : unfilled.tracks)
            numbers << QString::number(n);
        lines << QStringLiteral("- ") + tekst(kTextNoTrackTitles) + QLatin1Char(' ') + numbers.join(QStringLiteral(", "));
    }
    return lines.join(QLatin1Char('\n'));
}

int EditDisc(cddb::DiscRecord &record, QString &category, int mode, QWidget *owner)
{
    if (editorHook())
        return editorHook()(record, category, mode);
    const bool readOnly = mode == EditorView;
    QDialog d(owner);
    d.setObjectName(QStringLiteral("DiscEditor"));
    d.setWindowTitle(tekst(kTextDiscData));
    auto *layout = new QVBoxLayout(&d);
    auto *form = new QFormLayout;
    auto *artist = new QLineEdit(record.artist, &d);
    auto *title = new QLineEdit(record.title, &d);
    auto *year = new QLineEdit(record.year, &d);
    auto *cat = new QComboBox(&d);
    cat->addItems(cddb::categories());
    cat->setCurrentText(category.isEmpty() ? QStringLiteral("misc") : category);
    for (QLineEdit *e : {artist, title, year})
        e->setReadOnly(readOnly);
    cat->setEnabled(!readOnly);
    form->addRow(tekst(301), artist);
    form->addRow(tekst(174), title);
    form->addRow(tekst(kTextYear), year);
    form->addRow(tekst(kTextCategory), cat);
    layout->addLayout(form);
    auto *tracks = new QTableWidget(int(record.trackTitles.size()), 2, &d);
    tracks->setHorizontalHeaderLabels({tekst(300), tekst(301)});
    tracks->horizontalHeader()->setSectionResizeMode(QHeaderView::Stretch);
    for (int i = 0; i < record.trackTitles.size(); ++i) {
        tracks->setItem(i, 0, new QTableWidgetItem(record.trackTitles.at(i)));
        tracks->setItem(i, 1, new QTableWidgetItem(record.trackArtists.value(i)));
    }
    if (readOnly)
        tracks->setEditTriggers(QAbstractItemView::NoEditTriggers);
    layout->addWidget(tracks);

    // The record as the editor shows it now.
    const auto edited = [&] {
        cddb::DiscRecord r = record;
        r.artist = artist->text().trimmed();
        r.title = title->text().trimmed();
        r.year = year->text().trimmed();
        for (int i = 0; i < r.trackTitles.size(); ++i) {
            r.trackTitles[i] = tracks->item(i, 0) ? tracks->item(i, 0)->text() : QString();
            // Artist cells are read back only for tracks the record already holds an artist entry
            // for; the artist list keeps its size.
            if (i < r.trackArtists.size())
                r.trackArtists[i] = tracks->item(i, 1) ? tracks->item(i, 1)->text() : QString();
        }
        return r;
    };
    // OK keeps the edits, Cancel (and Esc) drops them; submitting is its own
    // button, and Enter, which only ends typing in a box, presses none.
    auto *row = new QHBoxLayout;
    row->addStretch();
    int flags = 0;
    QList<QPushButton *> buttons;
    if (!readOnly) {
        auto *submit = new QPushButton(tekst(kTextSubmit), &d);
        QObject::connect(submit, &QPushButton::clicked, &d, [&] {
            // Checks the record as edited rather than as passed in; when an entry is unfilled the
            // message shows and the dialog stays open.
            const cddb::Unfilled unfilled = cddb::unfilledEntries(edited(), int(record.trackTitles.size()));
            if (unfilled.any()) {
                platform::MsgBox(UnfilledMessage(unfilled), platform::vbOKOnly | platform::vbExclamation);
                return;
            }
            // flags and the dialog are captured by reference, which holds because exec runs within
            // this function.
            flags = kSubmitFlag;
            d.accept();
        });
        auto *ok = new QPushButton(tekst(kTextOk), &d);
        QObject::connect(ok, &QPushButton::clicked, &d, &QDialog::accept);
        buttons << submit << ok;
    }
    auto *cancel = new QPushButton(tekst(readOnly ? kTextClose : kTextCancel), &d);
    QObject::connect(cancel, &QPushButton::clicked, &d, &QDialog::reject);
    buttons << cancel;
    for (QPushButton *b : std::as_const(buttons)) {
        b->setAutoDefault(false);
        row->addWidget(b);
    }
    layout->addLayout(row);
    d.resize(560, 480);
    // View mode always returns 0; OK returns 0 with record and category updated, Submit returns
    // kSubmitFlag with them updated.
    if (d.exec() != QDialog::Accepted || readOnly)
        return 0;
    record = edited();
    category = cat->currentText();
    return flags;
}

bool EditLookupSettings(QWidget *owner)
{
    cddb::Settings s = LoadLookupSettings();
    QDialog d(owner);
    d.setObjectName(QStringLiteral("CddbInstellingen"));
    d.setWindowTitle(tekst(kTextSettings));
    auto *layout = new QVBoxLayout(&d);
    auto *form = new QFormLayout;
    auto *server = new QLineEdit(s.server, &d);
    auto *port = new QLineEdit(QString::number(s.port), &d);
    auto *path = new QLineEdit(s.path, &d);
    auto *submitPath = new QLineEdit(s.submitPath, &d);
    auto *email = new QLineEdit(s.email, &d);
    auto *mode = new QComboBox(&d);
    mode->addItems({QStringLiteral("submit"), QStringLiteral("test")});
    mode->setCurrentText(s.submitMode);
    form->addRow(tekst(kTextServer), server);
    form->addRow(tekst(kTextPort), port);
    form->addRow(tekst(kTextPath), path);
    form->addRow(tekst(kTextSubmitPath), submitPath);
    form->addRow(tekst(kTextEmail), email);
    form->addRow(tekst(kTextSubmitMode), mode);
    layout->addLayout(form);
    layout->addLayout(buttonRow(&d, new QPushButton(tekst(kTextOk), &d), new QPushButton(tekst(kTextCancel), &d)));
    d.resize(420, d.sizeHint().height());
    // After a bad port the same dialog is shown again with what was typed still in its boxes;
    // Cancel on any pass saves nothing and returns false.
    for (;;) {
        if (d.exec() != QDialog::Accepted)
            return false;
        bool ok = false;
        const int p = port->text().trimmed().toInt(&ok);
        // Only 1 to 65535 passes; "0", "70000" or "abc" bring the message.
        if (ok && p > 0 && p <= 65535) {
            s.port = p;
            break;
        }
        platform::MsgBox(tekst(kTextPortNumber), platform::vbOKOnly | platform::vbExclamation);
    }
    // The other boxes are trimmed and taken only once the port is valid.
    s.server = server->text().trimmed();
    s.path = path->text().trimmed();
    s.submitPath = submitPath->text().trimmed();
    s.email = email->text().trimmed();
    s.submitMode = mode->currentText();
    SaveLookupSettings(s, PasswordKept());
    return true;
}

} // namespace cdlookup

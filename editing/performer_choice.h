#pragma once
// Aids that spare the user typing a performer the catalogue already knows:
// suggestions while typing, the performer proposed from earlier songs with
// the same title, and the modal chooser.

#include <QString>
#include <QStringList>
#include <functional>
#include <optional>

class QLineEdit;
class QListWidget;
class QWidget;

// Fills the main window's suggestion list (or list, shown where the box is
// typed in) with the known performers that begin with the box's text
// (while SelectUitvoerders is checked).
void ShowUitvoerderSuggesties(QLineEdit *box, QListWidget *list = nullptr);

// When performerBox is empty or "??": the performers of the songs titled as
// songBox; one is filled in, several are offered in the chooser.
void ZoekUitvoerderBijLied(QLineEdit *songBox, QLineEdit *performerBox);

// The chooser KiesUitvoerder shown modally over owner with the candidates in
// the given order; label replaces the window's own explanation when not
// empty. The chosen performer, or nullopt when none was chosen.
std::optional<QString> KiesUitvoerder(const QStringList &candidates, const QString &label = {},
                                      QWidget *owner = nullptr);

// Tests answer the chooser here instead of a window: called with the
// candidates and the label that would be shown. nullptr restores the window.
using KiesUitvoerderAnswerer = std::function<std::optional<QString>(const QStringList &, const QString &)>;
void setKiesUitvoerderAnswerer(KiesUitvoerderAnswerer answerer);

// Unloads the chooser when it is loaded (SelectUitvoerders switched off).
void UnloadKiesUitvoerder();

// True while a chooser window is loaded (between its load and unload).
bool KiesUitvoerderLoaded();

// The query pattern that matches every text beginning with prefix taken
// literally: the pattern characters * ? # [ in it match only themselves.
QString LikePrefixPattern(const QString &prefix);

// The known performers beginning with prefix (case ignored), one per
// performer in the catalogue's order.
QStringList PerformersBeginningWith(const QString &prefix);

// The performers to offer for a title: those of its songs, each once (the
// form of its first row), without empty ones and "??".
QStringList PerformersOfTitle(const QString &titel);

// Grabs the question window, as the delete command asks it, to a PNG file
// for a person to look at.
// Usage: grab_question_window OUTPUT_FOLDER

#include "quarn_x_dll/question_window.h"
#include "tests/support/test_support.h"

#include <QDir>
#include <QPushButton>
#include <QTimer>

#include <functional>
#include <memory>

using namespace quarnx;
using platform::com::Variant;

int main(int argc, char **argv)
{
    testsupport::initEnvironment();
    QApplication app(argc, argv);
    const QString out = argc > 1 ? QString::fromLocal8Bit(argv[1]) : QDir::currentPath();
    bool saved = false;
    // Grabbed once shown and active, as a user meets it; then answered.
    auto tries = std::make_shared<int>(0);
    auto poll = std::make_shared<std::function<void()>>();
    *poll = [&saved, &out, poll, tries] {
        auto *w = qobject_cast<QuestionWindow *>(QApplication::activeModalWidget());
        if (w && w->isVisible() && (w->isActiveWindow() || ++*tries > 200)) {
            saved = w->grab().save(out + QStringLiteral("/question.png"));
            w->buttons().at(0)->click();
        } else {
            QTimer::singleShot(5, *poll);
        }
    };
    QTimer::singleShot(0, *poll);
    std::uint8_t answer = 0;
    vraagGegevens(QStringLiteral("Wissen"), QStringLiteral("Wilt u het lied \"Dancing Queen\" van ABBA uit deze drager wissen?"),
                  1, Variant::fromStrings({"Ja", "Nee", "Ja, alle", "Annuleren"}), &answer);
    return saved ? 0 : 1;
}

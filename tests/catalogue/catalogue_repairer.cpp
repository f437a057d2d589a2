// Repairs one catalogue as a "repair:" run does, for the tests of repairs
// running at once:
//   catalogue_repairer <catalogue> [pause]
//   catalogue_repairer <catalogue> keep <point>
// With "pause" it stops once its compacted copy is written, prints
// "paused <copy>" and goes on when a line arrives on its standard input.
// With "keep" it keeps a copy of the catalogue as start-up keeps one of a
// damaged catalogue, stopping the first time it reaches the named step
// ("paused <point>", on until a line arrives), and prints the copy's path.
// Every message it would show is printed as "message <text>"; it ends with 0
// when the catalogue was repaired, 1 when not.
#include "catalogue/catalogue.h"
#include "catalogue/check_repair.h"
#include "platform/steps/write_steps.h"
#include "platform/ui/message_service.h"

#include <QCoreApplication>

#include <cstdio>
#include <iostream>
#include <string>

namespace {

class PrintedMessages final : public platform::MessageHandler {
public:
    int message(const platform::MessageRequest &request) override
    {
        std::printf("message %s\n", request.text.simplified().toUtf8().constData());
        std::fflush(stdout);
        return platform::vbOK;
    }
    std::optional<QString> input(const platform::InputRequest &) override { return std::nullopt; }
};

std::string pausePoint;

void pauseAt(const char *point)
{
    if (pausePoint.empty() || point != pausePoint)
        return;
    pausePoint.clear();
    std::printf("paused %s\n", point);
    std::fflush(stdout);
    std::string line;
    std::getline(std::cin, line);
}

} // namespace

int main(int argc, char **argv)
{
    QCoreApplication app(argc, argv);
    if (argc < 2)
        return 2;
    PrintedMessages messages;
    platform::setMessageHandler(&messages);
    if (argc > 3 && std::string(argv[2]) == "keep") {
        pausePoint = argv[3];
        platform::steps::setHook(pauseAt);
        const QString kept = KeepDamagedCopy(QString::fromLocal8Bit(argv[1]));
        std::printf("kept %s\n", kept.toUtf8().constData());
        std::fflush(stdout);
        return kept.isEmpty() ? 1 : 0;
    }
    if (argc > 2 && std::string(argv[2]) == "pause") {
        dao::Workspace::setCompactionPause([](const QString &copy) {
            std::printf("paused %s\n", copy.toUtf8().constData());
            std::fflush(stdout);
            std::string line;
            std::getline(std::cin, line);
        });
    }
    CatalogusFile = QString::fromLocal8Bit(argv[1]);
    RepairOnly = true;
    const bool repaired = RepairCatalogus();
    std::printf("%s\n", repaired ? "repaired" : "not repaired");
    std::fflush(stdout);
    return repaired ? 0 : 1;
}

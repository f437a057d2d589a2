// Tables of contents from cue-sheet images, disc ids, query lines and the
// xmcd record format.

#include "platform/cddb/cue_sheet.h"
#include "platform/cddb/toc.h"
#include "platform/cddb/xmcd.h"
#include "tests/platform_cddb/fake_cddb.h"
#include "tests/support/test_support.h"

#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>


using namespace cddb;

namespace {

// Bytes in one raw CD frame; the image sizes below are frame counts times this.
constexpr qint64 kSector = 2352;

} // namespace

// Each slot takes a fresh folder from the test environment, named after its data row, so files of
// one row never meet another's.
class TstCddbToc : public QObject {
    Q_OBJECT

private slots:
    // Tracks at frames 0, 750 and 838 of an 875-frame image, each plus 150, give offsets 150, 900
    // and 988 and lead-out 1025. trackSeconds rounds each track's length to the nearest second:
    // 750 → 10, 88 → 1, 37 → 0.
    void tocFromCue()
    {
        const QString dir = testsupport::environment().newFolder(QStringLiteral("cue1"));
        // 750 frames = 10 s, 88 = 1.17 s, 37 = 0.49 s
        const QString cue = fakecddb::writeCue(dir, QStringLiteral("disc"), {0, 750, 838}, 875);
        const Toc toc = readToc(cue);
        QCOMPARE(toc, (Toc{150, 900, 988, 1025}));
        QCOMPARE(tocText(toc), QStringLiteral("150 900 988 1025"));
        QCOMPARE(trackSeconds(toc), (QList<int>{10, 1, 0}));
        QCOMPARE(discIdText(toc), QStringLiteral("09000b03"));
        // The query line ends with the lead-out in whole seconds: 1025 / 75 = 13.
        QCOMPARE(queryCommand(toc), QStringLiteral("cddb query 09000b03 3 150 900 988 13"));
    }

    // Sheets as rippers and burners write them: the data file named as the
    // sheet says, one WAVE file per track, gaps in the file before.
    void cueSheets_data()
    {
        QTest::addColumn<QByteArray>("sheet");
        QTest::addColumn<QStringList>("files");
        QTest::addColumn<Toc>("toc");
        // Tracks at 0, 10 s (750 frames) and 30 s (2250 frames) of one file; with a 2325-frame
        // file the lead-out is 2325 + 150 = 2475.
        const QByteArray threeTracks = "FILE \"two.bin\" BINARY\n  TRACK 01 AUDIO\n    INDEX 01 00:00:00\n"
                                       "  TRACK 02 AUDIO\n    INDEX 01 00:10:00\n  TRACK 03 AUDIO\n    INDEX 01 00:30:00\n";
        // The sheet is written as other.cue and names two.bin; the file named on the FILE line is
        // the one measured.
        QTest::newRow("a data file named otherwise than the sheet")
            << threeTracks << QStringList{QStringLiteral("two.bin=bin:%1").arg(2325 * kSector)} << Toc{150, 900, 2400, 2475};
        // The 2351 spare bytes make less than one frame and are dropped, so the lead-out stays at
        // 2475.
        QTest::newRow("a data file not a whole number of frames")
            << threeTracks << QStringList{QStringLiteral("two.bin=bin:%1").arg(2325 * kSector + 2351)}
            << Toc{150, 900, 2400, 2475};
        // Per-track files add up. The tracks start at 0, 750 and 2250. The lead-out is 150 + 750 +
        // 1500 + 75 = 2475.
        QTest::newRow("one WAVE file per track")
            << QByteArray("FILE \"01 Een.wav\" WAVE\n  TRACK 01 AUDIO\n    INDEX 01 00:00:00\n"
                          "FILE \"02 Twee.wav\" WAVE\n  TRACK 02 AUDIO\n    INDEX 01 00:00:00\n"
                          "FILE \"03 Drie.wav\" WAVE\n  TRACK 03 AUDIO\n    INDEX 01 00:00:00\n")
            << QStringList{QStringLiteral("01 Een.wav=wav:750"), QStringLiteral("02 Twee.wav=wav:1500"),
                           QStringLiteral("03 Drie.wav=wav:75")}
            << Toc{150, 900, 2400, 2475};
        // Track 2's INDEX 00 lies 600 frames into 01.wav, but its INDEX 01 at the start of 02.wav
        // sets its offset: 750 + 150 = 900.
        QTest::newRow("gaps at the end of the file before")
            << QByteArray("FILE \"01.wav\" WAVE\n  TRACK 01 AUDIO\n    INDEX 01 00:00:00\n"
                          "  TRACK 02 AUDIO\n    INDEX 00 00:08:00\n"
                          "FILE \"02.wav\" WAVE\n    INDEX 01 00:00:00\n")
            << QStringList{QStringLiteral("01.wav=wav:750"), QStringLiteral("02.wav=wav:1500")} << Toc{150, 900, 2400};
        // PREGAP and POSTGAP add silence that is not in the file. Track 2 lands at 750 + 150 (the
        // two-second pregap) + 150 = 1050. The lead-out is 1500 + 150 + 75 + 150 = 1875.
        QTest::newRow("pregap and postgap outside the file")
            << QByteArray("FILE \"disc.bin\" BINARY\n  TRACK 01 AUDIO\n    INDEX 01 00:00:00\n"
                          "  TRACK 02 AUDIO\n    PREGAP 00:02:00\n    INDEX 01 00:10:00\n    POSTGAP 00:01:00\n")
            << QStringList{QStringLiteral("disc.bin=bin:%1").arg(1500 * kSector)} << Toc{150, 1050, 1875};
        // A Windows path on the FILE line: disc.bin is still found beside the sheet by the last
        // part of its name.
        QTest::newRow("a path of the machine it was written on")
            << QByteArray("FILE \"C:\\Rips\\Plaat\\disc.bin\" BINARY\n  TRACK 01 AUDIO\n    INDEX 01 00:00:00\n")
            << QStringList{QStringLiteral("disc.bin=bin:%1").arg(750 * kSector)} << Toc{150, 900};
        QTest::newRow("byte-order mark, CRLF, small letters, a name without quotes")
            << QByteArray("\xEF\xBB\xBFREM COMMENT \"x\"\r\nfile disc.bin binary\r\n  track 01 audio\r\n"
                          "    title \"Een\"\r\n    index 01 00:00:00\r\n")
            << QStringList{QStringLiteral("disc.bin=bin:%1").arg(750 * kSector)} << Toc{150, 900};
        // The 48 kHz file holds the playing time of 750 CD frames and must read as 750, not as its
        // byte count over 2352.
        QTest::newRow("a WAVE file at 48 kHz: its playing time")
            << QByteArray("FILE \"x.wav\" WAVE\n  TRACK 01 AUDIO\n    INDEX 01 00:00:00\n")
            << QStringList{QStringLiteral("x.wav=wav48:750")} << Toc{150, 900};
        // A MODE1/2048 track counts 2048 bytes a frame. Its 750 × 2048 bytes are 750 frames, and
        // 1500 audio frames follow. The lead-out is 150 + 2250 = 2400.
        QTest::newRow("a data track of 2048-byte frames before the audio")
            << QByteArray("FILE \"disc.bin\" BINARY\n  TRACK 01 MODE1/2048\n    INDEX 01 00:00:00\n"
                          "  TRACK 02 AUDIO\n    INDEX 01 00:10:00\n")
            << QStringList{QStringLiteral("disc.bin=bin:%1").arg(750 * 2048 + 1500 * kSector)} << Toc{150, 900, 2400};
        const QByteArray oneWave = "FILE \"x.wav\" WAVE\n  TRACK 01 AUDIO\n    INDEX 01 00:00:00\n";
        // The pad byte after the odd chunk must be skipped to reach the data chunk.
        QTest::newRow("a WAVE file with a chunk of odd length before its data")
            << oneWave << QStringList{QStringLiteral("x.wav=wavodd:750")} << Toc{150, 900};
        // A data length larger than the file is cut to what the file holds, so the track still
        // reads as 750 frames.
        QTest::newRow("a WAVE file whose data claims more than it holds")
            << oneWave << QStringList{QStringLiteral("x.wav=wavlong:750")} << Toc{150, 900};
    }
    void cueSheets()
    {
        QFETCH(QByteArray, sheet);
        QFETCH(QStringList, files);
        QFETCH(Toc, toc);
        // The data tag names the folder, so each row starts empty.
        const QString dir = testsupport::environment().newFolder(QStringLiteral("sheet-%1").arg(QTest::currentDataTag()));
        QVERIFY(fakecddb::makeFiles(dir, files));
        const QString cue = fakecddb::writeText(dir + QStringLiteral("/other.cue"), sheet);
        QCOMPARE(readToc(cue), toc);
    }

    // What cannot be read says why, at once: nothing waits on a FIFO or
    // reads a device without end.
    void cueRefusals_data()
    {
        // Each row lists the files to make, the TocProblem expected, and the file blamed. When
        // files are given, the first is the sheet to read. The blamed file is relative to the
        // row's folder unless it is absolute.
        QTest::addColumn<QStringList>("files");
        QTest::addColumn<int>("problem");
        QTest::addColumn<QString>("file");
        // A sheet whose %1 is the file it names.
        const QString sheet = QStringLiteral("disc.cue=text:FILE \"%1\" BINARY\n TRACK 01 AUDIO\n INDEX 01 00:00:00\n");
        QTest::newRow("the sheet is a FIFO") << QStringList{QStringLiteral("disc.cue=fifo")} << int(TocProblem::NotRegular)
                                             << "disc.cue";
        QTest::newRow("the sheet leads to a device")
            << QStringList{QStringLiteral("disc.cue=link:/dev/zero")} << int(TocProblem::NotRegular) << "disc.cue";
        QTest::newRow("the sheet is a folder") << QStringList{QStringLiteral("disc.cue=dir")} << int(TocProblem::NotRegular)
                                               << "disc.cue";
        // With no files, cueRefusals reads disc.cue, which then does not exist.
        QTest::newRow("no sheet") << QStringList{} << int(TocProblem::Missing) << "disc.cue";
        QTest::newRow("it names a FIFO") << QStringList{sheet.arg(QStringLiteral("pipe.bin")), QStringLiteral("pipe.bin=fifo")}
                                         << int(TocProblem::NotRegular) << "pipe.bin";
        QTest::newRow("it names a device") << QStringList{sheet.arg(QStringLiteral("/dev/zero"))}
                                           << int(TocProblem::NotRegular) << "/dev/zero";
        QTest::newRow("it names a link to a device")
            << QStringList{sheet.arg(QStringLiteral("zero.bin")), QStringLiteral("zero.bin=link:/dev/zero")}
            << int(TocProblem::NotRegular) << "zero.bin";
        QTest::newRow("it names a folder") << QStringList{sheet.arg(QStringLiteral("sub")), QStringLiteral("sub=dir")}
                                           << int(TocProblem::NotRegular) << "sub";
        QTest::newRow("it names a missing file") << QStringList{sheet.arg(QStringLiteral("gone.bin"))}
                                                 << int(TocProblem::Missing) << "gone.bin";
        // A RIFF header with nothing after WAVE: the file is there but holds no sound data to
        // measure.
        QTest::newRow("a WAVE file without sound data")
            << QStringList{QStringLiteral("disc.cue=text:FILE a.wav WAVE\nTRACK 01 AUDIO\nINDEX 01 00:00:00\n"),
                           QStringLiteral("a.wav=text:RIFF\x04\x00\x00\x00WAVE")}
            << int(TocProblem::Unreadable) << "a.wav";
        // MP3 and FLAC are kinds this reader does not measure; KindNotRead tells them apart from a
        // broken file.
        QTest::newRow("an MP3 file") << QStringList{QStringLiteral("disc.cue=text:FILE a.mp3 MP3\nTRACK 01 AUDIO\nINDEX 01 00:00:00\n"),
                                                    QStringLiteral("a.mp3=bin:4000000")}
                                     << int(TocProblem::KindNotRead) << "a.mp3";
        QTest::newRow("a FLAC file") << QStringList{QStringLiteral("disc.cue=text:FILE song.flac FLAC\nTRACK 01 AUDIO\nINDEX 01 00:00:00\n"),
                                                    QStringLiteral("song.flac=text:fLaC\x01\x02\x03")}
                                     << int(TocProblem::KindNotRead) << "song.flac";
        // Rippers name a FLAC file WAVE in the sheet; the file says otherwise.
        QTest::newRow("a FLAC file named WAVE")
            << QStringList{QStringLiteral("disc.cue=text:FILE song.flac WAVE\nTRACK 01 AUDIO\nINDEX 01 00:00:00\n"),
                           QStringLiteral("song.flac=text:fLaC\x01\x02\x03")}
            << int(TocProblem::KindNotRead) << "song.flac";
        // An MP3 file opens with its tag, not with the sync bits of a frame.
        QTest::newRow("an MP3 file with its tag first, named WAVE")
            << QStringList{QStringLiteral("disc.cue=text:FILE song.mp3 WAVE\nTRACK 01 AUDIO\nINDEX 01 00:00:00\n"),
                           QStringLiteral("song.mp3=text:ID3\x03\x00\x00\x00\x00\x00\x20" "TIT2 Song RIFF WAVE")}
            << int(TocProblem::KindNotRead) << "song.mp3";
        // A sheet whatever the case of its name: read here, where the file
        // it names is found missing (the reader program would only say it
        // cannot read the image).
        QTest::newRow("a sheet named in capitals")
            << QStringList{QStringLiteral("DISC.CUE=text:FILE GONE.BIN BINARY\nTRACK 01 AUDIO\nINDEX 01 00:00:00\n")}
            << int(TocProblem::Missing) << "GONE.BIN";
        // Frames within a second run from 0 to 74, so 00:00:75 is not a valid time.
        QTest::newRow("frame 75 of a second")
            << QStringList{QStringLiteral("disc.cue=text:FILE d.bin BINARY\nTRACK 01 AUDIO\nINDEX 01 00:00:75\n"),
                           QStringLiteral("d.bin=bin:%1").arg(750 * kSector)}
            << int(TocProblem::Unreadable) << "disc.cue";
        // The same track number twice makes the sheet unreadable.
        QTest::newRow("a track number twice")
            << QStringList{QStringLiteral("disc.cue=text:FILE d.bin BINARY\nTRACK 01 AUDIO\nINDEX 01 00:00:00\n"
                                          "TRACK 01 AUDIO\nINDEX 01 00:05:00\n"),
                           QStringLiteral("d.bin=bin:%1").arg(750 * kSector)}
            << int(TocProblem::Unreadable) << "disc.cue";
        QTest::newRow("no sheet at all") << QStringList{QStringLiteral("disc.cue=text:Dear diary,\ntoday I bought a disc.\n")}
                                         << int(TocProblem::Unreadable) << "disc.cue";
        // Track 2 at 20 s, frame 1500, lies beyond the 750-frame file.
        QTest::newRow("a track after the end of its file")
            << QStringList{QStringLiteral("disc.cue=text:FILE d.bin BINARY\nTRACK 01 AUDIO\nINDEX 01 00:00:00\n"
                                          "TRACK 02 AUDIO\nINDEX 01 00:20:00\n"),
                           QStringLiteral("d.bin=bin:%1").arg(750 * kSector)}
            << int(TocProblem::Unreadable) << "disc.cue";
        // Track 2 starting before track 1 makes the sheet unreadable.
        QTest::newRow("indexes going back")
            << QStringList{QStringLiteral("disc.cue=text:FILE d.bin BINARY\nTRACK 01 AUDIO\nINDEX 01 00:05:00\n"
                                          "TRACK 02 AUDIO\nINDEX 01 00:01:00\n"),
                           QStringLiteral("d.bin=bin:%1").arg(750 * kSector)}
            << int(TocProblem::Unreadable) << "disc.cue";
        // An image of data tracks alone has nothing to look up.
        QTest::newRow("data tracks only")
            << QStringList{QStringLiteral("disc.cue=text:FILE d.bin BINARY\nTRACK 01 MODE1/2352\nINDEX 01 00:00:00\n"),
                           QStringLiteral("d.bin=bin:%1").arg(750 * kSector)}
            << int(TocProblem::NoAudio) << "disc.cue";
        // 300,000 lines of six bytes make about 1.8 MB, refused as Unreadable.
        QTest::newRow("far too large for a sheet")
            << QStringList{QStringLiteral("disc.cue=text:") + QStringLiteral("REM x\n").repeated(300000)}
            << int(TocProblem::Unreadable) << "disc.cue";
    }
    void cueRefusals()
    {
        QFETCH(QStringList, files);
        QFETCH(int, problem);
        QFETCH(QString, file);
        const QString dir = testsupport::environment().newFolder(QStringLiteral("refused-%1").arg(QTest::currentDataTag()));
        QVERIFY(fakecddb::makeFiles(dir, files));
        // The sheet is the name before '=' in the first spec; with no files it is disc.cue.
        const QString sheet = files.isEmpty() ? QStringLiteral("disc.cue") : files.first().section(QLatin1Char('='), 0, 0);
        QElapsedTimer clock;
        clock.start();
        const TocRead read = readDisc(dir + QLatin1Char('/') + sheet);
        // Each refusal must come back within 30 seconds, showing no FIFO or device was read
        // without end.
        QVERIFY(testsupport::notHung(clock, 30000));
        QVERIFY(read.toc.isEmpty());
        QCOMPARE(int(read.problem), problem);
        // Absolute expected names such as /dev/zero are compared as they stand; others are joined
        // to the row's folder.
        QCOMPARE(read.file, file.startsWith(QLatin1Char('/')) ? file : dir + QLatin1Char('/') + file);
    }

    // Images other than cue sheets. A FIFO, a device or a folder give NotRegular. A missing .toc
    // gives Missing. An empty .nrg gives Unreadable and is named by its path. A missing path with
    // no image extension gives NoDisc rather than Missing.
    void otherSources()
    {
        const QString dir = testsupport::environment().newFolder(QStringLiteral("sources"));
        QVERIFY(fakecddb::makeFiles(dir, {QStringLiteral("pipe.nrg=fifo"), QStringLiteral("empty.nrg=bin:0")}));
        QCOMPARE(int(readDisc(dir + QStringLiteral("/pipe.nrg")).problem), int(TocProblem::NotRegular));
        QCOMPARE(int(readDisc(QStringLiteral("/dev/zero")).problem), int(TocProblem::NotRegular));
        QCOMPARE(int(readDisc(dir).problem), int(TocProblem::NotRegular));
        QCOMPARE(int(readDisc(dir + QStringLiteral("/gone.toc")).problem), int(TocProblem::Missing));
        const TocRead empty = readDisc(dir + QStringLiteral("/empty.nrg"));
        QCOMPARE(int(empty.problem), int(TocProblem::Unreadable));
        QCOMPARE(empty.file, dir + QStringLiteral("/empty.nrg"));
        QCOMPARE(int(readDisc(dir + QStringLiteral("/no-such-drive")).problem), int(TocProblem::NoDisc));
    }

    // readToc gives an empty Toc with no reason for each failure: a data-only image, a missing
    // sheet, a missing drive.
    void noAudioOrNoDisc()
    {
        const QString dir = testsupport::environment().newFolder(QStringLiteral("cue2"));
        // One track at frame 0 of a 3000-frame image, marked as data by dataTracks.
        const QString data = fakecddb::writeCue(dir, QStringLiteral("data"), {0}, 3000, {1});
        QVERIFY(readToc(data).isEmpty());
        QVERIFY(readToc(dir + QStringLiteral("/missing.cue")).isEmpty());
        QVERIFY(readToc(dir + QStringLiteral("/no-such-drive")).isEmpty());
    }

    void mixedDiscKeepsEveryTrack()
    {
        // An enhanced CD: the data track counts for the disc id.
        const QString dir = testsupport::environment().newFolder(QStringLiteral("cue3"));
        // Track 2 is data at frame 1500 of a 4500-frame image. It keeps offset 1650 and the
        // lead-out is 4650, as on an all-audio disc of that layout.
        const QString cue = fakecddb::writeCue(dir, QStringLiteral("mixed"), {0, 1500}, 4500, {2});
        QCOMPARE(readToc(cue), (Toc{150, 1650, 4650}));
    }

    // A disc with a second session (an enhanced CD with its data after the
    // audio): on the pressed disc the data session begins 11,400 frames
    // after the audio session's lead-out, which an image leaves out. Where
    // the sheet cannot tell the disc's layout, it says so.
    void sessions_data()
    {
        QTest::addColumn<QByteArray>("sheet");
        QTest::addColumn<Toc>("toc");
        QTest::addColumn<QString>("id");
        QTest::addColumn<bool>("known");
        // Session 1 holds tracks at 0 and 4:00 (18000 frames), which become offsets 150 and 18150.
        const QByteArray audio = "REM SESSION 01\nFILE \"disc.bin\" BINARY\n  TRACK 01 AUDIO\n    INDEX 01 00:00:00\n"
                                 "  TRACK 02 AUDIO\n    INDEX 01 04:00:00\n";
        // The data track is at 8:00, frame 36000 of the image. The audio lead-out would be 36150,
        // and adding the 11,400-frame gap gives 47550. The 9000 image frames after it put the
        // lead-out at 56550. For the id, the digit sums are 2 + 8 + 13 = 23 (0x17), the length is
        // 754 - 2 = 752 s (0x2f0), and there are 3 tracks.
        QTest::newRow("a second session")
            << audio + "REM SESSION 02\n  TRACK 03 MODE1/2352\n    INDEX 01 08:00:00\n"
            << Toc{150, 18150, 47550, 56550} << "1702f003" << true;
        // INDEX 00 at 7:58 (35850 frames) ends the audio session there, so its lead-out is 36000.
        // The data track lands at 36000 + 11400 = 47400, and the lead-out at 47400 + 9000 = 56400.
        QTest::newRow("its pregap in the image")
            << audio + "REM SESSION 02\n  TRACK 03 MODE1/2352\n    INDEX 00 07:58:00\n    INDEX 01 08:00:00\n"
            << Toc{150, 18150, 47400, 56400} << "1502ee03" << true;
        // PREGAP 02:32:00 is 152 s, or 11400 frames, the session gap itself. The offsets match the
        // first row, so the gap is not added twice.
        QTest::newRow("the session's gap in the sheet")
            << audio + "REM SESSION 02\n  TRACK 03 MODE1/2352\n    PREGAP 02:32:00\n    INDEX 01 08:00:00\n"
            << Toc{150, 18150, 47550, 56550} << "1702f003" << true;
        // Without REM SESSION lines the data track stays where the image puts it, and layoutKnown
        // is false.
        QTest::newRow("no session named")
            << QByteArray(audio).replace("REM SESSION 01\n", "") + "  TRACK 03 MODE1/2352\n    INDEX 01 08:00:00\n"
            << Toc{150, 18150, 36150, 45150} << "18025803" << false;
        // With the data track first, the image's offsets stand as they are, and the layout counts
        // as known.
        QTest::newRow("a data track first")
            << QByteArray("FILE \"disc.bin\" BINARY\n  TRACK 01 MODE1/2352\n    INDEX 01 00:00:00\n"
                          "  TRACK 02 AUDIO\n    INDEX 01 04:00:00\n  TRACK 03 AUDIO\n    INDEX 01 08:00:00\n")
            << Toc{150, 18150, 36150, 45150} << "18025803" << true;
        // A third session: the offsets stay as in the image and the layout is not known.
        QTest::newRow("a third session")
            << audio + "REM SESSION 02\n  TRACK 03 MODE1/2352\n    INDEX 01 08:00:00\n"
                       "REM SESSION 03\n  TRACK 04 MODE1/2352\n    INDEX 01 09:00:00\n"
            << Toc{150, 18150, 36150, 40650, 45150} << "23025804" << false;
    }
    void sessions()
    {
        QFETCH(QByteArray, sheet);
        QFETCH(Toc, toc);
        QFETCH(QString, id);
        QFETCH(bool, known);
        const QString dir = testsupport::environment().newFolder(QStringLiteral("sessions-%1").arg(QTest::currentDataTag()));
        // 45000 frames, ten minutes of image, for every row.
        QVERIFY(fakecddb::makeFiles(dir, {QStringLiteral("disc.bin=bin:%1").arg(45000 * kSector)}));
        const TocRead read = readDisc(fakecddb::writeText(dir + QStringLiteral("/disc.cue"), sheet));
        QCOMPARE(int(read.problem), int(TocProblem::None));
        QCOMPARE(read.toc, toc);
        QCOMPARE(discIdText(read.toc), id);
        QCOMPARE(read.layoutKnown, known);
    }

    void firstOffsetFromCue_data()
    {
        QTest::addColumn<int>("start");
        // 500000 - 150 puts the first offset at exactly 500000; the next row puts it one above.
        QTest::newRow("at the limit") << 500000 - 150;
        QTest::newRow("above the limit") << 500001 - 150;
    }
    void firstOffsetFromCue()
    {
        // The window refuses a first offset above 500000; the image must
        // report such offsets faithfully for that rule to see them.
        QFETCH(int, start);
        const QString dir = testsupport::environment().newFolder(QStringLiteral("far%1").arg(start));
        const QString cue = fakecddb::writeCue(dir, QStringLiteral("far"), {start}, start + 750);
        const Toc toc = readToc(cue);
        QCOMPARE(toc.value(0), start + 150);
        // The 750-frame track still reads as 10 s however far in it starts.
        QCOMPARE(trackSeconds(toc), QList<int>{10});
    }

    // libcdio writes past its heap blocks reading this sheet and the process
    // aborts; the reader program takes the blow.
    void crashingCueSheet()
    {
        // The fixture is found through the PLATORIX_SOURCE_DIR environment variable.
        const QString cue =
            qEnvironmentVariable("PLATORIX_SOURCE_DIR") + QStringLiteral("/tests/platform_cddb/fixtures/heap_overrun.cue");
        QVERIFY(QFileInfo(cue).isFile());
        QVERIFY(readToc(cue).isEmpty());
        const QString dir = testsupport::environment().newFolder(QStringLiteral("after"));
        // A plain sheet read afterwards still gives its Toc.
        QCOMPARE(readToc(fakecddb::writeCue(dir, QStringLiteral("disc"), {0}, 750)), (Toc{150, 900}));
    }

    // Each script is run as the reader program. Its output counts only if the program exits 0
    // within the limit. It must print bare numbers, ascending, with no line end, and the last must
    // come after the tracks.
    void readerProgram_data()
    {
        QTest::addColumn<QString>("script");
        QTest::addColumn<Toc>("toc");
        QTest::newRow("ends well") << QStringLiteral("printf '150 900 1025'") << Toc{150, 900, 1025};
        QTest::newRow("no table") << QStringLiteral("exit 0") << Toc{};
        // Output written before a crash or a failing exit code is thrown away.
        QTest::newRow("crashes after writing") << QStringLiteral("printf '150 900'; kill -SEGV $$") << Toc{};
        QTest::newRow("fails after writing") << QStringLiteral("printf '150 900'; exit 1") << Toc{};
        // The 30-second sleep must be cut off by the 2000 ms limit in readTocInChild.
        QTest::newRow("too slow") << QStringLiteral("printf '150 900'; exec sleep 30") << Toc{};
        QTest::newRow("not only numbers") << QStringLiteral("printf '150 900 x'") << Toc{};
        // echo adds a line end, which is refused.
        QTest::newRow("a line end") << QStringLiteral("echo '150 900'") << Toc{};
        QTest::newRow("lead-out only") << QStringLiteral("printf '150'") << Toc{};
        QTest::newRow("offsets going back") << QStringLiteral("printf '900 150 1025'") << Toc{};
        QTest::newRow("lead-out not after the tracks") << QStringLiteral("printf '150 900 900'") << Toc{};
        QTest::newRow("an offset below zero") << QStringLiteral("printf -- '-150 900'") << Toc{};
        // 4915125 frames is 65535 × 75; one frame more is refused.
        QTest::newRow("lead-out at the disc id's limit") << QStringLiteral("printf '150 4915125'") << Toc{150, 4915125};
        QTest::newRow("lead-out beyond it") << QStringLiteral("printf '150 4915126'") << Toc{};
        // A lead-out at the largest int value is refused even though the offsets ascend.
        QTest::newRow("offsets far apart") << QStringLiteral("printf '0 2147483647'") << Toc{};
        // seq 150 250 prints 101 numbers: 100 track offsets and a lead-out, one track over the 99
        // a CD can hold.
        QTest::newRow("100 tracks") << QStringLiteral("seq -s ' ' 150 250 | tr -d '\\n'") << Toc{};
        // An empty script leaves no program in the folder at all.
        QTest::newRow("missing") << QString() << Toc{};
    }
    void readerProgram()
    {
        QFETCH(QString, script);
        QFETCH(Toc, toc);
        const QString dir = testsupport::environment().newFolder(QStringLiteral("reader-%1").arg(QTest::currentDataTag()));
        if (!script.isEmpty()) {
            // The script becomes an executable shell program named platorix-toc-reader in the
            // row's folder.
            QFile f(dir + QStringLiteral("/platorix-toc-reader"));
            QVERIFY(f.open(QIODevice::WriteOnly));
            f.write("#!/bin/sh\n" + script.toUtf8() + "\n");
            f.close();
            QVERIFY(f.setPermissions(f.permissions() | QFileDevice::ExeOwner));
        }
        // An empty image file; only the program's output decides the result.
        const QString image = dir + QStringLiteral("/disc.nrg");
        {
            QFile f(image);
            QVERIFY(f.open(QIODevice::WriteOnly));
        }
        const testsupport::ReaderFolder readerFolder(dir);
        QElapsedTimer clock;
        clock.start();
        QCOMPARE(readTocInChild(image, 2000), toc);
        QVERIFY(testsupport::notHung(clock, 30000));
    }

    // Reference ids of the protocol's algorithm: the digit sums taken modulo
    // 255 (the twenty tracks sum to 310), the length from whole seconds (the
    // first offset not on a second: 1000 - 2 = 998 s, not 997).
    void discIds_data()
    {
        QTest::addColumn<Toc>("toc");
        QTest::addColumn<QString>("id");
        QTest::addColumn<QString>("query");
        // The lead-out 316512 frames ends the query with 4220 whole seconds.
        QTest::newRow("twenty tracks")
            << Toc{150,    17980,  33547,  47980,  64377,  79765,  95500,  110037, 125962, 141330, 157802,
                   172325, 189075, 204002, 220870, 236372, 251807, 267415, 283665, 299297, 316512}
            << "37107a14"
            << "cddb query 37107a14 20 150 17980 33547 47980 64377 79765 95500 110037 125962 141330 157802 172325 "
               "189075 204002 220870 236372 251807 267415 283665 299297 4220";
        // 182 frames is 2 s and 30100 is 401 s, so the digit sums are 2 + 5 = 7. The length is
        // 75010 / 75 = 1000 s minus 2, which is 998 (0x3e6). There are 2 tracks.
        QTest::newRow("first offset not on a second") << Toc{182, 30100, 75010} << "0703e602"
                                                      << "cddb query 0703e602 2 182 30100 1000";
    }
    void discIds()
    {
        QFETCH(Toc, toc);
        QFETCH(QString, id);
        QFETCH(QString, query);
        QCOMPARE(discIdText(toc), id);
        QCOMPARE(queryCommand(toc), query);
        // The same disc as an image.
        const QString dir = testsupport::environment().newFolder(QStringLiteral("id-%1").arg(QTest::currentDataTag()));
        QList<int> starts;
        // Image tracks start 150 frames before their offsets and the image ends 150 before the
        // lead-out. Reading it must give the same Toc back.
        for (qsizetype i = 0; i + 1 < toc.size(); ++i)
            starts << toc.at(i) - 150;
        QCOMPARE(readToc(fakecddb::writeCue(dir, QStringLiteral("disc"), starts, toc.last() - 150)), toc);
    }

    void leadOutOnly()
    {
        // A lone number is a lead-out with no tracks. parseTocText keeps numbers up to the first
        // word that is not one, so '150  900 x 3' gives 150 and 900. An empty Toc has disc id 0.
        QCOMPARE(trackCount(parseTocText(QStringLiteral("150"))), 0);
        QVERIFY(trackSeconds(parseTocText(QStringLiteral("  150 "))).isEmpty());
        QCOMPARE(parseTocText(QStringLiteral("150  900 x 3")), (Toc{150, 900}));
        QCOMPARE(discId(Toc{}), 0u);
    }

    void rounding_data()
    {
        // framesToSeconds rounds to the nearest second. 37 / 75 = 0.49 gives 0 and 38 / 75 = 0.51
        // gives 1. 112 frames is 1.49, giving 1; 113 is 1.51, giving 2. 270038 is 3600.51, giving
        // 3601.
        QTest::addColumn<int>("frames");
        QTest::addColumn<int>("seconds");
        QTest::newRow("37 frames") << 37 << 0;
        QTest::newRow("38 frames") << 38 << 1;
        QTest::newRow("112 frames") << 112 << 1;
        QTest::newRow("113 frames") << 113 << 2;
        QTest::newRow("an hour and a bit") << 270038 << 3601;
    }
    void rounding()
    {
        QFETCH(int, frames);
        QFETCH(int, seconds);
        QCOMPARE(framesToSeconds(frames), seconds);
    }

    void parseRecord()
    {
        const QByteArray text = "# xmcd\n# Revision: 4\nDISCID=09000b03\n"
                                "DTITLE=Ren\xc3\xa9 et les Amis / Un tr\xc3\xa8s long titre qui \n"
                                "DTITLE=continue ici\n"
                                "DYEAR=1999\nTTITLE0=Premier\\tpas\nTTITLE1=Back\\\\slash \\n nieuw\n"
                                "TTITLE2=\nTTITLE2=Drie\nTTITLE120=Past the end\nEXTD=\nPLAYORDER=\n";
        const DiscRecord r = parseXmcd(decodeText(text));
        QCOMPARE(r.revision, 4);
        QCOMPARE(r.discId, QStringLiteral("09000b03"));
        QCOMPARE(r.artist, QStringLiteral("René et les Amis"));
        QCOMPARE(r.title, QStringLiteral("Un très long titre qui continue ici"));
        QCOMPARE(r.year, QStringLiteral("1999"));
        QCOMPARE(r.trackTitles, (QStringList{QStringLiteral("Premier\tpas"), QStringLiteral("Back\\slash \n nieuw"),
                                             QStringLiteral("Drie")}));
    }

    void latin1Fallback()
    {
        // Bytes that are not valid UTF-8 are read as Latin-1.
        const DiscRecord r = parseXmcd(decodeText("DTITLE=Bj\xf6rk / Debut\nTTITLE0=Caf\xe9\n"));
        QCOMPARE(r.artist, QStringLiteral("Björk"));
        QCOMPARE(r.trackTitles, QStringList{QStringLiteral("Café")});
    }

    void variousArtists()
    {
        // With a Various disc artist, each track title splits at ' / ' into artist and title, and
        // a track without it gets an empty artist.
        const DiscRecord r = parseXmcd(QStringLiteral("DTITLE=Various / Hits\nTTITLE0=A / One\nTTITLE1=Two\n"));
        QCOMPARE(r.trackArtists, (QStringList{QStringLiteral("A"), QString()}));
        QCOMPARE(r.trackTitles, (QStringList{QStringLiteral("One"), QStringLiteral("Two")}));
        // A DTITLE with no ' / ' gives the same text as artist and title, and track titles then
        // stay whole.
        const DiscRecord single = parseXmcd(QStringLiteral("DTITLE=Solo\nTTITLE0=AC / DC\n"));
        QCOMPARE(single.artist, QStringLiteral("Solo"));
        QCOMPARE(single.title, QStringLiteral("Solo"));
        QCOMPARE(single.trackTitles, QStringList{QStringLiteral("AC / DC")});
    }

    void writeRoundTrip()
    {
        DiscRecord r;
        r.artist = QStringLiteral("Zoë");
        r.title = QStringLiteral("Tabs\tand \\ lines\nhere");
        // A title of more than 300 characters must be spread over several lines, since no output
        // line may pass kMaxLineBytes.
        r.trackTitles = QStringList{QString(300, QLatin1Char('x')) + QStringLiteral("é"), QStringLiteral("Twee")};
        const Toc toc{150, 900, 2000};
        const QByteArray out = writeXmcd(r, toc, QStringLiteral("Platorix 1.0"));
        QVERIFY(out.startsWith("# xmcd\n"));
        // Each offset appears as a '#' comment line with a tab. The disc length is 2000 / 75 = 26
        // s.
        QVERIFY(out.contains("#\t150\n#\t900\n"));
        QVERIFY(out.contains("# Disc length: 26 seconds\n"));
        QVERIFY(out.contains("DISCID=" + discIdText(toc).toLatin1() + '\n'));
        for (const QByteArray &line : out.split('\n'))
            QVERIFY2(line.size() <= kMaxLineBytes, line.constData());
        // Parsing the output back must restore every field, tabs, backslashes and line breaks
        // included.
        const DiscRecord back = parseXmcd(decodeText(out));
        QCOMPARE(back.artist, r.artist);
        QCOMPARE(back.title, r.title);
        QCOMPARE(back.trackTitles, r.trackTitles);
    }
};

PLATORIX_TEST_MAIN(TstCddbToc)
#include "tst_cddb_toc.moc"

/*
 * Tests the layer that registers the Quarn_X library, creates its objects by class identifier and
 * reads its version and type library back from the ELF file. Registrations live in the
 * environment's registry store, which init wipes before every test function, so each test starts
 * with no registrations and builds its own. Some tests register through the separate
 * platorix-regsvr program via run, and others in this process through registerServer,
 * runRegistrationEntry or ensureRegistered. registerAs writes an InprocServer32 entry straight
 * into the store, so a test can point a class at any file, including ones that are not libraries.
 * The remaining tests load the library's entry points, reference-count its objects, and check what
 * damaged files and bad command lines report.
 */
#include "platform/listview/list_view.h"
#include "platform/print/recording_printer.h"
#include "platform/registry/registry_store.h"
#include "quarn_x_dll/classes.h"
#include "quarn_x_dll/quarn_x_dll.h"
#include "tests/support/test_support.h"

#include <QFile>
#include <QProcess>

#include <cerrno>
#include <cstring>
#include <dlfcn.h>

using namespace platform::com;
using namespace quarnx;
using platform::registry::Root;
using platform::registry::Store;

namespace {

// Every path here depends on the test runner setting this variable to the folder holding the built
// programs and libraries.
QString binDir() { return qEnvironmentVariable("PLATORIX_BIN_DIR"); }
// The canonical path resolves links, because the registration tests compare it with the stored
// server file. Qt returns an empty string when the file does not exist.
QString library() { return QFileInfo(binDir() + "/libquarn_x_dll.so").canonicalFilePath(); }

// Exit code and combined output of one child process; an exit code of -1 marks a timeout.
struct Run {
    int exitCode;
    QString out;
};

Run run(const QString &program, const QStringList &args)
{
    QProcess p;
    p.start(program, args);
    // A child that has not finished within 30 seconds is reported as exit code -1 with the text
    // "timeout" rather than hanging the test.
    if (!p.waitForFinished(30000))
        return {-1, "timeout"};
    // Standard output and standard error are joined, so a message check passes whichever stream
    // the program wrote to.
    return {p.exitCode(), QString::fromUtf8(p.readAllStandardOutput() + p.readAllStandardError())};
}

Run regsvr(const QStringList &args) { return run(binDir() + "/platorix-regsvr", args); }

// Plants a registration by hand, bypassing the library's own registration code, so failure cases
// can name a stranger class or a file that is missing or not a library.
void registerAs(const CLSID &clsid, const QString &serverFile)
{
    Store s = Store::forEnvironment();
    // The default value, named by the empty string, under CLSID\{guid}\InprocServer32 holds the
    // server file path, which classRegistration reads back as serverFile.
    const QString key = "CLSID\\" + clsid.toString() + "\\InprocServer32";
    QVERIFY(s.createKey(Root::ClassesRoot, key));
    QVERIFY(s.setValue(Root::ClassesRoot, key, platform::registry::textValue("", serverFile)));
}

// Resolves an exported function from the library loaded into this process. It gives nullptr when
// the library cannot be loaded and also when dlsym finds no such symbol.
template <class Fn>
Fn entry(const char *name)
{
    void *h = loadLibrary(library());
    return h ? reinterpret_cast<Fn>(dlsym(h, name)) : nullptr;
}

} // namespace

class TestComponentLayer : public QObject {
    Q_OBJECT

private slots:
    // Deleting the store's folder before each test function keeps registrations from earlier tests
    // out of this one.
    void init() { QDir(Store::defaultDirectory()).removeRecursively(); }

    void guids_data()
    {
        QTest::addColumn<QString>("text");
        // An empty canonical form marks text that must fail to parse. Otherwise it is the expected
        // output: upper case and always in braces.
        QTest::addColumn<QString>("canonical"); // empty: not a GUID
        QTest::newRow("braces") << "{8178A4D1-4E86-4227-AF0C-A7C497DC9EEB}" << "{8178A4D1-4E86-4227-AF0C-A7C497DC9EEB}";
        QTest::newRow("bare, lower case") << "8178a4d1-4e86-4227-af0c-a7c497dc9eeb"
                                          << "{8178A4D1-4E86-4227-AF0C-A7C497DC9EEB}";
        QTest::newRow("leading zeros") << "{00020400-0000-0000-C000-000000000046}"
                                       << "{00020400-0000-0000-C000-000000000046}";
        QTest::newRow("one brace") << "{8178A4D1-4E86-4227-AF0C-A7C497DC9EEB" << "";
        QTest::newRow("bad digit") << "{8178A4D1-4E86-4227-AF0C-A7C497DC9EEG}" << "";
        QTest::newRow("dash misplaced") << "{8178A4D14-E86-4227-AF0C-A7C497DC9EEB}" << "";
        QTest::newRow("short") << "{8178A4D1-4E86-4227-AF0C-A7C497DC9EE}" << "";
        QTest::newRow("empty") << "" << "";
    }
    void guids()
    {
        QFETCH(QString, text);
        QFETCH(QString, canonical);
        const auto g = GUID::fromString(text);
        QCOMPARE(g.has_value(), !canonical.isEmpty());
        if (g)
            QCOMPARE(g->toString(), canonical);
        // Ties the compiled class constant to the text of the first row: its first field is
        // 8178A4D1 and its last byte EB.
        static_assert(CLSID_DLL_Vraagje.Data1 == 0x8178A4D1u && CLSID_DLL_Vraagje.Data4[7] == 0xEB);
    }

    // Register with the command, read the entries back, unregister again.
    void registrationRoundTrip()
    {
        // Plants an unrelated ".klt" entry first, so that unregistering can be shown to leave
        // other keys under the classes root alone.
        QVERIFY(SetClassesRootNeighbour());
        const Run r = regsvr({library()});
        QVERIFY2(r.exitCode == 0, qPrintable(r.out));

        // Both classes are checked for server file, threading model, ProgID and type library, and
        // then looked up in reverse from ProgID to CLSID.
        for (const auto &[clsid, progId] : {std::pair{CLSID_DLL_Vraagje, QString("Quarn_X_DLL.DLL_Vraagje")},
                                            std::pair{CLSID_DLL_LV_Printer, QString("Quarn_X_DLL.DLL_LV_Printer")}}) {
            const auto reg = classRegistration(clsid);
            QVERIFY(reg);
            QCOMPARE(reg->serverFile, library());
            QCOMPARE(reg->threadingModel, QString("Apartment"));
            QCOMPARE(reg->progId, progId);
            QCOMPARE(reg->typeLibrary, LIBID_Quarn_X_DLL.toString());
            // The class is found by its name as well.
            const auto byName = Store::forEnvironment().queryValue(Root::ClassesRoot, progId + "\\CLSID", "");
            QVERIFY(byName);
            // Compared in upper case, since the stored text's letter case is not fixed by this
            // test.
            QCOMPARE(QString::fromUtf8(byName->data).toUpper(), clsid.toString().toUpper());
        }
        const Store s = Store::forEnvironment();
        QVERIFY(s.keyExists(Root::ClassesRoot, "Interface\\" + IID__DLL_Vraagje.toString()));
        QVERIFY(s.keyExists(Root::ClassesRoot, "Interface\\" + IID__DLL_LV_Printer.toString() + "\\TypeLib"));
        // The type library is registered under its version 18.0, locale 409 and a "linux" subkey
        // whose value is the library path.
        const auto tlFile = s.queryValue(Root::ClassesRoot,
                                         "TypeLib\\" + LIBID_Quarn_X_DLL.toString() + "\\18.0\\409\\linux", "");
        QVERIFY(tlFile);
        QCOMPARE(QString::fromUtf8(tlFile->data), library());

        // Unregisters without any output; the empty-output check below depends on that. Afterwards
        // every class, ProgID, interface and type library key must be gone.
        const Run u = regsvr({"-u", "-s", library()});
        QCOMPARE(u.exitCode, 0);
        QVERIFY(u.out.isEmpty());
        QVERIFY(!classRegistration(CLSID_DLL_Vraagje));
        QVERIFY(!classRegistration(CLSID_DLL_LV_Printer));
        QVERIFY(!s.keyExists(Root::ClassesRoot, "Quarn_X_DLL.DLL_Vraagje"));
        QVERIFY(!s.keyExists(Root::ClassesRoot, "Interface\\" + IID__DLL_Vraagje.toString()));
        QVERIFY(!s.keyExists(Root::ClassesRoot, "TypeLib\\" + LIBID_Quarn_X_DLL.toString()));
        // Other entries under the same root stay.
        QVERIFY(s.keyExists(Root::ClassesRoot, ".klt"));
    }

    // Unregistering one copy of the library leaves a registration that
    // names another copy; a registration whose file has gone fails clearly.
    void copiesAndMissingFiles()
    {
        const QString dir = testsupport::environment().newFolder("copy");
        const QString copy = dir + "/libquarn_x_dll.so";
        QVERIFY(QFile::copy(library(), copy));
        // In processes of their own, so this one never loads the copy.
        QCOMPARE(regsvr({copy}).exitCode, 0);
        QCOMPARE(regsvr({"-u", library()}).exitCode, 0);
        // Unregistering the original did not remove the class entries that now name the copy,
        // because registering the copy replaced them.
        QCOMPARE(classRegistration(CLSID_DLL_LV_Printer)->serverFile, QFileInfo(copy).canonicalFilePath());

        QVERIFY(QFile::remove(copy));
        QString error;
        HRESULT hr = 0;
        auto p = createInstance<_DLL_LV_Printer>(CLSID_DLL_LV_Printer, &hr, &error);
        QVERIFY(!p);
        QCOMPARE(hr, E_MOD_NOT_FOUND);
        // A registration whose file is gone fails with E_MOD_NOT_FOUND, and the message names the
        // path.
        QVERIFY2(error.contains(copy) && error.contains("does not exist"), qPrintable(error));

        // A folder in its place is there, only no library.
        QVERIFY(QDir().mkdir(copy));
        p = createInstance<_DLL_LV_Printer>(CLSID_DLL_LV_Printer, &hr, &error);
        QVERIFY(!p);
        QCOMPARE(hr, E_MOD_NOT_FOUND);
        // Here the reason is the system's text for EISDIR, not "does not exist". This shows the
        // loader tells a missing file apart from a path that cannot be loaded.
        QVERIFY2(error.contains(copy) && error.contains(QString::fromLocal8Bit(std::strerror(EISDIR)))
                     && !error.contains("does not exist"),
                 qPrintable(error));
    }

    void failuresAreClear_data()
    {
        // "text" registers a file of plain bytes, and "print" registers a real library that lacks
        // DllGetClassObject.
        QTest::addColumn<QString>("server"); // "": not registered; "lib": the real library
        QTest::addColumn<int>("hr");
        QTest::addColumn<QString>("message");
        QTest::newRow("class not registered") << "" << int(REGDB_E_CLASSNOTREG) << "is not registered";
        QTest::newRow("not a library") << "text" << int(E_MOD_NOT_FOUND) << "cannot load";
        QTest::newRow("library without the entry point") << "print" << int(CO_E_ERRORINDLL) << "DllGetClassObject";
        QTest::newRow("class the library does not serve") << "lib" << int(CLASS_E_CLASSNOTAVAILABLE) << "does not serve";
    }
    void failuresAreClear()
    {
        QFETCH(QString, server);
        QFETCH(int, hr);
        QFETCH(QString, message);
        // A class identifier that none of the libraries serve. Each row registers it against a
        // different kind of file, or leaves it unregistered.
        const CLSID stranger = makeGuid("{11111111-2222-3333-4444-555555555555}");
        if (server == "lib") {
            registerAs(stranger, library());
        } else if (server == "print") {
            registerAs(stranger, binDir() + "/libplatform_print.so");
        } else if (server == "text") {
            const QString file = testsupport::environment().newFolder("text") + "/not-a-library.so";
            QFile f(file);
            QVERIFY(f.open(QIODevice::WriteOnly));
            f.write("hello");
            f.close();
            registerAs(stranger, file);
        }
        QString error;
        // Preset to a non-null value so the check below proves that createInstance clears the out
        // pointer on failure.
        void *object = reinterpret_cast<void *>(1);
        QCOMPARE(int(platform::com::createInstance(stranger, nullptr, IUnknown::iid, &object, &error)), hr);
        QVERIFY(!object);
        QVERIFY2(error.contains(message), qPrintable(error));
    }

    // Creation by class identifier through the loaded library; the object
    // prints on the program's own page printer.
    void createByClassIdentifier()
    {
        // Registers the library from inside this process through its registration entry, unlike
        // the regsvr runs above.
        QCOMPARE(runRegistrationEntry(library(), false), S_OK);
        QString error;
        HRESULT hr = 0;
        auto printer = createInstance<_DLL_LV_Printer>(CLSID_DLL_LV_Printer, &hr, &error);
        QVERIFY2(printer, qPrintable(error));
        // The printer object answers for IDispatch and IUnknown only. The question interface and
        // the list view interface are refused.
        QVERIFY(printer.as<IDispatch>());
        QVERIFY(printer.as<IUnknown>());
        QVERIFY(!printer.as<_DLL_Vraagje>());
        QVERIFY(!printer.as<IListView>());

        InterfaceInfo info;
        QCOMPARE(printer->GetTypeInfo(0, 0, &info), S_OK);
        QCOMPARE(info.name, QString("_DLL_LV_Printer"));
        // The interface description lists exactly two members, in the order Druk, DrukKop.
        QCOMPARE(info.members.size(), 2);
        QCOMPARE(info.members[0].name, QString("Druk"));
        QCOMPARE(info.members[1].name, QString("DrukKop"));

        platform::ListView list;
        list.addColumn("Titel", 2000);
        list.addColumn("Serie", 1000);
        list.addRow({"Arrival", "CD-2"});
        list.addRow({"Gold", "CD-1"});
        platform::print::RecordingPrinter recorder;
        platform::print::setPagePrinter(&recorder);
        // The recorder is installed as page printer only around the call and then reset to
        // nullptr, so no later test prints into it.
        QCOMPARE(printList(list, true, -1, &error), S_OK);
        platform::print::setPagePrinter(nullptr);
        QStringList texts;
        // Blank text events are dropped, so only header and cell texts are compared: headers
        // first, then each row's cells in column order.
        for (const auto &e : recorder.texts())
            if (!e.text.trimmed().isEmpty())
                texts << e.text;
        QCOMPARE(texts, (QStringList{"Titel", "Serie", "Arrival", "CD-2", "Gold", "CD-1"}));
        QCOMPARE(recorder.documentsEnded(), 1);

        auto question = createInstance<_DLL_Vraagje>(CLSID_DLL_Vraagje, &hr, &error);
        QVERIFY2(question, qPrintable(error));
        QList<DISPID> ids;
        QCOMPARE(question->GetIDsOfNames({}, {"VraagGegevens"}, 0, &ids), S_OK);
        QCOMPARE(ids.first(), DISPID_VraagGegevens);
        // The question object knows only its own member name; a name from the printer interface is
        // unknown to it.
        QCOMPARE(question->GetIDsOfNames({}, {"Druk"}, 0, &ids), DISP_E_UNKNOWNNAME);

        // A class asked for an interface it lacks.
        void *object = nullptr;
        // The class exists, but the object does not implement IClassFactory, so creation reports
        // E_NOINTERFACE and leaves the pointer null.
        QCOMPARE(platform::com::createInstance(CLSID_DLL_Vraagje, nullptr, IClassFactory::iid, &object), E_NOINTERFACE);
        QVERIFY(!object);
    }

    // A program's start-up registers the library beside it when needed, and
    // leaves a working registration alone.
    void ensureRegistered()
    {
        QCOMPARE(quarnx::ensureRegistered(binDir()), S_OK);
        QCOMPARE(classRegistration(CLSID_DLL_Vraagje)->serverFile, library());
        const QString elsewhere = testsupport::environment().newFolder("elsewhere");
        // A registration that already works is left alone, even when the given folder has no
        // library in it.
        QCOMPARE(quarnx::ensureRegistered(elsewhere), S_OK); // nothing to do
        QCOMPARE(classRegistration(CLSID_DLL_Vraagje)->serverFile, library());

        // A broken registration pointing at a missing file cannot be repaired from a folder
        // without the library, so ensureRegistered fails with the reason. From binDir it
        // re-registers the real file.
        registerAs(CLSID_DLL_LV_Printer, elsewhere + "/gone.so");
        QString error;
        QCOMPARE(quarnx::ensureRegistered(elsewhere, &error), E_MOD_NOT_FOUND);
        QVERIFY2(error.contains("does not exist"), qPrintable(error));
        QCOMPARE(quarnx::ensureRegistered(binDir()), S_OK);
        QCOMPARE(classRegistration(CLSID_DLL_LV_Printer)->serverFile, library());
    }

    // The library's fifty-odd entries go into the settings file in one
    // write, and out of it in one.
    void registrationIsOneWrite()
    {
        const TypeLibraryInfo &lib = quarnx::embeddedTypeLibrary();
        // Store::fileWrites counts writes of the settings file; each of registration and
        // unregistration must add exactly one.
        const quint64 before = Store::fileWrites();
        QCOMPARE(registerServer(lib, library()), S_OK);
        QCOMPARE(Store::fileWrites() - before, quint64(1));
        QCOMPARE(classRegistration(CLSID_DLL_Vraagje)->serverFile, library());
        QCOMPARE(classRegistration(CLSID_DLL_LV_Printer)->threadingModel, QStringLiteral("Apartment"));
        const quint64 registered = Store::fileWrites();
        QCOMPARE(unregisterServer(lib, library()), S_OK);
        QCOMPARE(Store::fileWrites() - registered, quint64(1));
        QVERIFY(!classRegistration(CLSID_DLL_Vraagje));
    }

    void canUnloadNow()
    {
        // Both pointers come from the library loaded into this process, so its object counts are
        // those that canUnload reports.
        const auto canUnload = entry<DllCanUnloadNowFn>("DllCanUnloadNow");
        const auto getClassObject = entry<DllGetClassObjectFn>("DllGetClassObject");
        QVERIFY(canUnload && getClassObject);
        QCOMPARE(canUnload(), S_OK);

        ComPtr<IClassFactory> factory;
        QCOMPARE(getClassObject(CLSID_DLL_Vraagje, IClassFactory::iid, factory.putVoid()), S_OK);
        // Holding only a class factory does not block unloading.
        QCOMPARE(canUnload(), S_OK); // a factory alone keeps nothing
        ComPtr<IUnknown> a, b;
        QCOMPARE(factory->CreateInstance(nullptr, IUnknown::iid, a.putVoid()), S_OK);
        QCOMPARE(factory->CreateInstance(nullptr, IDispatch::iid, b.putVoid()), S_OK);
        // Aggregation with a as outer object is refused, and b is left null.
        QCOMPARE(factory->CreateInstance(a.get(), IUnknown::iid, b.putVoid()), CLASS_E_NOAGGREGATION);
        QVERIFY(!b);
        QCOMPARE(factory->CreateInstance(nullptr, IDispatch::iid, b.putVoid()), S_OK);
        // Live objects keep the library loaded until the last reference is released; LockServer
        // holds it the same way until unlocked.
        QCOMPARE(canUnload(), S_FALSE);
        a.reset();
        QCOMPARE(canUnload(), S_FALSE);
        b.reset();
        QCOMPARE(canUnload(), S_OK);
        factory->LockServer(true);
        QCOMPARE(canUnload(), S_FALSE);
        factory->LockServer(false);
        QCOMPARE(canUnload(), S_OK);

        void *object = nullptr;
        // A class the library does not serve gets no factory.
        QCOMPARE(getClassObject(makeGuid("{11111111-2222-3333-4444-555555555555}"), IClassFactory::iid, &object),
                 CLASS_E_CLASSNOTAVAILABLE);
    }

    // The version and the type library, read from the file itself.
    void typeLibraryReadBack()
    {
        QString error;
        const auto version = loadVersionInfo(library(), &error);
        QVERIFY2(version, qPrintable(error));
        QCOMPARE(version->fileVersion, QString("1.00"));
        QCOMPARE(version->productVersion, QString("1.00"));
        QVERIFY(version->oleSelfRegister);

        const auto lib = loadTypeLibrary(library(), 1, &error);
        QVERIFY2(lib, qPrintable(error));
        QCOMPARE(lib->name, QString("Quarn_X_DLL"));
        QCOMPARE(lib->libid, LIBID_Quarn_X_DLL);
        QCOMPARE(lib->version, QString("18.0"));
        QCOMPARE(lib->lcid, LCID(0x409));
        QCOMPARE(lib->imports, QStringList{"stdole2"});
        // The file holds only type library 1; asking for 2 fails.
        QVERIFY(!loadTypeLibrary(library(), 2));

        QCOMPARE(lib->classes.size(), 2);
        QCOMPARE(lib->classes.at(0).clsid, CLSID_DLL_Vraagje);
        QCOMPARE(lib->classes.at(0).defaultInterface, QString("_DLL_Vraagje"));
        QCOMPARE(lib->classes.at(1).clsid, CLSID_DLL_LV_Printer);
        QCOMPARE(lib->classes.at(1).defaultInterface, QString("_DLL_LV_Printer"));
        for (const ClassInfo &c : lib->classes)
            QVERIFY(c.flags.contains("creatable"));

        const InterfaceInfo *q = lib->interfaceById(IID__DLL_Vraagje);
        const InterfaceInfo *p = lib->interfaceById(IID__DLL_LV_Printer);
        QVERIFY(q && p);
        for (const InterfaceInfo *i : {q, p}) {
            QCOMPARE(i->base, QString("IDispatch"));
            QCOMPARE(i->version, QString("1.0"));
            for (const char *f : {"hidden", "dual", "nonextensible", "oleautomation"})
                QVERIFY(i->flags.contains(f));
        }
        // Renders a member as name, dispid in hex, kind, then each parameter as name:type:flags,
        // so a whole signature compares as one string.
        const auto signature = [](const MemberInfo &m) {
            QStringList s{QStringLiteral("%1 0x%2 %3").arg(m.name).arg(std::uint32_t(m.dispid), 0, 16).arg(m.kind)};
            for (const ParamInfo &a : m.params)
                s << a.name + ":" + a.type + ":" + a.flags.join(',');
            return s.join(' ');
        };
        QCOMPARE(q->members.size(), 1);
        QCOMPARE(signature(q->members[0]),
                 QString("VraagGegevens 0x68030000 propget Titel:BSTR:in,out Vraag:BSTR:in,out "
                         "Knop:unsigned char:in,out Knopopties:VARIANT:in,out result:unsigned char:out,retval"));
        QCOMPARE(p->members.size(), 2);
        QCOMPARE(signature(p->members[0]), QString("Druk 0x68030001 propget LView:VARIANT:in,out "
                                                   "All:VARIANT_BOOL:in,out Kop:short:in,out result:VARIANT:out,retval"));
        QCOMPARE(signature(p->members[1]),
                 QString("DrukKop 0x68030000 propget LView:VARIANT:in,out result:VARIANT:out,retval"));

        // The description survives its own text form.
        QCOMPARE(TypeLibraryInfo::fromJson(lib->toJson())->toJson(), lib->toJson());
        // The command's --info output must show the file version and the printer interface's
        // identifier.
        const Run info = regsvr({"--info", library()});
        QCOMPARE(info.exitCode, 0);
        QVERIFY(info.out.contains("FileVersion 1.00"));
        QVERIFY(info.out.contains(IID__DLL_LV_Printer.toString()));
    }

    void damagedFilesGiveErrors_data()
    {
        QTest::addColumn<QByteArray>("content");
        QTest::newRow("empty") << QByteArray();
        QTest::newRow("text") << QByteArray("not an ELF file at all");
        // Rows built from the real library: its first 64 bytes, its first half, and a whole copy
        // with the section header offset made to point past the end of the file.
        QFile so(library());
        so.open(QIODevice::ReadOnly);
        const QByteArray whole = so.readAll();
        QTest::newRow("ELF header only") << whole.left(64);
        QTest::newRow("cut in the middle") << whole.left(whole.size() / 2);
        QByteArray badTable = whole;
        badTable[0x28] = char(0xff); // e_shoff far beyond the end
        badTable[0x2f] = char(0x7f);
        QTest::newRow("section table beyond the end") << badTable;
    }
    void damagedFilesGiveErrors()
    {
        QFETCH(QByteArray, content);
        const QString file = testsupport::environment().newFolder("damaged") + "/lib.so";
        QFile f(file);
        QVERIFY(f.open(QIODevice::WriteOnly));
        f.write(content);
        f.close();
        QString error;
        // Every damaged form must fail with a non-empty error message rather than give a type
        // library.
        QVERIFY(!loadTypeLibrary(file, 1, &error));
        QVERIFY(!error.isEmpty());
    }

    void libraryWithoutResources()
    {
        QString error;
        // A valid library with no resources is rejected with "no resources".
        QVERIFY(!readResources(binDir() + "/libplatform_print.so", &error));
        QVERIFY2(error.contains("no resources"), qPrintable(error));
    }

    void onlyTheFourEntryPointsAreExported()
    {
        // Lists only the symbols the library defines in its dynamic table; each name is the last
        // space-separated field of its line.
        const Run nm = run("nm", {"-D", "--defined-only", library()});
        QCOMPARE(nm.exitCode, 0);
        QStringList names;
        for (const QString &line : nm.out.split('\n', Qt::SkipEmptyParts))
            names << line.section(' ', -1);
        names.sort();
        // Sorted, so the comparison does not depend on nm's output order.
        QCOMPARE(names, (QStringList{"DllCanUnloadNow", "DllGetClassObject", "DllRegisterServer", "DllUnregisterServer"}));
    }

    void commandErrors()
    {
        // The program's own check answers with the system's reason (tst_named_file).
        Run r = regsvr({binDir() + "/no-such-library.so"});
        // Failures to load or register give exit code 1; a missing argument gives 2.
        QCOMPARE(r.exitCode, 1);
        QVERIFY2(r.out.contains(QString::fromLocal8Bit(std::strerror(ENOENT))), qPrintable(r.out));
        r = regsvr({binDir() + "/libplatform_print.so"});
        QCOMPARE(r.exitCode, 1);
        QVERIFY2(r.out.contains("no entry point DllRegisterServer"), qPrintable(r.out));
        r = regsvr({});
        QCOMPARE(r.exitCode, 2);
    }

private:
    // Sets the default value of ".klt" so registrationRoundTrip can check that unregistering
    // leaves it in place.
    static bool SetClassesRootNeighbour()
    {
        Store s = Store::forEnvironment();
        return s.createKey(Root::ClassesRoot, ".klt")
            && s.setValue(Root::ClassesRoot, ".klt", platform::registry::textValue("", "Platorix.Catalogus"));
    }
};

PLATORIX_TEST_MAIN(TestComponentLayer)
#include "tst_component_layer.moc"
